// The benchmarks' catalog: 100,000 songs (or KARAOKE_BENCH_SONGS) and 5,000 singers made into a station's
// catalog file, with one kind and title length holding exactly kListRows songs (a full song table), and small
// owners of an SQLite connection and statement for the benchmarks' own reference queries. Any failure ends
// the benchmark with a message: a benchmark of a broken catalog would be worthless.
#pragma once

#include <sqlite3.h>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <string>

#include "core/catalog/recordset.h"

namespace bench {

constexpr int kSongs = 100'000;
// The songs fill_catalog() makes: kSongs, or the number in KARAOKE_BENCH_SONGS (e.g. 1000000 for a
// chain's catalog).
int catalog_songs();
constexpr int kSingers = 5'000;
constexpr int16_t kListKind = 1;    // 國語
constexpr int16_t kListLength = 5;  // five-character titles
constexpr int kListRows = 1'501;
constexpr int kQueueNumbers = 1'000;  // songs ordered in turn by the ordering benchmarks

[[noreturn]] void fail(const std::string& message);

// An open SQLite connection with one owner.
class Db {
  public:
    Db(const QString& path, int flags);
    ~Db();
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;

    sqlite3* get() const { return db_; }
    void exec(const char* sql) const;

  private:
    sqlite3* db_ = nullptr;
};

// A prepared statement with one owner.
class Statement {
  public:
    Statement(const Db& db, const char* sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    sqlite3_stmt* get() const { return statement_; }
    void bind(int index, const QString& text) const;
    void bind(int index, qint64 value) const;
    void bind_blob(int index, const QByteArray& bytes) const;
    // Steps once; false at the end. Ends the benchmark on an engine error.
    bool step() const;
    void done() const;
    void run() const;
    QString text(int column) const;
    int integer(int column) const { return sqlite3_column_int(statement_, column); }

  private:
    sqlite3* db_;
    sqlite3_stmt* statement_ = nullptr;
};

// Before the application object is made: without an X display (DISPLAY) the benchmark draws on an
// offscreen screen of `width` x `height` pixels.
void use_offscreen_screen_without_display(int width, int height);

// Fills the new, empty catalog at `path` and answers kQueueNumbers song numbers to order in turn.
QStringList fill_catalog(const QString& path);

// `sql` with its "?" placeholders replaced by `values` written as literals, for the sqlite3 command
// (the benchmarks' own texts hold no quote and no question mark).
QString with_literals(const QString& sql, const core::SqlValues& values);

}  // namespace bench
