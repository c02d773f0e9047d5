// What the catalog store throws. Every catalog call of the station, whichever engine answers it,
// reports a failure as one of these, carrying the engine's own message.
#pragma once

#include <stdexcept>

namespace core {

class CatalogError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The catalog's server did not answer or refused the connection, or another program held the catalog
// file, for longer than a call waits: the same call may work a moment later. Its message begins with
// "無法連線點歌資料庫伺服器".
class CatalogUnreachable : public CatalogError {
  public:
    using CatalogError::CatalogError;
};

// A change refused because it would break a unique rule of the catalog (a song number or a singer name
// taken already, possibly by another room a moment before).
class CatalogConflict : public CatalogError {
  public:
    using CatalogError::CatalogError;
};

}  // namespace core
