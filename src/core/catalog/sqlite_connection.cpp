#include "core/catalog/sqlite_connection.h"

#include <sqlite3.h>

#include <QHash>
#include <QStringList>
#include <QVector>
#include <cctype>

#include "core/catalog/sqlite_file.h"
#include "core/catalog/sqlite_schema.h"
#include "core/catalog/wait_policy.h"
#include "core/catalog/word_index_schema.h"

namespace core::engine {

namespace {

// The columns of the SQLite catalog that hold sort keys: kept out of every result.
bool is_sort_key_column(const QString& name) {
    return name.compare(u"song_name_key", Qt::CaseInsensitive) == 0 ||
           name.compare(u"singer_name_key", Qt::CaseInsensitive) == 0;
}

// True when `tail` (what follows the first statement) holds nothing but blanks and semicolons.
bool only_terminators(const char* tail) {
    for (; tail && *tail; ++tail) {
        if (*tail != ';' && !std::isspace(static_cast<unsigned char>(*tail))) return false;
    }
    return true;
}

struct PreparedQuery {
    sqlite3_stmt* statement = nullptr;
    QStringList columns;   // the columns handed out
    QVector<int> visible;  // their positions in the statement (sort keys left out)
};

// One open connection to one catalog file, with its prepared queries.
class SqliteConnection : public FileConnection {
  public:
    SqliteConnection(const QString& path, dev_t device, ino_t inode, int wait_ms)
        : file_(path, wait_ms), db_(file_.db()), device_(device), inode_(inode) {
        // A song list reads rows scattered over the whole song table. Mapped, the file's pages are read
        // straight from the system's cache, not copied in one system call each (a 6,796-row list made
        // about 13,000 of them); the mapping shares that cache and costs no memory of its own.
        sqlite3_exec(db_, "PRAGMA mmap_size = 1073741824", nullptr, nullptr, nullptr);
        writable_ = !sqlite3_db_readonly(db_, "main");
        bring_up_to_date();
    }
    ~SqliteConnection() override {
        for (auto& prepared : prepared_) sqlite3_finalize(prepared.statement);
    }
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    bool is_on(dev_t device, ino_t inode) const override { return device == device_ && inode == inode_; }
    bool alive() override { return true; }

    RecordsetPtr query(const Statement& statement) override {
        refuse_while_waiting();
        bool by_keys = names_by_keys_;
        if (statement.orders_by_name() && by_keys && keys_missing()) {
            fill_keys();
            by_keys = !keys_missing();  // a catalog that cannot be written: names compared one by one
        }
        PreparedQuery& prepared = prepare(statement.sqlite(by_keys));
        if (sqlite3_bind_parameter_count(prepared.statement) != statement.values().size())
            throw CatalogError("the statement's placeholders and values differ in number");
        bind_values(prepared.statement, statement.values());
        QVector<QVariant> cells;
        run(prepared, &cells);
        return std::make_unique<Recordset>(prepared.columns, std::move(cells));
    }

    void execute(const Statement& change) override {
        refuse_while_waiting();
        const QByteArray utf8 = change.sqlite().toUtf8();
        const SqlValues& values = change.values();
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
        if (!file_.waiting()) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }

  private:
    void refuse_while_waiting() const {
        if (file_.waiting())
            throw CatalogError(unreachable_message(QStringLiteral("the catalog is busy with another call")));
    }

    // Sort keys that are missing or were made under another collation are made now when the file can
    // be written; otherwise names are ordered through the collation itself.
    void bring_up_to_date() {
        if (!has_column(db_, "song", "song_name") || !has_column(db_, "singer", "singer_name")) {
            names_by_keys_ = false;  // not a catalog (yet): its queries report what is missing
            return;
        }
        // A change of the schema in a transaction of its own: false, and nothing changed, when refused.
        const auto changed = [this](void (*change)(sqlite3*)) {
            try {
                exec_on(db_, "BEGIN IMMEDIATE");
                change(db_);
                exec_on(db_, "COMMIT");
                return true;
            } catch (const CatalogError&) {
                sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
                return false;
            }
        };
        if (!has_current_sort_keys(db_) && writable_) writable_ = changed(upgrade_schema);
        // The word index the searches read (an older catalog gets it here, once): the file is locked for
        // writing only when it lacks the index.
        if (writable_ && !holds_word_index(db_)) changed([](sqlite3* db) { add_word_index(db); });
        names_by_keys_ = has_current_sort_keys(db_);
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
        if (!names_by_keys_ || !writable_ || batch_depth > 0) return;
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
            if (is_sort_key_column(name)) continue;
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
    SqliteFile file_;
    sqlite3* db_;   // file_'s handle
    dev_t device_;  // identity of the file the connection was opened on
    ino_t inode_;
    bool writable_ = true;
    bool names_by_keys_ = true;  // names are ordered by their sort keys, not the stroke collation
    QHash<QString, PreparedQuery> prepared_;  // statement text -> prepared statement
};

}  // namespace

std::unique_ptr<FileConnection> open_sqlite(const QString& path, dev_t device, ino_t inode, int wait_ms) {
    return std::make_unique<SqliteConnection>(path, device, inode, wait_ms);
}

}  // namespace core::engine
