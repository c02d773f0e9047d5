#include "core/database.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <algorithm>
#include <cstring>
#include <map>

#include "core/catalog_engine.h"
#include "core/catalog_sql.h"
#include "core/collation.h"
#include "core/word_index.h"

namespace core {

// ---------------------------------------------------------------------------------------------------
// Result sets

Recordset::Recordset(QStringList columns, QVector<QVariant> cells)
    : columns_(std::move(columns)),
      cells_(std::move(cells)),
      rows_(columns_.isEmpty() ? 0 : cells_.size() / columns_.size()) {}

int Recordset::column_index(const QString& name) const {
    for (qsizetype i = 0; i < columns_.size(); ++i) {
        if (columns_[i].compare(name, Qt::CaseInsensitive) == 0) return static_cast<int>(i);
    }
    return -1;
}

const QVariant& Recordset::value(int column) const {
    static const QVariant kNone;
    if (Eof() || column < 0 || column >= columns_.size()) return kNone;
    return cells_[position_ * columns_.size() + column];
}

Field Recordset::Fields(const QString& name) const {
    if (Eof()) throw CatalogError("Either BOF or EOF is True, or the current record has been deleted.");
    const int column = column_index(name);
    if (column < 0) throw CatalogError(("Item cannot be found in the collection: " + name).toStdString());
    return Field(value(column));
}

void Recordset::Close() {
    closed_ = true;
    cells_.clear();
    rows_ = 0;
}

// ---------------------------------------------------------------------------------------------------
// SQLite

namespace {

// True when `tail` (what follows the first statement) holds nothing but blanks and semicolons.
bool only_terminators(const char* tail) {
    for (; tail && *tail; ++tail) {
        if (*tail != ';' && !std::isspace(static_cast<unsigned char>(*tail))) return false;
    }
    return true;
}

// stroke_key(text): the sort key of a title or name; NULL for NULL.
void stroke_key_function(sqlite3_context* context, int, sqlite3_value** values) {
    if (sqlite3_value_type(values[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(values[0]));
    const QByteArray key = stroke_sort_key_utf8(text, sqlite3_value_bytes(values[0]));
    sqlite3_result_blob(context, key.constData(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
}

int stroke_collation(void*, int a_bytes, const void* a, int b_bytes, const void* b) {
    return stroke_compare(QString::fromUtf8(static_cast<const char*>(a), a_bytes),
                          QString::fromUtf8(static_cast<const char*>(b), b_bytes));
}

void register_stroke_order(sqlite3* db) {
    sqlite3_create_function_v2(db, "stroke_key", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                               stroke_key_function, nullptr, nullptr, nullptr);
    sqlite3_create_collation_v2(db, "stroke", SQLITE_UTF8, nullptr, stroke_collation, nullptr);
}

// A catalog file another program holds for longer than a call waits: to the guest, as a server that
// cannot be reached.
std::string locked_message() {
    return engine::unreachable_message(QStringLiteral("the catalog file is locked by another program"));
}

bool is_locked(int code) {
    return (code & 0xff) == SQLITE_BUSY || (code & 0xff) == SQLITE_LOCKED;
}

[[noreturn]] void fail_on(sqlite3* db) {
    const int code = sqlite3_extended_errcode(db);
    if (code == SQLITE_CONSTRAINT_UNIQUE || code == SQLITE_CONSTRAINT_PRIMARYKEY)
        throw CatalogConflict(sqlite3_errmsg(db));
    if (is_locked(code)) throw CatalogUnreachable(locked_message());
    throw CatalogError(sqlite3_errmsg(db));
}

void exec_on(sqlite3* db, const char* sql) {
    char* error = nullptr;
    if (const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &error); rc != SQLITE_OK) {
        if (is_locked(rc)) {
            sqlite3_free(error);
            throw CatalogUnreachable(locked_message());
        }
        const std::string message = error ? error : sqlite3_errmsg(db);
        sqlite3_free(error);
        throw CatalogError(message);
    }
}

bool has_column(sqlite3* db, const char* table, const char* column) {
    sqlite3_stmt* statement = nullptr;
    const std::string sql = std::string("PRAGMA table_info(") + table + ")";
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) return false;
    bool found = false;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        if (std::strcmp(reinterpret_cast<const char*>(sqlite3_column_text(statement, 1)), column) == 0)
            found = true;
    }
    sqlite3_finalize(statement);
    return found;
}

int32_t user_version(sqlite3* db) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &statement, nullptr) != SQLITE_OK) return 0;
    const int32_t version = sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int(statement, 0) : 0;
    sqlite3_finalize(statement);
    return version;
}

