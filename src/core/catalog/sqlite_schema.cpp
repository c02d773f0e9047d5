/*
 * Brings a catalog file to one schema, whether it is new or old: create_catalog_file() makes the
 * bare tables and then runs the same upgrade_schema() an existing file gets, in one transaction.
 * Every step of the upgrade can be repeated on a file that already has its result. The handle must
 * know stroke_key() beforehand, since the upgrade fills the keys with it. The collation's version
 * goes into user_version at the end, and has_current_sort_keys() compares it later to tell whether
 * the keys still fit.
 */
#include "core/catalog/sqlite_schema.h"

#include <sqlite3.h>

#include <QFile>
#include <string>

#include "core/catalog/errors.h"
#include "core/catalog/sqlite_file.h"
#include "core/collation.h"

namespace core::engine {

void upgrade_schema(sqlite3* db) {
    // ALTER TABLE has no IF NOT EXISTS for a column in SQLite, so the column is looked for first.
    if (!has_column(db, "song", "song_name_key"))
        exec_on(db, "ALTER TABLE song ADD COLUMN song_name_key BLOB");
    if (!has_column(db, "singer", "singer_name_key"))
        exec_on(db, "ALTER TABLE singer ADD COLUMN singer_name_key BLOB");
    // All keys are made anew on each run, since those present may come from another version of the
    // collation. The fill does not set off the triggers, which watch the name columns and not the
    // keys. The triggers only clear a key: one that called stroke_key() would fail in a program
    // that has not registered it.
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
        // The unique index to make, and the plain index that is dropped only once the unique one
        // stands.
        const char* create;
        const char* replaced;
    } const kUnique[] = {
        {"CREATE UNIQUE INDEX IF NOT EXISTS song_num_unique ON song (song_num)",
         "DROP INDEX IF EXISTS song_by_num"},
        {"CREATE UNIQUE INDEX IF NOT EXISTS singer_name_unique ON singer (singer_name)",
         "DROP INDEX IF EXISTS singer_by_name"},
    };
    for (const Unique& unique : kUnique) {
        // The savepoint confines a refusal to one rule. If two songs hold the number 10001, the
        // first CREATE fails, its work is undone, song_by_num stays, and the singers' rule is
        // still tried in the same transaction. Rows with a NULL number do not clash.
        exec_on(db, "SAVEPOINT unique_rule");
        if (sqlite3_exec(db, unique.create, nullptr, nullptr, nullptr) == SQLITE_OK) {
            exec_on(db, unique.replaced);
        } else {
            exec_on(db, "ROLLBACK TO unique_rule");
        }
        // ROLLBACK TO leaves the savepoint open, so it is released on both paths.
        exec_on(db, "RELEASE unique_rule");
    }
    exec_on(db, ("PRAGMA user_version = " + std::to_string(stroke_collation_version())).c_str());
}

// The version must be equal, so keys of an earlier and of a later collation both count as out of
// date.
bool has_current_sort_keys(sqlite3* db) {
    return has_column(db, "song", "song_name_key") && has_column(db, "singer", "singer_name_key") &&
           user_version(db) == stroke_collation_version();
}

void create_catalog_file(const QString& path) {
    // SQLITE_OPEN_CREATE would quietly open a file that is already there, so its existence is
    // checked first.
    if (QFile::exists(path)) throw CatalogError(("the catalog file exists already: " + path).toStdString());
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // Closes the handle on every way out, thrown errors included; closing a null handle does
    // nothing.
    struct Close {
        sqlite3* db;
        ~Close() { sqlite3_close_v2(db); }
    } close{db};
    if (rc != SQLITE_OK) {
        throw CatalogError(std::string(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)) + ": " +
                           path.toStdString());
    }
    // Needed before upgrade_schema(): SQLite refuses to prepare a statement naming an unknown
    // function, even over empty tables.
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
    // The transaction begun in the text above ends here. The result of the rollback is ignored, so
    // that the caller gets the error that caused it.
    try {
        upgrade_schema(db);
        exec_on(db, "COMMIT");
    } catch (const CatalogError&) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

}  // namespace core::engine
