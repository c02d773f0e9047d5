// The phone page's catalog search: songs by words of their title, by singer or by the start of their
// song number, a page of results at a time.
//
// What the guest typed goes into the statement as bound values only, and is matched literally (LIKE ...
// ESCAPE, so "%" and "_" are ordinary characters). Results carry the song's number, title and singer, never
// its media file. Runs on the user-interface thread and throws CatalogError as the catalog store does.
#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>
#include <optional>

#include "core/database.h"

namespace web {

enum class SearchBy { Title, Singer, Number };

inline constexpr int kSearchPageSize = 50;

struct FoundSong {
    QString number;  // song_num
    QString title;   // song_name
    QString singer;  // the singer's name, or "找不到" when the singer row is missing
};

struct SearchPage {
    QVector<FoundSong> songs;  // at most kSearchPageSize
    bool more = false;         // songs after these match as well
};

// A search's statement, written out for both engines, as open_recordset() takes it.
using SearchStatement = core::Statement;

// The keys a title or singer search is narrowed to by the catalog's word index (core/word_index.h):
// the song numbers (Title) or singer codes (Singer) holding the pairs the words are looked up by, read
// from the index word by word, the rarest first, and intersected here until they are few. A key left
// out holds no match; a key kept may hold none (the words' LIKE conditions still decide), and songs
// without a number are no key but always candidates. They are held as the JSON array the statement
// reads them by (texts for song numbers, numbers for singer codes, as the engine writes them), each
// once, in the byte order of those forms.
struct IndexKeys {
    QByteArray json;  // e.g. ["104008","104013"]
    qsizetype count = 0;
};

// When a search reads the index, and how far it intersects the words' keys.
struct IndexLimits {
    // Once the keys are this few, the remaining words are left to their LIKE conditions: checking them
    // on the few rows costs less than reading more words' keys.
    int few_keys = 2000;
    // A title search reads the titles in their order instead once the keys are more than this many
    // times the square root of (offset + page + 1) x the songs of the catalog: the walk then meets a
    // page of matches sooner than the keys' rows are read and sorted. 0: always the index. (A singer
    // search walks above 4,000 singers.)
    double walk_factor = 1.0;
    // A title search of several words on a catalog server with the titles' gram index is one statement
    // that reads that index (and walks the titles past the same bound); false: the word index's keys.
    bool title_grams = true;
};

// The keys of the search (Title or Singer) from result `offset` on, or nothing when it is better
// answered without the index (no index, no words, a number search, or words so common that the titles
// read in order fill a page sooner). Reads the index of the catalog at `location`.
std::optional<IndexKeys> index_keys(SearchBy by, const QString& text, int offset, const QString& location,
                                    const IndexLimits& limits = {});

// The statement that answers a search from result `offset` on: one row more than a page, so the page
// knows whether more follow. Its text is empty when the text holds nothing to look for. What the guest
// typed is only ever one of its values.
//   Title:  every word (blank-separated) occurs in the title; ordered by title.
//   Singer: every word occurs in the singer's name; ordered by singer, title length, title.
//   Number: the number starts with the text (blanks dropped); ordered by number.
// With `keys` (from index_keys) the rows are looked up by them first, in the form the engine reads a
// list of keys by (`on_server`: PostgreSQL); the rows answered are the same. `common_words` (a title
// search that index_keys() answered with no keys for, on a catalog with the index) reads the titles in
// their order on the server, however rare the server guesses the words to be; the rows are the same.
SearchStatement search_sql(SearchBy by, const QString& text, int offset, const IndexKeys* keys = nullptr,
                           bool on_server = false, bool common_words = false);

// The statement a search from result `offset` on runs on the catalog at `location`: for several title
// words on a server with the titles' gram index, one statement reading it; otherwise search_sql with
// the keys index_keys() gives. Every way answers the rows search_sql alone answers.
SearchStatement search_statement(SearchBy by, const QString& text, int offset, const QString& location,
                                 const IndexLimits& limits = {});

// Runs search_statement on m1().db_path.
SearchPage search_songs(SearchBy by, const QString& text, int offset);

}  // namespace web
