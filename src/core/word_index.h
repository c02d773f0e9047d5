// The word index of an SQLite catalog: every pair of neighbouring characters of each title and singer
// name (the last character paired with a closing mark), kept by triggers with the song and singer rows,
// so that a search for a word of any length reads the few songs holding its first pair (or, for one
// character, a pair starting with it) instead of every title. Letters are kept in lower case as the
// catalog's LIKE compares them (ASCII letters only). The index only narrows the rows: a search still
// applies its LIKE conditions to them, so it answers exactly what the conditions alone answer.
//
//   song_gram   (gram, gram_num)   a pair and the number of a song whose title holds it
//   singer_gram (gram, gram_code)  a pair and the code of a singer whose name holds it
//
// On SQLite titles and names are indexed up to engine::kIndexedChars characters (the schema:
// core/catalog/word_index_schema.h); a song without a number is
// not indexed (a search takes such songs as candidates always). A PostgreSQL catalog holds the same
// tables, kept by trigger functions; a role that may not create them leaves its catalog without the
// index, and its searches read every title as before.
//
// A PostgreSQL catalog also holds a GIN index of its titles' characters and pairs of neighbouring
// characters, `song_name_grams` on title_grams(song_name) (folded as above): a search of several words
// asks it for the titles holding all their characters or pairs at once, and the server intersects its
// lists of rows itself instead of reading each word's keys. It follows the song rows as any index does.
#pragma once

#include <QString>
#include <QStringList>

namespace core {

// What a title or name word is looked up by: `from` <= gram < `to` (one character: every pair starting
// with it), or gram = `from` with `to` empty. Both are folded as the index folds them.
struct GramRange {
    QString from;
    QString to;
};
GramRange gram_range(const QString& word);

// True when the catalog at `location` holds the word index.
bool has_word_index(const QString& location);

// True when the catalog at `location` is on a server and holds the titles' gram index.
bool has_title_grams(const QString& location);

// What title_grams() holds of a title word: the word itself when it is one character, else every pair of
// neighbouring characters in it, folded as the index folds them. A title holding the word (as LIKE
// matches it on the server) holds all of them.
QStringList title_grams_of(const QString& word);

}  // namespace core