// Brings a catalog file to the station's schema: the sort-key columns and their indexes, the triggers
// that mark a changed title or name for a new key, the unique song numbers and singer names (where the
// catalog's rows allow them), and keys made under the collation in use. The schema's one place: a new
// catalog gets it here too. Runs in the caller's transaction.
void upgrade_schema(sqlite3* db) {
    if (!has_column(db, "song", "song_name_key"))
        exec_on(db, "ALTER TABLE song ADD COLUMN song_name_key BLOB");
    if (!has_column(db, "singer", "singer_name_key"))
        exec_on(db, "ALTER TABLE singer ADD COLUMN singer_name_key BLOB");
    exec_on(db, R"SQL(
        DROP INDEX IF EXISTS song_by_kind_length;
        DROP INDEX IF EXISTS song_by_singer;
        DROP INDEX IF EXISTS singer_by_sex_name;
        CREATE INDEX IF NOT EXISTS song_by_kind_length_key
            ON song (song_kind, song_text_count, song_name_key, song_num);
        CREATE INDEX IF NOT EXISTS song_by_singer_key
            ON song (song_singer_code, song_text_count, song_name_key, song_num);
        CREATE INDEX IF NOT EXISTS song_by_name ON song (song_name);
        CREATE INDEX IF NOT EXISTS song_by_name_key ON song (song_name_key, song_num);
        CREATE INDEX IF NOT EXISTS singer_by_sex_key ON singer (singer_sex, singer_name_key);
        CREATE INDEX IF NOT EXISTS singer_by_key ON singer (singer_name_key);
        DROP INDEX IF EXISTS song_key_missing;
        DROP INDEX IF EXISTS singer_key_missing;
        CREATE TRIGGER IF NOT EXISTS song_name_changed AFTER UPDATE OF song_name ON song
            BEGIN UPDATE song SET song_name_key = NULL WHERE rowid = NEW.rowid; END;
        CREATE TRIGGER IF NOT EXISTS singer_name_changed AFTER UPDATE OF singer_name ON singer
            BEGIN UPDATE singer SET singer_name_key = NULL WHERE rowid = NEW.rowid; END;
        UPDATE song SET song_name_key = stroke_key(song_name);
        UPDATE singer SET singer_name_key = stroke_key(singer_name);
    )SQL");
    // A catalog that already holds two songs of one number keeps its plain index: the rows stay readable
    // and the manager can put them right; new numbers are still allocated free.
    struct Unique {
        const char* create;
        const char* replaced;
    } const kUnique[] = {
        {"CREATE UNIQUE INDEX IF NOT EXISTS song_num_unique ON song (song_num)",
         "DROP INDEX IF EXISTS song_by_num"},
        {"CREATE UNIQUE INDEX IF NOT EXISTS singer_name_unique ON singer (singer_name)",
         "DROP INDEX IF EXISTS singer_by_name"},
    };
    for (const Unique& unique : kUnique) {
        exec_on(db, "SAVEPOINT unique_rule");
        if (sqlite3_exec(db, unique.create, nullptr, nullptr, nullptr) == SQLITE_OK) {
            exec_on(db, unique.replaced);
        } else {
            exec_on(db, "ROLLBACK TO unique_rule");
        }
        exec_on(db, "RELEASE unique_rule");
    }
    exec_on(db, ("PRAGMA user_version = " + std::to_string(stroke_collation_version())).c_str());
}

