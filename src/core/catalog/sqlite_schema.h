// The schema of an SQLite catalog file, in one place: the two tables, the sort keys of titles and
// names (core/collation.h) with the triggers that mark a changed one, the indexes the lists read in
// order, the unique song numbers and singer names, and the word index (core/catalog/word_index_schema.h).
#pragma once

#include <QString>

struct sqlite3;

namespace core::engine {

// Makes a new catalog file at `path` with its tables, keys and indexes (the word index is added by the
// first connection to it). Throws CatalogError when the file exists already or cannot be made.
void create_catalog_file(const QString& path);

// Brings a catalog file to the station's schema: the sort-key columns and their indexes, the triggers
// that mark a changed title or name for a new key, the unique song numbers and singer names (where the
// catalog's rows allow them), and keys made under the collation in use. Runs in the caller's
// transaction; throws CatalogError as the engine refuses.
void upgrade_schema(sqlite3* db);

// True when the file's sort keys were made under the collation in use (they may still be missing for
// rows another program wrote).
bool has_current_sort_keys(sqlite3* db);

}  // namespace core::engine
