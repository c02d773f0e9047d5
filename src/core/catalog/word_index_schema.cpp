/*
 * Builds an index from pairs of neighbouring characters to the song numbers and singer codes whose
 * names contain them, with triggers that keep it in step with the two tables. For SQLite,
 * add_word_index() assembles the SQL from the selects grams() writes and runs it; for PostgreSQL
 * the functions only return the text for a caller to run. Each pair table is keyed by pair first,
 * for looking a word up, and has a second index by number or code, which the triggers use to clear
 * a row's old pairs.
 */
#include "core/catalog/word_index_schema.h"

#include <sqlite3.h>

#include <string>

#include "core/catalog/errors.h"

namespace core::engine {

namespace {

// Stops at the first statement that fails and leaves the earlier ones done, as it opens no
// transaction of its own. The message is copied before SQLite's buffer is freed.
void exec(sqlite3* db, const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string message = error ? error : sqlite3_errmsg(db);
        sqlite3_free(error);
        throw CatalogError(message);
    }
}

// A query that cannot be prepared counts as no such table. The name can be bound without a copy,
// since the statement is finalized before the caller's text can go away.
bool has_table(sqlite3* db, const char* name) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?", -1,
                           &statement, nullptr) != SQLITE_OK)
        return false;
    sqlite3_bind_text(statement, 1, name, -1, SQLITE_STATIC);
    const bool found = sqlite3_step(statement) == SQLITE_ROW;
    sqlite3_finalize(statement);
    return found;
}

// The pairs of `column` of the rows `rows` selects (a FROM ... WHERE tail naming `gram_position`), with
// `key` beside each: lower-cased as the built-in lower() does (ASCII letters), the last character paired
// with char(31).
std::string grams(const std::string& column, const std::string& key, const std::string& rows) {
    // "AbC" gives "ab" for p = 1, "bc" for 2 and "c" with char(31) for 3; p stops at the length of
    // the name, so the marker never begins a pair. An empty or NULL name gives no rows. DISTINCT
    // keeps the repeated "aa" of "aaaa" once. The condition is appended with AND, so `rows` must
    // already have a WHERE, if only WHERE 1.
    return "SELECT DISTINCT substr(lower(" + column + ") || char(31), p, 2), " + key + " FROM " + rows +
           " AND p <= length(" + column + ")";
}

}  // namespace

// Looks at the two pair tables alone, not at gram_position or the triggers. add_word_index() does
// nothing once both exist, so it should run in a transaction that leaves either the whole index or
// none of it.
bool holds_word_index(sqlite3* db) {
    return has_table(db, "song_gram") && has_table(db, "singer_gram");
}

