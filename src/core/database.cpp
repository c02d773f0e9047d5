#include "core/database.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <QFile>
#include <QHash>
#include <map>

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
// Statement text

namespace {

bool is_ident_char(QChar c) {
    return c.isLetterOrNumber() || c == u'_';
}

// A SELECT with its literal values taken out: the same text with "?" in their place, and the values to
// bind. Queries that differ only in the values they look for then share one prepared statement, which is
// what makes a song list with a singer lookup per row cheap. Values from GROUP BY, HAVING, ORDER BY or
// LIMIT on stay in place (a number there may name a column), and so does anything that is not a plain
// number or a quoted text.
struct ParameterisedQuery {
    QString text;
    QVector<QVariant> values;
};

ParameterisedQuery parameterise(const QString& sql) {
    ParameterisedQuery out;
    out.text.reserve(sql.size());
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = sql[i];
        if (c == u'\'') {
            QString value;
            qsizetype j = i + 1;
            bool closed = false;
            while (j < n) {
                if (sql[j] == u'\'') {
                    if (j + 1 < n && sql[j + 1] == u'\'') {
                        value += u'\'';
                        j += 2;
                        continue;
                    }
                    closed = true;
                    break;
                }
                value += sql[j++];
            }
            if (!closed) {  // leave a broken literal to the engine, which reports it
                out.text += sql.mid(i);
                return out;
            }
            out.text += u'?';
            out.values.push_back(value);
            i = j + 1;
        } else if (c == u'"' || c == u'[' || c == u'`') {
            const QChar close = c == u'[' ? QChar(u']') : c;
            qsizetype j = sql.indexOf(close, i + 1);
            if (j < 0) j = n - 1;
            out.text += sql.mid(i, j - i + 1);
            i = j + 1;
        } else if (c.isDigit() && (i == 0 || (!is_ident_char(sql[i - 1]) && sql[i - 1] != u'.'))) {
            qsizetype j = i;
            while (j < n && sql[j].isDigit()) ++j;
            bool real = false;
            if (j + 1 < n && sql[j] == u'.' && sql[j + 1].isDigit()) {
                real = true;
                ++j;
                while (j < n && sql[j].isDigit()) ++j;
            }
            if (j < n && (is_ident_char(sql[j]) || sql[j] == u'.')) {  // not a plain number (1e5, 1.x)
                out.text += sql.mid(i, j - i);
                i = j;
                continue;
            }
            const QString digits = sql.mid(i, j - i);
            bool ok = false;
            const QVariant value = real ? QVariant(digits.toDouble(&ok)) : QVariant(digits.toLongLong(&ok));
            if (!ok) {
                out.text += digits;
            } else {
                out.text += u'?';
                out.values.push_back(value);
            }
            i = j;
        } else if (is_ident_char(c)) {
            qsizetype j = i;
            while (j < n && is_ident_char(sql[j])) ++j;
            const QString word = sql.mid(i, j - i);
            static const QStringList kStopWords = {QStringLiteral("GROUP"), QStringLiteral("HAVING"),
                                                   QStringLiteral("ORDER"), QStringLiteral("LIMIT")};
            if (kStopWords.contains(word, Qt::CaseInsensitive)) {
                out.text += sql.mid(i);
                return out;
            }
            out.text += word;
            i = j;
        } else {
            out.text += c;
            ++i;
        }
    }
    return out;
}

