// A connection of its own to a catalog, outside the store's pool, for work that runs apart from the
// screens' calls (the play history's writer thread keeps one). It waits as every connection does
// (core/catalog/wait_policy.h) and is used on the thread that opened it.
#pragma once

#include <QString>
#include <memory>

#include "core/catalog/connection.h"

namespace core::engine {

// Opens the catalog at `location` (an SQLite file, never made, or a server), its calls waiting
// `wait_ms` at most. Throws CatalogError as the engines do.
std::unique_ptr<Connection> open_connection(const QString& location, int wait_ms);

}  // namespace core::engine