bool add_word_index(sqlite3* db) {
    if (holds_word_index(db)) return false;
    // Fills the index from the songs already present; it is used near the end of the text. Songs
    // without a number are left out, as gram_num cannot be NULL.
    const std::string song_rows =
        grams("song_name", "song_num", "song, gram_position WHERE song_num IS NOT NULL");
    // gram_position holds the numbers 1 to kIndexedChars, one for each place a pair may begin;
    // with a limit of 3 the recursion would give 1, 2, 3 and stop. Characters beyond the limit
    // begin no pair. Both pair tables are dropped first because one may be there without the
    // other.
    std::string sql =
        "CREATE TABLE IF NOT EXISTS gram_position (p INTEGER PRIMARY KEY);"
        "DELETE FROM gram_position;"
        "WITH RECURSIVE n(p) AS (SELECT 1 UNION ALL SELECT p + 1 FROM n WHERE p < " +
        std::to_string(kIndexedChars) +
        ") INSERT INTO gram_position SELECT p FROM n;"
        "DROP TABLE IF EXISTS song_gram; DROP TABLE IF EXISTS singer_gram;"
        "CREATE TABLE song_gram (gram TEXT NOT NULL, gram_num TEXT NOT NULL, PRIMARY KEY (gram, gram_num))"
        " WITHOUT ROWID;"
        "CREATE INDEX song_gram_by_num ON song_gram (gram_num);"
        "CREATE TABLE singer_gram (gram TEXT NOT NULL, gram_code INTEGER NOT NULL,"
        " PRIMARY KEY (gram, gram_code)) WITHOUT ROWID;"
        "CREATE INDEX singer_gram_by_code ON singer_gram (gram_code);";
    // A song's pairs are its number's: songs sharing a number (an old catalog may hold such) share them,
    // so a change to one gives the number the pairs of every song that still holds it.
    const std::string song_refill = [](const std::string& nums) {
        // When song 100 becomes 200, the pairs of both numbers are deleted and read again from the
        // table as it is after the change: 200 gets the title's pairs, and 100 gets some back only
        // if another song still holds it. A NULL number matches nothing in IN, so the update
        // trigger needs no WHEN.
        return "DELETE FROM song_gram WHERE gram_num IN (" + nums +
               "); INSERT OR IGNORE INTO song_gram (gram, gram_num) " +
               grams("song_name", "song_num", "song, gram_position WHERE song_num IN (" + nums + ")") + ";";
    }("OLD.song_num, NEW.song_num");
    // Dropping a pair table does not remove triggers that belong to song or singer, so these are
    // dropped by name before they are made. The insert trigger only adds, since another song may
    // share the number; the delete trigger clears the number and refills it from the songs left.
    // The singer triggers refill from the NEW row alone, which relies on a code belonging to one
    // singer. The fills at the end write to the pair tables only and so set off none of these
    // triggers.
    sql +=
        "DROP TRIGGER IF EXISTS song_gram_insert; DROP TRIGGER IF EXISTS song_gram_delete;"
        "DROP TRIGGER IF EXISTS song_gram_update; DROP TRIGGER IF EXISTS singer_gram_insert;"
        "DROP TRIGGER IF EXISTS singer_gram_delete; DROP TRIGGER IF EXISTS singer_gram_update;"
        "CREATE TRIGGER song_gram_insert AFTER INSERT ON song WHEN NEW.song_num IS NOT NULL BEGIN "
        "INSERT OR IGNORE INTO song_gram (gram, gram_num) " +
        grams("NEW.song_name", "NEW.song_num", "gram_position WHERE 1") +
        "; END;"
        "CREATE TRIGGER song_gram_delete AFTER DELETE ON song WHEN OLD.song_num IS NOT NULL BEGIN "
        "DELETE FROM song_gram WHERE gram_num = OLD.song_num; INSERT OR IGNORE INTO song_gram (gram, "
        "gram_num) " +
        grams("song_name", "song_num", "song, gram_position WHERE song_num = OLD.song_num") +
        "; END;"
        "CREATE TRIGGER song_gram_update AFTER UPDATE OF song_name, song_num ON song BEGIN " +
        song_refill +
        " END;"
        "CREATE TRIGGER singer_gram_insert AFTER INSERT ON singer BEGIN "
        "INSERT OR IGNORE INTO singer_gram (gram, gram_code) " +
        grams("NEW.singer_name", "NEW.singer_code", "gram_position WHERE 1") +
        "; END;"
        "CREATE TRIGGER singer_gram_delete AFTER DELETE ON singer BEGIN "
        "DELETE FROM singer_gram WHERE gram_code = OLD.singer_code; END;"
        "CREATE TRIGGER singer_gram_update AFTER UPDATE OF singer_name, singer_code ON singer BEGIN "
        "DELETE FROM singer_gram WHERE gram_code IN (OLD.singer_code, NEW.singer_code);"
        "INSERT OR IGNORE INTO singer_gram (gram, gram_code) " +
        grams("NEW.singer_name", "NEW.singer_code", "gram_position WHERE 1") +
        "; END;"
        "INSERT OR IGNORE INTO song_gram (gram, gram_num) " +
        song_rows +
        ";"
        "INSERT OR IGNORE INTO singer_gram (gram, gram_code) " +
        grams("singer_name", "singer_code", "singer, gram_position WHERE singer_code IS NOT NULL") + ";";
    exec(db, sql);
    return true;
}

// A title's characters and pairs of neighbouring characters, ASCII letters folded as the catalog's LIKE
// folds them (GIN keeps each of a row's entries once); and their GIN index, compared bytewise (the
// index and the statements that read it name the "C" collation). Without fastupdate a song's entries go
// into the index as the song is written, so no registration pays for flushing a list of pending ones.
const char kTitleGramsSql[] = R"SQL(
CREATE OR REPLACE FUNCTION title_grams(name TEXT) RETURNS TEXT[] LANGUAGE sql IMMUTABLE PARALLEL SAFE AS $$
    SELECT string_to_array(f, NULL) || ARRAY(SELECT substr(f, p, 2) FROM generate_series(1, char_length(f) - 1) AS p)
    FROM (SELECT translate(name, 'ABCDEFGHIJKLMNOPQRSTUVWXYZ', 'abcdefghijklmnopqrstuvwxyz') COLLATE "C" AS f)
         AS folded
