// The catalog store's engine for a venue's catalog on a PostgreSQL server, through libpq, shared by
// every room: the connection, and the upkeep of the server's schema (its tables made, its word index
// added, its tables vacuumed), each on a session of its own.
//
// A connection waits for the server as core/catalog/wait_policy.h says, keeps its statements prepared
// per text, and, made on the user-interface thread of a running application, closes itself once idle
// for kIdleCloseMs and connects again at the next call.
#pragma once

#include <QString>
#include <memory>

#include "core/catalog/connection.h"

namespace core::engine {

// A connection to the server named by the libpq connection string `conninfo`, whose calls wait
// `wait_ms` at most. Throws CatalogUnreachable with the "cannot be reached" message when the server
// does not answer.
std::unique_ptr<Connection> open_postgres(const QString& conninfo, int wait_ms);

// Whether the server's database holds the catalog's tables; creates them when `create` and missing.
// Answers whether the tables were there before. Adds the word index to a catalog that lacks it.
bool postgres_catalog_exists(const QString& conninfo, bool create);

// VACUUM (ANALYZE) of the catalog's tables on the server (the word index's when it has it), each
// waited for as long as it takes.
void postgres_vacuum(const QString& conninfo);

}  // namespace core::engine
