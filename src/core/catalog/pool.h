// The catalog store's open connections, one per catalog location, kept between calls (a fresh
// connection costs several times the query itself). The pool owns them; the store's calls and guards
// (core/database.h) borrow them for one call or one guard's life. User-interface thread only.
#pragma once

#include <QString>

#include "core/catalog/connection.h"

namespace core::engine {

// True while a ReadBatch or a Transaction holds the connection.
bool busy(const Connection& connection);

// The pooled connection to `location`, opened when there is none, and opened anew when the file it was
// opened on has been replaced or removed, or the server closed it (not while busy: the file or server a
// guard began on is the one it keeps). A file that is not there throws CatalogError and is not made.
Connection& connection_for(const QString& location);

// The pooled connection to `location` if it is still `connection` (a guard's connection may have been
// closed meanwhile); nullptr otherwise.
Connection* still_pooled(const QString& location, const void* connection);

// Closes the connection to `location` / every pooled connection.
void drop_connection(const QString& location);
void drop_all_connections();

}  // namespace core::engine