struct PreparedQuery {
    sqlite3_stmt* statement = nullptr;
    QStringList columns;   // the columns handed out
    QVector<int> visible;  // their positions in the statement (sort keys left out)
};

// One open connection to one catalog file, with its prepared queries.
class SqliteConnection : public engine::Connection {
  public:
    SqliteConnection(const QString& path, dev_t device, ino_t inode) : device_(device), inode_(inode) {
        const int rc =
            sqlite3_open_v2(QFile::encodeName(path).constData(), &db_, SQLITE_OPEN_READWRITE, nullptr);
        if (rc != SQLITE_OK) {
            const std::string message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
            sqlite3_close_v2(db_);
            db_ = nullptr;
            throw CatalogError(message + ": " + path.toStdString());
        }
        sqlite3_extended_result_codes(db_, 1);
        sqlite3_busy_handler(db_, &SqliteConnection::on_busy, this);
        // A song list reads rows scattered over the whole song table. Mapped, the file's pages are read
        // straight from the system's cache, not copied in one system call each (a 6,796-row list made
        // about 13,000 of them); the mapping shares that cache and costs no memory of its own.
        sqlite3_exec(db_, "PRAGMA mmap_size = 1073741824", nullptr, nullptr, nullptr);
        register_stroke_order(db_);
        writable_ = !sqlite3_db_readonly(db_, "main");
        bring_up_to_date();
    }
    ~SqliteConnection() override {
        for (auto& prepared : prepared_) sqlite3_finalize(prepared.statement);
        sqlite3_close_v2(db_);
    }
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    bool is_on(dev_t device, ino_t inode) const { return device == device_ && inode == inode_; }
    bool alive() override { return true; }

    RecordsetPtr query(const QString& sql, const SqlValues& values) override {
        refuse_while_waiting();
        sql::Options options{sql::Dialect::Sqlite, names_, true};
        sql::Statement statement = sql::rewrite(sql, options, values);
        if (statement.orders_by_name && names_ == sql::NameOrder::Keys && keys_missing()) {
            fill_keys();
            if (keys_missing()) {  // a catalog that cannot be written: names compared one by one
                options.names = sql::NameOrder::Collation;
                statement = sql::rewrite(sql, options, values);
            }
        }
        try {
            return run_query(sql, values, statement, options);
        } catch (const CatalogError&) {
            // An order by keys that the statement cannot take (a compound SELECT orders by its result
            // columns only): names are compared one by one instead.
            if (!statement.orders_by_name || options.names != sql::NameOrder::Keys) throw;
            options.names = sql::NameOrder::Collation;
            return run_query(sql, values, sql::rewrite(sql, options, values), options);
        }
    }

    RecordsetPtr run_query(const QString& sql, const SqlValues& values, const sql::Statement& statement,
                           sql::Options options) {
        PreparedQuery* rewritten = nullptr;
        try {
            rewritten = &prepare(statement.text);
        } catch (const CatalogError&) {
            // The rewrite took a value out of a form it cannot stand in (a blob literal x'31'): the
            // statement as written is prepared below, and reports its own error if it has one.
            if (statement.values.isEmpty()) throw;
        }
        if (!rewritten || sqlite3_bind_parameter_count(rewritten->statement) != statement.values.size()) {
            // A rewrite that failed: run the statement with its literal values as written.
            options.bind = false;
            const sql::Statement as_written = sql::rewrite(sql, options, values);
            PreparedQuery& literal = prepare(as_written.text);
            if (sqlite3_bind_parameter_count(literal.statement) != as_written.values.size())
                throw CatalogError("the statement's placeholders and values differ in number");
            bind_values(literal.statement, as_written.values);
            QVector<QVariant> cells;
            run(literal, &cells);
            return std::make_unique<Recordset>(literal.columns, std::move(cells));
        }
        bind_values(rewritten->statement, statement.values);
        QVector<QVariant> cells;
        run(*rewritten, &cells);
        return std::make_unique<Recordset>(rewritten->columns, std::move(cells));
    }

