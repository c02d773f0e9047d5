// The schema of the catalog's word index, on either engine (what the index holds: core/word_index.h).
// The engines add it to a catalog that has none when they open it.
#pragma once

struct sqlite3;

namespace core::engine {

// Titles and names are indexed up to this many characters on SQLite.
inline constexpr int kIndexedChars = 2000;

// Whether the catalog open on `db` holds the index (read without writing anything).
bool holds_word_index(sqlite3* db);

// Adds the index, its triggers and its rows to the catalog open on `db` when it has none; runs in the
// caller's transaction and throws CatalogError when the engine refuses. Answers whether it added it.
bool add_word_index(sqlite3* db);

// The statements that add the index, its trigger functions and its rows to a PostgreSQL catalog, in
// one transaction of their own; they fail when the catalog has it already.
const char* postgres_word_index_sql();

// The statements that add the titles' gram index and its function to a PostgreSQL catalog that has
// the word index without it (a catalog made before it), in one transaction of their own.
const char* postgres_title_grams_sql();

}  // namespace core::engine
