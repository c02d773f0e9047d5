/*
 * Opens an existing SQLite file, gives its handle the stroke order and a bounded wait for locks,
 * and turns SQLite's result codes into the catalog's exceptions. The constructor installs
 * on_busy() with the object itself as its argument; SQLite then calls it from inside any call that
 * meets a lock, and the object's timer decides when to give up. The free functions take a bare
 * handle, so they also serve one that was not opened through the class. fail_on() reads the
 * handle's latest error, so it has to run before another call on that handle.
 */
#include "core/catalog/sqlite_file.h"

#include <QFile>
#include <algorithm>
#include <cstring>

#include "core/catalog/errors.h"
#include "core/catalog/wait_policy.h"
#include "core/collation.h"

namespace core::engine {

namespace {

// stroke_key(text): the sort key of a title or name; NULL for NULL.
void stroke_key_function(sqlite3_context* context, int, sqlite3_value** values) {
    if (sqlite3_value_type(values[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    // The text is fetched before its length: fetching it may convert the value to UTF-8, and the
    // byte count must be that of the converted form.
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(values[0]));
    const QByteArray key = stroke_sort_key_utf8(text, sqlite3_value_bytes(values[0]));
    // SQLITE_TRANSIENT makes SQLite copy the key, whose buffer is gone when this function returns.
    sqlite3_result_blob(context, key.constData(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
}

// SQLite passes the texts by length, without a terminating zero, so both byte counts go into the
// conversion.
int stroke_collation(void*, int a_bytes, const void* a, int b_bytes, const void* b) {
    return stroke_compare(QString::fromUtf8(static_cast<const char*>(a), a_bytes),
                          QString::fromUtf8(static_cast<const char*>(b), b_bytes));
}

// An extended code keeps its primary code in the low byte: SQLITE_BUSY_SNAPSHOT is 517, and 517 &
// 0xff is 5, SQLITE_BUSY.
bool is_locked(int code) {
    return (code & 0xff) == SQLITE_BUSY || (code & 0xff) == SQLITE_LOCKED;
}

}  // namespace

SqliteFile::SqliteFile(const QString& path, int wait_ms) : wait_ms_(wait_ms) {
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db_, SQLITE_OPEN_READWRITE, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open usually still yields a handle, and the message must be copied from it
        // before it is closed. The destructor does not run when a constructor throws, so the
        // handle is closed here.
        const std::string message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
        sqlite3_close_v2(db_);
        db_ = nullptr;
        throw CatalogError(message + ": " + path.toStdString());
    }
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_handler(db_, &SqliteFile::on_busy, this);
    register_stroke_order(db_);
}

SqliteFile::~SqliteFile() {
    sqlite3_close_v2(db_);
}

// Another program holds the file: the call waits wait_ms_ at most, letting the station's events run,
// then fails with the locked message.
int SqliteFile::on_busy(void* self, int tries) {
    auto& file = *static_cast<SqliteFile*>(self);
    // SQLite counts the tries from 0 for each lock it meets, so every wait gets the full time
    // afresh.
    if (tries == 0) file.busy_since_.start();
    // With wait_ms_ at 1800 and 1797 ms gone, 3 ms are left and the sleep is cut to 3 instead of
    // 5; at 1800 the handler returns 0 and the SQLite call fails as busy.
    const qint64 left = file.wait_ms_ - file.busy_since_.elapsed();
    if (left <= 0) return 0;
    sqlite3_sleep(static_cast<int>(std::min<qint64>(left, 5)));
    file.waiting_ = true;
    let_events_run();
    file.waiting_ = false;
    return 1;
}

// The registration belongs to the handle, not to the file: each handle needs it before it runs SQL
// that names stroke_key() or COLLATE stroke.
void register_stroke_order(sqlite3* db) {
    sqlite3_create_function_v2(db, "stroke_key", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                               stroke_key_function, nullptr, nullptr, nullptr);
    sqlite3_create_collation_v2(db, "stroke", SQLITE_UTF8, nullptr, stroke_collation, nullptr);
}

std::string locked_message() {
    return unreachable_message(QStringLiteral("the catalog file is locked by another program"));
}

void fail_on(sqlite3* db) {
    // Asks for the extended code explicitly, because the primary code alone would not tell a
    // unique rule from another constraint, such as NOT NULL, which ends as a plain CatalogError.
    const int code = sqlite3_extended_errcode(db);
    if (code == SQLITE_CONSTRAINT_UNIQUE || code == SQLITE_CONSTRAINT_PRIMARYKEY)
        throw CatalogConflict(sqlite3_errmsg(db));
    if (is_locked(code)) throw CatalogUnreachable(locked_message());
    throw CatalogError(sqlite3_errmsg(db));
}

void exec_on(sqlite3* db, const char* sql) {
    char* error = nullptr;
    // The statements run in order up to the first that fails; what the earlier ones did stays
    // unless a transaction around them is rolled back.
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
        // Column 1 of table_info is the column's name; the comparison minds the case of letters.
        if (std::strcmp(reinterpret_cast<const char*>(sqlite3_column_text(statement, 1)), column) == 0)
            found = true;
    }
    sqlite3_finalize(statement);
    return found;
}

// Gives 0 when the version cannot be read, which is also the value of a file where none was ever
// set.
int32_t user_version(sqlite3* db) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &statement, nullptr) != SQLITE_OK) return 0;
    const int32_t version = sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int(statement, 0) : 0;
    sqlite3_finalize(statement);
    return version;
}

}  // namespace core::engine