// True when `tail` (what follows the first statement) holds nothing but blanks and semicolons.
bool only_terminators(const char* tail) {
    for (; tail && *tail; ++tail) {
        if (*tail != ';' && !std::isspace(static_cast<unsigned char>(*tail))) return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------------
// Connections

struct PreparedQuery {
    sqlite3_stmt* statement = nullptr;
    QStringList columns;
};

// One open connection to one catalog file, with its prepared queries.
class Connection {
  public:
    Connection(const QString& path, dev_t device, ino_t inode) : device_(device), inode_(inode) {
        const int rc =
            sqlite3_open_v2(QFile::encodeName(path).constData(), &db_, SQLITE_OPEN_READWRITE, nullptr);
        if (rc != SQLITE_OK) {
            const std::string message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
            sqlite3_close_v2(db_);
            db_ = nullptr;
            throw CatalogError(message + ": " + path.toStdString());
        }
        sqlite3_busy_timeout(db_, 5000);
        // A song list reads rows scattered over the whole song table. Mapped, the file's pages are read
        // straight from the system's cache, not copied in one system call each (a 6,796-row list made
        // about 13,000 of them); the mapping shares that cache and costs no memory of its own.
        sqlite3_exec(db_, "PRAGMA mmap_size = 1073741824", nullptr, nullptr, nullptr);
    }
    ~Connection() {
        for (auto& prepared : prepared_) sqlite3_finalize(prepared.statement);
        sqlite3_close_v2(db_);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool is_on(dev_t device, ino_t inode) const { return device == device_ && inode == inode_; }
    int batch_depth = 0;  // open ReadBatch guards on this connection
    sqlite3* db() const { return db_; }

    [[noreturn]] void fail() const { throw CatalogError(sqlite3_errmsg(db_)); }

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
            fail();
        }
        if (!only_terminators(tail)) {
            sqlite3_finalize(query.statement);
            throw CatalogError("only one statement may be run at a time");
        }
        if (!query.statement) throw CatalogError("empty statement");
        const int count = sqlite3_column_count(query.statement);
        for (int c = 0; c < count; ++c)
            query.columns << QString::fromUtf8(sqlite3_column_name(query.statement, c));
        return *prepared_.insert(text, query);
    }

  private:
    static constexpr qsizetype kMaxPrepared = 256;
    sqlite3* db_ = nullptr;
    dev_t device_;  // identity of the file the connection was opened on
    ino_t inode_;
    QHash<QString, PreparedQuery> prepared_;  // statement text -> prepared statement
};

std::map<QString, std::unique_ptr<Connection>>& pool() {
    static std::map<QString, std::unique_ptr<Connection>> connections;
    return connections;
}

// The pooled connection to `path`, opened anew when the file was replaced since.
Connection& connection_for(const QString& path) {
    auto& connections = pool();
    // Inside a read batch the file is held by its transaction: it is the one checked when the batch began.
    if (auto open = connections.find(path); open != connections.end() && open->second->batch_depth > 0) {
        return *open->second;
    }
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        connections.erase(path);
        throw CatalogError("unable to open database file: " + path.toStdString());
    }
    auto found = connections.find(path);
    if (found != connections.end() && found->second->is_on(info.st_dev, info.st_ino)) return *found->second;
    if (found != connections.end()) connections.erase(found);
    auto made = std::make_unique<Connection>(path, info.st_dev, info.st_ino);
    return *connections.emplace(path, std::move(made)).first->second;
}

QVariant column_value(sqlite3_stmt* statement, int column) {
    switch (sqlite3_column_type(statement, column)) {
        case SQLITE_INTEGER:
            return QVariant(static_cast<qlonglong>(sqlite3_column_int64(statement, column)));
        case SQLITE_FLOAT:
            return QVariant(sqlite3_column_double(statement, column));
        case SQLITE_NULL:
            return QVariant();
        default: {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
            return QVariant(QString::fromUtf8(text, sqlite3_column_bytes(statement, column)));
        }
    }
}

void bind_values(Connection& connection, sqlite3_stmt* statement, const QVector<QVariant>& values) {
    for (int i = 0; i < values.size(); ++i) {
        const QVariant& value = values[i];
        int rc = SQLITE_OK;
        if (value.typeId() == QMetaType::QString) {
            const QByteArray utf8 = value.toString().toUtf8();
            rc = sqlite3_bind_text(statement, i + 1, utf8.constData(), static_cast<int>(utf8.size()),
                                   SQLITE_TRANSIENT);
        } else if (value.typeId() == QMetaType::Double) {
            rc = sqlite3_bind_double(statement, i + 1, value.toDouble());
        } else {
            rc = sqlite3_bind_int64(statement, i + 1, value.toLongLong());
        }
        if (rc != SQLITE_OK) connection.fail();
    }
}

