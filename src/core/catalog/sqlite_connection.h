// The catalog store's engine for an SQLite catalog file (a room's own karaoke.mdb).
//
// A connection keeps its statements prepared (the same text is prepared once), hands out every result
// as a complete snapshot with the file's sort-key columns left out, and keeps the sort keys of titles
// and names up to date: a change and the keys it needs are one transaction. A file of an older station
// is brought to the station's schema when it is opened and can be written; one that cannot be written
// is read as it is, its names ordered through the stroke collation itself.
#pragma once

#include <sys/types.h>

#include <QString>
#include <memory>

#include "core/catalog/connection.h"

namespace core::engine {

class FileConnection : public Connection {
  public:
    // Whether the connection was opened on the file of this identity (a replaced file has another).
    virtual bool is_on(dev_t device, ino_t inode) const = 0;
};

// Opens the catalog file at `path`, whose identity is `device` and `inode`, waiting `wait_ms` at most
// for another program's lock (core/catalog/wait_policy.h). Throws CatalogError.
std::unique_ptr<FileConnection> open_sqlite(const QString& path, dev_t device, ino_t inode, int wait_ms);

}  // namespace core::engine
