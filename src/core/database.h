// The catalog store: the two operations every screen reaches the catalog through.
//
// open_recordset() runs a query and hands back its result set; execute_sql() runs a statement that
// changes the catalog. Both take a statement and the catalog's location (always db_path). The
// station's statements are its repositories' (core/catalog/songs.h, singers.h, play_history.h, ...),
// each written out for both engines with its values bound (core/catalog/statement.h): every value a
// person typed, a file held or a phone sent goes in as a value, never into the statement's text. A
// statement whose placeholders and values differ in number throws CatalogError.
//
// A location is either the path of an SQLite file (karaoke.mdb, a single room's own catalog) or a libpq
// connection string (postgresql://karaoke@catalog-host/karaoke, or key=value pairs), a venue's catalog
// shared by every room on one PostgreSQL server (core/catalog/location.h). Both engines answer the
// station's statements alike: a number compared with a text column compares as text, LIKE ignores the
// case of ASCII letters only and takes no escape character unless the statement names one, empty
// values sort first, singers are numbered as SQLite's AUTOINCREMENT numbers them, and every title and
// singer name is ordered by stroke count (core/collation.h): on SQLite by sort-key columns the store
// keeps up to date and keeps out of every result, on PostgreSQL by the columns' ICU collation.
//
// The same calls also take a statement as text in the engine's own SQL, run as written: "?"
// placeholders on SQLite, "$1", "$2", ... on PostgreSQL, for `values` in order (tools and tests).
//
// Every result set is a complete snapshot of its rows taken when it is opened: its RecordCount is exact
// at once, and any number of sets may be open at the same time while others change the catalog.
// Connections are pooled per location behind these two calls (a fresh connection costs several times
// the query itself); a pooled connection is dropped when the file it was opened on has been replaced or
// removed, or when the server has closed it, so each call behaves as if it had its own. A server's
// connection idle for two seconds is closed, and the next call opens it again. How a call waits for a
// busy file or a slow server: core/catalog/wait_policy.h.
//
// Errors: neither operation catches anything; a file that cannot be opened or a statement the engine
// rejects throws CatalogError carrying the engine's message; a server that cannot be reached throws
// CatalogError with one message saying so (the next call tries the server afresh); a change that would
// give two songs one number or two singers one name throws CatalogConflict. All on the user-interface
// thread.
#pragma once

#include <QString>

#include "core/catalog/errors.h"
#include "core/catalog/location.h"
#include "core/catalog/recordset.h"
#include "core/catalog/statement.h"

namespace core {

RecordsetPtr open_recordset(const Statement& statement, const QString& location);
void execute_sql(const Statement& statement, const QString& location);

// A statement in the engine's own SQL, as written.
RecordsetPtr open_recordset(const QString& sql, const QString& path, const SqlValues& values = {});
void execute_sql(const QString& sql, const QString& path, const SqlValues& values = {});

// Creates a new catalog at `location` with the two tables and their indexes: a new SQLite file, or the
// tables in the server's database (in the first schema of its search path). Throws CatalogError if the
// file or the tables exist already, or cannot be made.
void create_catalog(const QString& location);

// Creates the catalog at `location` when it has none (no file, or no tables on the server); answers
// whether it made one. Throws CatalogError as create_catalog() and the store do.
bool ensure_catalog(const QString& location);

// After a large load into a catalog on a server: its tables vacuumed and analyzed, so that the server
// plans from what they now hold and reads its index-only paths without visiting the tables. Waits as
// long as that takes (the station's events running). Nothing for a catalog file.
void vacuum_catalog(const QString& location);

// What kind of file an existing catalog path holds.
enum class CatalogFileKind { Missing, Sqlite, Access, Other };
CatalogFileKind catalog_file_kind(const QString& path);

// While one is alive, every query on `path` runs inside one read transaction on the pooled connection,
// so the file is locked and checked once instead of once per query (a song list makes a query per row).
// All queries inside see one snapshot of the catalog. For reading only: execute_sql() on the same file
// while a batch is open throws CatalogError.
class ReadBatch {
  public:
    explicit ReadBatch(const QString& path);
    ~ReadBatch();
    ReadBatch(const ReadBatch&) = delete;
    ReadBatch& operator=(const ReadBatch&) = delete;

  private:
    QString path_;
    const void* connection_ = nullptr;  // the pooled connection the batch began on
};

// While one is alive, every statement on `location` runs inside one transaction on the pooled
// connection; commit() keeps the changes, and a guard destroyed without commit() rolls them back (also
// when the connection broke meanwhile). One at a time per location.
class Transaction {
  public:
    explicit Transaction(const QString& location);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

  private:
    QString location_;
    const void* connection_ = nullptr;  // the pooled connection the transaction began on
    bool done_ = false;
};

// Closes every pooled connection (tests that replace catalog files call it; so does shutdown).
void close_pooled_connections();

}  // namespace core
