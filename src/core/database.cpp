/*
 * Carries the program's catalog calls to an SQLite file or a PostgreSQL server, whichever the
 * location names. Statements run through on_pooled() on a connection lent by the pool, while the
 * ReadBatch and Transaction guards mark that connection with a depth or a flag. Calls made while a
 * guard is open thus share its snapshot or transaction without being handed it. A guard looks its
 * connection up again before ending, since the pool may have dropped it.
 */
#include "core/database.h"

#include <QFile>

#include "core/catalog/connection.h"
#include "core/catalog/pool.h"
#include "core/catalog/postgres_connection.h"
#include "core/catalog/sqlite_schema.h"

namespace core {

namespace {

// Runs `run` on the pooled connection to `location`. A query (`retried`) that fails because the server
// closed the connection since it was last used (restarted) is asked again, once, on a new connection;
// a change is not.
template <typename Run>
auto on_pooled(const QString& location, bool retried, Run run) {
    engine::Connection& connection = engine::connection_for(location);
    if (!retried && connection.batch_depth > 0)
        throw CatalogError("a change cannot be made inside a read batch");
    try {
        return run(connection);
    } catch (const CatalogError&) {
        // The error goes on as it is when the connection is busy or still alive. Otherwise the
        // connection is dropped before the test for a change, so that a failed change also leaves
        // the next call a new one. The reference must not be used after the drop.
        if (engine::busy(connection) || connection.alive()) throw;
        engine::drop_connection(location);
        if (!retried) throw;
    }
    return run(engine::connection_for(location));
}

}  // namespace

RecordsetPtr open_recordset(const QString& sql, const QString& path, const SqlValues& values) {
    return open_recordset(Statement::as_written(sql, values), path);
}

void execute_sql(const QString& sql, const QString& path, const SqlValues& values) {
    execute_sql(Statement::as_written(sql, values), path);
}

RecordsetPtr open_recordset(const Statement& statement, const QString& location) {
    return on_pooled(location, true, [&](engine::Connection& c) { return c.query(statement); });
}

void execute_sql(const Statement& statement, const QString& location) {
    on_pooled(location, false, [&](engine::Connection& c) { c.execute(statement); });
}

void create_catalog(const QString& location) {
    if (is_catalog_server(location)) {
        if (engine::postgres_catalog_exists(location, true))
            throw CatalogError("the catalog's tables exist already on the server");
        return;
    }
    engine::create_catalog_file(location);
}

bool ensure_catalog(const QString& location) {
    // True means that this call made the catalog; copy_catalog() relies on it to remove only a
    // file it made itself.
    if (is_catalog_server(location)) return !engine::postgres_catalog_exists(location, true);
    if (QFile::exists(location)) return false;
    create_catalog(location);
    return true;
}

void vacuum_catalog(const QString& location) {
    if (is_catalog_server(location)) engine::postgres_vacuum(location);
}

CatalogFileKind catalog_file_kind(const QString& path) {
    QFile file(path);
    if (!file.exists()) return CatalogFileKind::Missing;
    if (!file.open(QIODevice::ReadOnly)) return CatalogFileKind::Other;
    // 32 bytes cover both tests: SQLite's mark fills the first 16, its zero byte included, and the
    // Access names take bytes 4 to 18. An empty file matches neither and is Other.
    const QByteArray head = file.read(32);
    if (head.startsWith(QByteArrayLiteral("SQLite format 3\0"))) return CatalogFileKind::Sqlite;
    const QByteArray engine = head.mid(4, 15);
    if (engine == "Standard Jet DB" || engine == "Standard ACE DB") return CatalogFileKind::Access;
    return CatalogFileKind::Other;
}

ReadBatch::ReadBatch(const QString& path) : path_(path) {
    engine::Connection& connection = engine::connection_for(path);
    // Only the outermost batch begins a snapshot, and none is begun inside a transaction. The
    // depth is raised after begin(), so a begin that throws leaves it as it was.
    if (connection.batch_depth == 0 && !connection.in_transaction) connection.begin(true);
    ++connection.batch_depth;
    connection_ = &connection;
}

ReadBatch::~ReadBatch() {
    engine::Connection* connection = engine::still_pooled(path_, connection_);
    if (!connection) return;  // closed meanwhile
    if (--connection->batch_depth == 0 && !connection->in_transaction) {
        try {
            connection->commit();
        } catch (const CatalogError&) {
            engine::drop_connection(path_);  // nothing was changed; the next call starts afresh
        }
    }
}

Transaction::Transaction(const QString& location) : location_(location) {
    engine::Connection& connection = engine::connection_for(location);
    if (engine::busy(connection)) throw CatalogError("a transaction is open already on this catalog");
    connection.begin(false);
    // Set only once begin() has succeeded: if that throws, no destructor runs to clear the flag.
    connection.in_transaction = true;
    connection_ = &connection;
}

Transaction::~Transaction() {
    if (done_) return;
    engine::Connection* connection = engine::still_pooled(location_, connection_);
    if (!connection) return;
    connection->in_transaction = false;
    connection->rollback();
}

void Transaction::commit() {
    engine::Connection* connection = engine::still_pooled(location_, connection_);
    if (done_ || !connection) throw CatalogError("the transaction's connection was closed");
    // Set before the commit is tried, so that after a failure the rollback below is the only one
    // and the destructor adds none.
    done_ = true;
    connection->in_transaction = false;
    try {
        connection->commit();
    } catch (const CatalogError&) {
        connection->rollback();
        throw;
    }
}

void close_pooled_connections() {
    engine::drop_all_connections();
}

}  // namespace core
