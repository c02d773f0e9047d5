// One open connection of the catalog store to one catalog, SQLite file or PostgreSQL server, behind the
// store's open_recordset() / execute_sql(). Only the catalog store uses it; it owns the pool of them.
// All on the user-interface thread.
#pragma once

#include <QString>
#include <memory>

#include "core/database.h"

namespace core::engine {

class Connection {
  public:
    virtual ~Connection() = default;

    // The rows of `sql` as a complete snapshot. Throws CatalogError (CatalogConflict) as the store does.
    // `values` are bound to the statement's "?" placeholders in order.
    virtual RecordsetPtr query(const QString& sql, const SqlValues& values) = 0;
    // Runs one changing statement.
    virtual void execute(const QString& sql, const SqlValues& values) = 0;

    // Transactions: a read-only snapshot for ReadBatch, a writing one for Transaction.
    virtual void begin(bool read_only) = 0;
    virtual void commit() = 0;
    virtual void rollback() = 0;

    // False once the connection cannot serve any more (the server closed it): the pool opens a new one.
    virtual bool alive() = 0;

    int batch_depth = 0;          // open ReadBatch guards on this connection
    bool in_transaction = false;  // a Transaction guard is open on it
};

// A connection to the PostgreSQL server named by the libpq connection string `conninfo`. Throws
// CatalogError with the store's "cannot be reached" message when the server does not answer.
std::unique_ptr<Connection> open_postgres(const QString& conninfo);

// Whether the server's database holds the catalog's tables; creates them when `create` and missing.
// Answers whether the tables were there before.
bool postgres_catalog_exists(const QString& conninfo, bool create);

// VACUUM (ANALYZE) of the catalog's tables on the server (the word index's when it has it), each
// waited for as long as it takes.
void postgres_vacuum(const QString& conninfo);

// The message of a server that cannot be reached, with libpq's reason.
std::string unreachable_message(const QString& reason);

// Waiting on a server or a lock: a catalog call gives up after kWaitMs with the "cannot be reached"
// message, and while it waits the station's timers and painting go on (let_events_run(): every
// event but user input and sockets, whose handlers could call the catalog again) in slices of
// kWaitSliceMs. A call that comes in meanwhile on a connection that is waiting is refused with the
// same message: it never runs on it.
inline constexpr int kWaitMs = 1800;
inline constexpr int kWaitSliceMs = 15;
void let_events_run();

// A room's connection to a catalog server is closed once it has had no call for kIdleCloseMs (no batch
// or transaction open), and opened again by the next call: a room between two guests' actions holds no
// server connection, so that a venue's rooms together hold far fewer than one each.
inline constexpr int kIdleCloseMs = 2000;

}  // namespace core::engine
