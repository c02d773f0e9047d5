// Where a catalog is: the path of an SQLite file (karaoke.mdb, a single room's own catalog) or a libpq
// connection string (postgresql://karaoke@catalog-host/karaoke, or key=value pairs), a venue's catalog
// shared by every room on one PostgreSQL server.
#pragma once

#include <QString>

namespace core {

// True when `location` names a PostgreSQL server (a postgresql:// or postgres:// address, or key=value
// connection pairs) rather than an SQLite file.
bool is_catalog_server(const QString& location);

// A location fit to be shown: a password in a connection string is hidden.
QString shown_location(const QString& location);

}  // namespace core