    void execute(const QString& sql, const SqlValues& values) override {
        refuse_while_waiting();
        const QByteArray utf8 = sql.toUtf8();
        sqlite3_stmt* statement = nullptr;
        const char* tail = nullptr;
        if (sqlite3_prepare_v2(db_, utf8.constData(), static_cast<int>(utf8.size()), &statement, &tail) !=
            SQLITE_OK) {
            fail_on(db_);
        }
        struct Finalize {
            sqlite3_stmt* statement;
            ~Finalize() { sqlite3_finalize(statement); }
        } finalize{statement};
        if (!statement) throw CatalogError("empty statement");
        if (!only_terminators(tail)) throw CatalogError("only one statement may be run at a time");
        if (sqlite3_bind_parameter_count(statement) != values.size())
            throw CatalogError("the statement's placeholders and values differ in number");
        bind_values(statement, values);
        // The change and the sort keys it needs are one transaction: one write to the disk, and no
        // moment at which a title is listed without its key.
        const bool own_transaction = sqlite3_get_autocommit(db_) != 0;
        if (own_transaction) exec_on(db_, "BEGIN IMMEDIATE");
        try {
            PreparedQuery once{statement, {}, {}};
            run(once, nullptr);
            fill_keys();
            if (own_transaction && sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
                fail_on(db_);
        } catch (const CatalogError&) {
            if (own_transaction) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    }

    void begin(bool read_only) override {
        refuse_while_waiting();
        exec_on(db_, read_only ? "BEGIN" : "BEGIN IMMEDIATE");
    }
    void commit() override {
        refuse_while_waiting();
        if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) fail_on(db_);
    }
    void rollback() override {
        if (!waiting_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }

  private:
    // Another program holds the file: the call waits engine::kWaitMs at most, letting the station's
    // events run, then fails with the locked message.
    static int on_busy(void* self, int tries) {
        auto& connection = *static_cast<SqliteConnection*>(self);
        if (tries == 0) connection.busy_since_.start();
        const qint64 left = engine::kWaitMs - connection.busy_since_.elapsed();
        if (left <= 0) return 0;
        sqlite3_sleep(static_cast<int>(std::min<qint64>(left, 5)));
        connection.waiting_ = true;
        engine::let_events_run();
        connection.waiting_ = false;
        return 1;
    }

    // A call that comes in while this connection waits for a lock (from a timer that ran meanwhile)
    // never runs on it.
    void refuse_while_waiting() const {
        if (waiting_)
            throw CatalogError(
                engine::unreachable_message(QStringLiteral("the catalog is busy with another call")));
    }

    // Sort keys that are missing or were made under another collation are made now when the file can
    // be written; otherwise names are ordered through the collation itself.
    void bring_up_to_date() {
        if (!has_column(db_, "song", "song_name") || !has_column(db_, "singer", "singer_name")) {
            names_ = sql::NameOrder::Collation;  // not a catalog (yet): its queries report what is missing
            return;
        }
        const bool current = has_column(db_, "song", "song_name_key") &&
                             has_column(db_, "singer", "singer_name_key") &&
                             user_version(db_) == stroke_collation_version();
        if (!current && writable_) {
            try {
                exec_on(db_, "BEGIN IMMEDIATE");
                upgrade_schema(db_);
                exec_on(db_, "COMMIT");
            } catch (const CatalogError&) {
                sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
                writable_ = false;
            }
        }
        if (writable_) {  // the word index the searches read (an older catalog gets it here, once)
            try {
                exec_on(db_, "BEGIN IMMEDIATE");
                add_word_index(db_);
                exec_on(db_, "COMMIT");
            } catch (const CatalogError&) {
                sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
            }
        }
        const bool keys = has_column(db_, "song", "song_name_key") &&
                          has_column(db_, "singer", "singer_name_key") &&
                          user_version(db_) == stroke_collation_version();
        names_ = keys ? sql::NameOrder::Keys : sql::NameOrder::Collation;
    }

    // True when a title or name has no key yet (written by another program, or changed since); the key
    // indexes find the missing ones at once.
    bool keys_missing() {
        PreparedQuery& check = prepare(QStringLiteral(
            "SELECT 1 FROM song WHERE song_name_key IS NULL AND song_name IS NOT NULL UNION ALL "
            "SELECT 1 FROM singer WHERE singer_name_key IS NULL AND singer_name IS NOT NULL LIMIT 1"));
        QVector<QVariant> cells;
        run(check, &cells);
        return !cells.isEmpty();
    }

    void fill_keys() {
        if (names_ != sql::NameOrder::Keys || !writable_ || batch_depth > 0) return;
        for (const QString& fill :
             {QStringLiteral("UPDATE song SET song_name_key = stroke_key(song_name) "
                             "WHERE song_name_key IS NULL AND song_name IS NOT NULL"),
              QStringLiteral("UPDATE singer SET singer_name_key = stroke_key(singer_name) "
                             "WHERE singer_name_key IS NULL AND singer_name IS NOT NULL")}) {
            try {
                run(prepare(fill), nullptr);
            } catch (const CatalogError&) {
                return;  // busy or read-only now: the next call tries again, lists order by collation
            }
        }
    }

    // The prepared form of `text`, made on first use.
    PreparedQuery& prepare(const QString& text) {
        auto found = prepared_.find(text);
        if (found != prepared_.end()) return *found;
        if (prepared_.size() >= kMaxPrepared) {
            for (auto& prepared : prepared_) sqlite3_finalize(prepared.statement);
            prepared_.clear();
        }
        const QByteArray utf8 = text.toUtf8();
        PreparedQuery query;
        const char* tail = nullptr;
        if (sqlite3_prepare_v2(db_, utf8.constData(), static_cast<int>(utf8.size()), &query.statement,
                               &tail) != SQLITE_OK) {
            fail_on(db_);
        }
        if (!only_terminators(tail)) {
            sqlite3_finalize(query.statement);
            throw CatalogError("only one statement may be run at a time");
        }
        if (!query.statement) throw CatalogError("empty statement");
        const int count = sqlite3_column_count(query.statement);
        for (int c = 0; c < count; ++c) {
            const QString name = QString::fromUtf8(sqlite3_column_name(query.statement, c));
            if (sql::is_sort_key_column(name)) continue;
            query.columns << name;
            query.visible << c;
        }
        return *prepared_.insert(text, query);
    }

    static QVariant column_value(sqlite3_stmt* statement, int column) {
        switch (sqlite3_column_type(statement, column)) {
            case SQLITE_INTEGER:
                return QVariant(static_cast<qlonglong>(sqlite3_column_int64(statement, column)));
            case SQLITE_FLOAT:
                return QVariant(sqlite3_column_double(statement, column));
            case SQLITE_NULL:
                return QVariant();
            case SQLITE_BLOB:
                return QVariant(QByteArray(static_cast<const char*>(sqlite3_column_blob(statement, column)),
                                           sqlite3_column_bytes(statement, column)));
            default: {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
                return QVariant(QString::fromUtf8(text, sqlite3_column_bytes(statement, column)));
            }
        }
    }

    void bind_values(sqlite3_stmt* statement, const QVector<QVariant>& values) {
        for (int i = 0; i < values.size(); ++i) {
            const QVariant& value = values[i];
            int rc = SQLITE_OK;
            if (!value.isValid()) {
                rc = sqlite3_bind_null(statement, i + 1);
            } else if (value.typeId() == QMetaType::QString) {
                const QByteArray utf8 = value.toString().toUtf8();
                rc = sqlite3_bind_text(statement, i + 1, utf8.constData(), static_cast<int>(utf8.size()),
                                       SQLITE_TRANSIENT);
            } else if (value.typeId() == QMetaType::Double) {
                rc = sqlite3_bind_double(statement, i + 1, value.toDouble());
            } else {
                rc = sqlite3_bind_int64(statement, i + 1, value.toLongLong());
            }
            if (rc != SQLITE_OK) fail_on(db_);
        }
    }

    // Runs `query` to its end, collecting rows when `cells` is given; always leaves it reset.
    void run(const PreparedQuery& query, QVector<QVariant>* cells) {
        sqlite3_stmt* statement = query.statement;
        struct Reset {
            sqlite3_stmt* statement;
            ~Reset() {
                sqlite3_reset(statement);
                sqlite3_clear_bindings(statement);
            }
        } reset{statement};
        for (;;) {
            const int rc = sqlite3_step(statement);
            if (rc == SQLITE_DONE) return;
            if (rc != SQLITE_ROW) fail_on(db_);
            if (!cells) continue;
            for (const int c : query.visible) cells->push_back(column_value(statement, c));
        }
    }

    static constexpr qsizetype kMaxPrepared = 256;
    sqlite3* db_ = nullptr;
    dev_t device_;  // identity of the file the connection was opened on
    ino_t inode_;
    bool writable_ = true;
    bool waiting_ = false;      // a call waits for the file's lock
    QElapsedTimer busy_since_;  // since the call began to wait
    sql::NameOrder names_ = sql::NameOrder::Keys;
    QHash<QString, PreparedQuery> prepared_;  // statement text -> prepared statement
};

// ---------------------------------------------------------------------------------------------------
// The pool

std::map<QString, std::unique_ptr<engine::Connection>>& pool() {
    static std::map<QString, std::unique_ptr<engine::Connection>> connections;
    return connections;
}

bool busy(const engine::Connection& connection) {
    return connection.batch_depth > 0 || connection.in_transaction;
}

// The pooled connection to `location`, opened anew when the file was replaced or the server closed it.
engine::Connection& connection_for(const QString& location) {
    auto& connections = pool();
    auto found = connections.find(location);
    // Inside a batch or a transaction the catalog is held by it: it is the one checked when it began.
    if (found != connections.end() && busy(*found->second)) return *found->second;
    if (is_catalog_server(location)) {
        if (found != connections.end() && found->second->alive()) return *found->second;
        if (found != connections.end()) connections.erase(found);
        auto made = engine::open_postgres(location);
        return *connections.emplace(location, std::move(made)).first->second;
    }
    struct stat info {};
    if (::stat(QFile::encodeName(location).constData(), &info) != 0) {
        connections.erase(location);
        throw CatalogError("unable to open database file: " + location.toStdString());
    }
    if (found != connections.end() &&
        static_cast<SqliteConnection&>(*found->second).is_on(info.st_dev, info.st_ino)) {
        return *found->second;
    }
    if (found != connections.end()) connections.erase(found);
    auto made = std::make_unique<SqliteConnection>(location, info.st_dev, info.st_ino);
    return *connections.emplace(location, std::move(made)).first->second;
}

}  // namespace

bool is_catalog_server(const QString& location) {
    static const QRegularExpression kPairs(QStringLiteral(R"(^\s*[A-Za-z_]+\s*=)"));
    return location.startsWith(u"postgresql://") || location.startsWith(u"postgres://") ||
           kPairs.match(location).hasMatch();
}

RecordsetPtr open_recordset(const QString& sql, const QString& path, const SqlValues& values) {
    engine::Connection& connection = connection_for(path);
    try {
        return connection.query(sql, values);
    } catch (const CatalogError&) {
        // A server that closed the connection since it was last used (restarted): a query is safe to
        // ask again, once, on a new connection.
        if (busy(connection) || connection.alive()) throw;
        pool().erase(path);
    }
    return connection_for(path).query(sql, values);
}

void execute_sql(const QString& sql, const QString& path, const SqlValues& values) {
    engine::Connection& connection = connection_for(path);
    if (connection.batch_depth > 0) throw CatalogError("a change cannot be made inside a read batch");
    try {
        connection.execute(sql, values);
    } catch (const CatalogError&) {
        if (!busy(connection) && !connection.alive()) pool().erase(path);
        throw;
    }
}

void create_catalog(const QString& location) {
    if (is_catalog_server(location)) {
        if (engine::postgres_catalog_exists(location, true))
            throw CatalogError("the catalog's tables exist already on the server");
        return;
    }
    const QString& path = location;
    if (QFile::exists(path)) throw CatalogError(("the catalog file exists already: " + path).toStdString());
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    struct Close {
        sqlite3* db;
        ~Close() { sqlite3_close_v2(db); }
    } close{db};
    if (rc != SQLITE_OK) {
        throw CatalogError(std::string(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)) + ": " +
                           path.toStdString());
    }
    register_stroke_order(db);
    // Text columns hold UTF-8; singer_code is assigned by the store; the rest is upgrade_schema()'s.
    exec_on(db, R"SQL(
        BEGIN;
        CREATE TABLE song (
            song_num         TEXT,
            song_kind        INTEGER,
            song_name        TEXT,
            song_text_count  INTEGER,
            song_singer_code INTEGER,
            song_build_date  TEXT,
            song_location    TEXT,
            song_name_key    BLOB
        );
        CREATE TABLE singer (
            singer_code     INTEGER PRIMARY KEY AUTOINCREMENT,
            singer_name     TEXT,
            singer_sex      INTEGER,
            singer_name_key BLOB
        );
    )SQL");
    try {
        upgrade_schema(db);
        exec_on(db, "COMMIT");
    } catch (const CatalogError&) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

bool ensure_catalog(const QString& location) {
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
    const QByteArray head = file.read(32);
    if (head.startsWith(QByteArrayLiteral("SQLite format 3\0"))) return CatalogFileKind::Sqlite;
    const QByteArray engine = head.mid(4, 15);
    if (engine == "Standard Jet DB" || engine == "Standard ACE DB") return CatalogFileKind::Access;
    return CatalogFileKind::Other;
}

ReadBatch::ReadBatch(const QString& path) : path_(path) {
    engine::Connection& connection = connection_for(path);
    if (connection.batch_depth == 0 && !connection.in_transaction) connection.begin(true);
    ++connection.batch_depth;
    connection_ = &connection;
}

ReadBatch::~ReadBatch() {
    auto found = pool().find(path_);
    if (found == pool().end() || found->second.get() != connection_) return;  // closed meanwhile
    engine::Connection& connection = *found->second;
    if (--connection.batch_depth == 0 && !connection.in_transaction) {
        try {
            connection.commit();
        } catch (const CatalogError&) {
            pool().erase(found);  // nothing was changed; the next call starts afresh
        }
    }
}

Transaction::Transaction(const QString& location) : location_(location) {
    engine::Connection& connection = connection_for(location);
    if (busy(connection)) throw CatalogError("a transaction is open already on this catalog");
    connection.begin(false);
    connection.in_transaction = true;
    connection_ = &connection;
}

Transaction::~Transaction() {
    if (done_) return;
    auto found = pool().find(location_);
    if (found == pool().end() || found->second.get() != connection_) return;
    found->second->in_transaction = false;
    found->second->rollback();
}

void Transaction::commit() {
    auto found = pool().find(location_);
    if (done_ || found == pool().end() || found->second.get() != connection_)
        throw CatalogError("the transaction's connection was closed");
    done_ = true;
    found->second->in_transaction = false;
    try {
        found->second->commit();
    } catch (const CatalogError&) {
        found->second->rollback();
        throw;
    }
}

void close_pooled_connections() {
    pool().clear();
}

}  // namespace core
