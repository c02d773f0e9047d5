// An SQLite catalog file opened the way every connection of the station opens one (the store's pool,
// the play history's writer, the old catalog's import): read-write and never created, with extended
// result codes, the stroke order (core/collation.h) as the function stroke_key() and the collation
// "stroke", and a busy handler that waits for another program's lock as core/catalog/wait_policy.h
// says. Also the few helpers every user of a raw handle shares.
#pragma once

#include <sqlite3.h>

#include <QElapsedTimer>
#include <QString>
#include <cstdint>
#include <string>

namespace core::engine {

class SqliteFile {
  public:
    // Opens `path`, waiting `wait_ms` at most for a lock. Throws CatalogError with the engine's message
    // and the path when the file cannot be opened.
    SqliteFile(const QString& path, int wait_ms);
    ~SqliteFile();
    SqliteFile(const SqliteFile&) = delete;
    SqliteFile& operator=(const SqliteFile&) = delete;

    sqlite3* db() const { return db_; }
    // True while a call waits for the file's lock (the station's events running meanwhile).
    bool waiting() const { return waiting_; }

  private:
    static int on_busy(void* self, int tries);

    sqlite3* db_ = nullptr;
    int wait_ms_;
    bool waiting_ = false;      // a call waits for the file's lock
    QElapsedTimer busy_since_;  // since the call began to wait
};

// Registers stroke_key() and the "stroke" collation on `db` (a file the station creates, too).
void register_stroke_order(sqlite3* db);

// The message of a file another program holds for longer than a call waits: to the guest, as a server
// that cannot be reached.
std::string locked_message();

// Throws the error `db` reports: CatalogConflict for a unique rule, CatalogUnreachable for a lock,
// CatalogError otherwise.
[[noreturn]] void fail_on(sqlite3* db);

// Runs `sql` (any number of statements); throws as fail_on() does.
void exec_on(sqlite3* db, const char* sql);

bool has_column(sqlite3* db, const char* table, const char* column);
int32_t user_version(sqlite3* db);

}  // namespace core::engine