$$;
CREATE INDEX IF NOT EXISTS song_name_grams ON song USING gin ((title_grams(song_name) COLLATE "C")) WITH (fastupdate = off);
)SQL";

// The text brings its own BEGIN and COMMIT, so it is run outside a transaction, on a database
// without the pair tables: their CREATEs have no IF NOT EXISTS. word_pairs() makes the same kind
// of pairs as grams(), "Go" giving "go" and "o" with chr(31), but over the full length of a name.
// An update runs both halves of a trigger function: the old number's pairs go, then the new
// number's are replaced. The functions return NULL because the result of an AFTER row trigger is
// ignored.
const char* postgres_word_index_sql() {
    // Being static, the string is built at the first call and outlives the return, which keeps the
    // returned pointer valid for later use.
    static const std::string sql = R"SQL(
BEGIN;
CREATE TABLE song_gram (gram TEXT COLLATE "C" NOT NULL, gram_num TEXT COLLATE "C" NOT NULL,
                        PRIMARY KEY (gram, gram_num));
CREATE INDEX song_gram_by_num ON song_gram (gram_num);
CREATE TABLE singer_gram (gram TEXT COLLATE "C" NOT NULL, gram_code INTEGER NOT NULL,
                          PRIMARY KEY (gram, gram_code));
CREATE INDEX singer_gram_by_code ON singer_gram (gram_code);
CREATE FUNCTION word_pairs(name TEXT) RETURNS SETOF TEXT LANGUAGE sql IMMUTABLE AS $$
    SELECT DISTINCT substr(translate(name, 'ABCDEFGHIJKLMNOPQRSTUVWXYZ', 'abcdefghijklmnopqrstuvwxyz')
                           || chr(31), p, 2) COLLATE "C"
    FROM generate_series(1, char_length(name)) AS p
$$;
CREATE FUNCTION song_gram_follows() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
    IF TG_OP <> 'INSERT' THEN
        DELETE FROM song_gram WHERE gram_num = OLD.song_num;
    END IF;
    IF TG_OP <> 'DELETE' AND NEW.song_num IS NOT NULL THEN
        DELETE FROM song_gram WHERE gram_num = NEW.song_num;
        INSERT INTO song_gram SELECT g, NEW.song_num FROM word_pairs(NEW.song_name) AS g ON CONFLICT DO NOTHING;
    END IF;
    RETURN NULL;
END $$;
CREATE TRIGGER song_gram_follows AFTER INSERT OR DELETE OR UPDATE OF song_name, song_num ON song
    FOR EACH ROW EXECUTE FUNCTION song_gram_follows();
CREATE FUNCTION singer_gram_follows() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
    IF TG_OP <> 'INSERT' THEN
        DELETE FROM singer_gram WHERE gram_code = OLD.singer_code;
    END IF;
    IF TG_OP <> 'DELETE' AND NEW.singer_code IS NOT NULL THEN
        DELETE FROM singer_gram WHERE gram_code = NEW.singer_code;
        INSERT INTO singer_gram SELECT g, NEW.singer_code FROM word_pairs(NEW.singer_name) AS g
            ON CONFLICT DO NOTHING;
    END IF;
    RETURN NULL;
END $$;
CREATE TRIGGER singer_gram_follows AFTER INSERT OR DELETE OR UPDATE OF singer_name, singer_code ON singer
    FOR EACH ROW EXECUTE FUNCTION singer_gram_follows();
INSERT INTO song_gram SELECT DISTINCT g, song_num FROM song, word_pairs(song_name) AS g
    WHERE song_num IS NOT NULL ON CONFLICT DO NOTHING;
INSERT INTO singer_gram SELECT DISTINCT g, singer_code FROM singer, word_pairs(singer_name) AS g
    ON CONFLICT DO NOTHING;
)SQL" + std::string(kTitleGramsSql) +
                                   "COMMIT;";
    return sql.c_str();
}

// Adds the title index alone, and can be run again, as it replaces the function and skips an index
// that exists. title_grams() turns "Abc" into a, b, c, ab and bc; a title of one character gives
// just that character, with no end marker as in the pair tables.
const char* postgres_title_grams_sql() {
    static const std::string sql = "BEGIN;" + std::string(kTitleGramsSql) + "COMMIT;";
    return sql.c_str();
}

}  // namespace core::engine
