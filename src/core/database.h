// The catalog store: the two operations every screen reaches the catalog through.
//
// open_recordset() runs a query and hands back its result set; execute_sql() runs a statement that
// changes the catalog. Both take the statement, the catalog's location (always db_path) and the values
// of the statement's "?" placeholders, in order. Every value a person typed, a file held or a phone sent
// goes in as one of these values, never into the statement's text: the engine takes it as a value
// whatever characters it holds. A QString is a text, an integer or a double a number, and a QVariant()
// a NULL. A statement whose placeholders and values differ in number throws CatalogError.
//
// A location is either the path of an SQLite file (karaoke.mdb, a single room's own catalog) or a libpq
// connection string (postgresql://karaoke@catalog-host/karaoke, or key=value pairs), a venue's catalog
// shared by every room on one PostgreSQL server. Both engines answer the station's statements alike:
// the store binds a statement's literal values (so a number compared with a text column compares as
// text, as SQLite does), makes LIKE ignore the case of ASCII letters only and take no escape character,
// orders empty values first, numbers singers as SQLite's AUTOINCREMENT does, and orders every title and
// singer name by stroke count (core/collation.h): on SQLite by sort-key columns it keeps up to date and
// keeps out of every result, on PostgreSQL by the columns' ICU collation.
//
// Every result set is a complete snapshot of its rows taken when it is opened: its RecordCount is exact
// at once, and any number of sets may be open at the same time while others change the catalog.
// Connections are pooled per location behind these two calls (a fresh connection costs several times
// the query itself); a pooled connection is dropped when the file it was opened on has been replaced or
// removed, or when the server has closed it, so each call behaves as if it had its own. A server's
// connection idle for two seconds is closed, and the next call opens it again (core/catalog_engine.h).
//
// Errors: neither operation catches anything; a file that cannot be opened or a statement the engine
// rejects throws CatalogError carrying the engine's message; a server that cannot be reached throws
// CatalogError with one message saying so (the next call tries the server afresh); a change that would
// give two songs one number or two singers one name throws CatalogConflict. All on the user-interface
// thread.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <memory>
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

// One column value of the current row, read as Fields(name).Value().
class Field {
  public:
    explicit Field(QVariant value) : value_(std::move(value)) {}
    const QVariant& Value() const { return value_; }

  private:
    QVariant value_;
};

// A snapshot of a query's rows with a cursor over them.
class Recordset {
  public:
    // `cells` holds the rows one after another, columns.size() values each.
    Recordset(QStringList columns, QVector<QVariant> cells);

    // EOF: no current row (an empty set, or MoveNext went past the last row). Named Eof because EOF is
    // a macro of the C library.
    bool Eof() const { return closed_ || position_ >= rows_; }
    bool BOF() const { return closed_ || rows_ == 0 || position_ < 0; }
    int RecordCount() const { return closed_ ? 0 : static_cast<int>(rows_); }
    void MoveFirst() { position_ = 0; }
    void MoveNext() {
        if (position_ < rows_) ++position_;
    }

    // The named column of the current row (names compare without regard to case). Throws CatalogError
    // for an unknown column or when there is no current row.
    Field Fields(const QString& name) const;
    // The same by position, for loops over many rows: column_index() finds the position once (-1 for
    // an unknown name), value() reads it in the current row (a null value when there is none).
    int column_index(const QString& name) const;
    const QVariant& value(int column) const;
    void Close();

    const QStringList& columns() const { return columns_; }

  private:
    QStringList columns_;      // column names in query order
    QVector<QVariant> cells_;  // every row of the result, one after another
    qsizetype rows_ = 0;       // number of rows
    qsizetype position_ = 0;   // current row; rows_ is past the end
    bool closed_ = false;
};

using RecordsetPtr = std::unique_ptr<Recordset>;

// The values of a statement's placeholders.
using SqlValues = QVariantList;

RecordsetPtr open_recordset(const QString& sql, const QString& path, const SqlValues& values = {});
void execute_sql(const QString& sql, const QString& path, const SqlValues& values = {});

// True when `location` names a PostgreSQL server (a postgresql:// or postgres:// address, or key=value
// connection pairs) rather than an SQLite file.
bool is_catalog_server(const QString& location);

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
