// One open connection to one catalog, an SQLite file or a PostgreSQL server: what the engines of this
// folder offer the catalog store (core/database.h), which pools them, and the play history's writer,
// which keeps one of its own. A connection is used on the thread that opened it.
#pragma once

#include <QString>
#include <memory>

#include "core/catalog/recordset.h"
#include "core/catalog/statement.h"

namespace core::engine {

class Connection {
  public:
    virtual ~Connection() = default;

    // The rows of `statement` as a complete snapshot. Throws CatalogError (CatalogConflict,
    // CatalogUnreachable) with the engine's message, also when its placeholders and values differ in
    // number.
    virtual RecordsetPtr query(const Statement& statement) = 0;
    // Runs one changing statement.
    virtual void execute(const Statement& statement) = 0;

    // Transactions: a read-only snapshot for ReadBatch, a writing one for Transaction.
    virtual void begin(bool read_only) = 0;
    virtual void commit() = 0;
    virtual void rollback() = 0;

    // False once the connection cannot serve any more (the server closed it): the pool opens a new one.
    virtual bool alive() = 0;

    int batch_depth = 0;          // open ReadBatch guards on this connection
    bool in_transaction = false;  // a Transaction guard is open on it
};

}  // namespace core::engine