// Runs `statement` to its end, collecting rows when `rows` is given; always leaves it reset.
void run(Connection& connection, sqlite3_stmt* statement, QVector<QVariant>* cells) {
    struct Reset {
        sqlite3_stmt* statement;
        ~Reset() {
            sqlite3_reset(statement);
            sqlite3_clear_bindings(statement);
        }
    } reset{statement};
    const int columns = sqlite3_column_count(statement);
    for (;;) {
        const int rc = sqlite3_step(statement);
        if (rc == SQLITE_DONE) return;
        if (rc != SQLITE_ROW) connection.fail();
        if (!cells) continue;
        for (int c = 0; c < columns; ++c) cells->push_back(column_value(statement, c));
    }
}

}  // namespace

RecordsetPtr open_recordset(const QString& sql, const QString& path) {
    Connection& connection = connection_for(path);
    const ParameterisedQuery query = parameterise(sql);
    PreparedQuery* rewritten = nullptr;
    try {
        rewritten = &connection.prepare(query.text);
    } catch (const CatalogError&) {
        // The rewrite took a value out of a form it cannot stand in (a blob literal x'31'): the
        // statement as written is prepared below, and reports its own error if it has one.
        if (query.text == sql) throw;
    }
    if (!rewritten || sqlite3_bind_parameter_count(rewritten->statement) != query.values.size()) {
        // A "?" of the caller's own text, or a rewrite that failed: run the statement as written.
        PreparedQuery& literal = connection.prepare(sql);
        QVector<QVariant> cells;
        run(connection, literal.statement, &cells);
        return std::make_unique<Recordset>(literal.columns, std::move(cells));
    }
    bind_values(connection, rewritten->statement, query.values);
    QVector<QVariant> cells;
    run(connection, rewritten->statement, &cells);
    return std::make_unique<Recordset>(rewritten->columns, std::move(cells));
}

void execute_sql(const QString& sql, const QString& path) {
    Connection& connection = connection_for(path);
    if (connection.batch_depth > 0) throw CatalogError("a change cannot be made inside a read batch");
    const QByteArray utf8 = sql.toUtf8();
    sqlite3_stmt* statement = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(connection.db(), utf8.constData(), static_cast<int>(utf8.size()), &statement,
                           &tail) != SQLITE_OK) {
        connection.fail();
    }
    struct Finalize {
        sqlite3_stmt* statement;
        ~Finalize() { sqlite3_finalize(statement); }
    } finalize{statement};
    if (!statement) throw CatalogError("empty statement");
    if (!only_terminators(tail)) throw CatalogError("only one statement may be run at a time");
    run(connection, statement, nullptr);
}

void create_catalog(const QString& path) {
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
    // The schema, in one place. Text columns hold UTF-8; singer_code is assigned by the store.
    static const char* const kSchema = R"SQL(
        BEGIN;
        CREATE TABLE song (
            song_num         TEXT,
            song_kind        INTEGER,
            song_name        TEXT,
            song_text_count  INTEGER,
            song_singer_code INTEGER,
            song_build_date  TEXT,
            song_location    TEXT
        );
        CREATE TABLE singer (
            singer_code INTEGER PRIMARY KEY AUTOINCREMENT,
            singer_name TEXT,
            singer_sex  INTEGER
        );
        CREATE INDEX song_by_num ON song (song_num);
        CREATE INDEX song_by_kind_length ON song (song_kind, song_text_count, song_name);
        CREATE INDEX song_by_singer ON song (song_singer_code, song_text_count, song_name);
        CREATE INDEX song_by_name ON song (song_name);
        CREATE INDEX singer_by_sex_name ON singer (singer_sex, singer_name);
        CREATE INDEX singer_by_name ON singer (singer_name);
        COMMIT;
    )SQL";
    char* error = nullptr;
    if (sqlite3_exec(db, kSchema, nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string message = error ? error : "cannot create the catalog";
        sqlite3_free(error);
        throw CatalogError(message);
    }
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
    Connection& connection = connection_for(path);
    if (connection.batch_depth == 0 &&
        sqlite3_exec(connection.db(), "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) {
        connection.fail();
    }
    ++connection.batch_depth;
    connection_ = &connection;
}

ReadBatch::~ReadBatch() {
    auto found = pool().find(path_);
    if (found == pool().end() || found->second.get() != connection_) return;  // closed meanwhile
    if (--found->second->batch_depth == 0)
        sqlite3_exec(found->second->db(), "COMMIT", nullptr, nullptr, nullptr);
}

void close_pooled_connections() {
    pool().clear();
}

}  // namespace core
