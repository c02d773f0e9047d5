// The phone page's catalog search: songs by words of their title, by singer or by the start of their
// song number, a page of results at a time.
//
// What the guest typed goes into the statement as bound values only, and is matched literally (LIKE ...
// ESCAPE, so "%" and "_" are ordinary characters). Results carry the song's number, title and singer, never
// its media file. Runs on the user-interface thread and throws CatalogError as the catalog store does.
#pragma once

#include <QString>
#include <QVector>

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

// A statement and the values of its "?" placeholders, as open_recordset() takes them.
struct SearchStatement {
    QString sql;
    core::SqlValues values;
};

// The statement that answers a search from result `offset` on: one row more than a page, so the page
// knows whether more follow. Its sql is empty when the text holds nothing to look for. What the guest
// typed is only ever one of its values.
//   Title:  every word (blank-separated) occurs in the title; ordered by title.
//   Singer: every word occurs in the singer's name; ordered by singer, title length, title.
//   Number: the number starts with the text (blanks dropped); ordered by number.
// With `word_index` the title and singer words are looked up in the catalog's word index
// (core/word_index.h) first, in the form the engine reads the index by (`on_server`: PostgreSQL); the
// rows answered are the same.
SearchStatement search_sql(SearchBy by, const QString& text, int offset, bool word_index = false,
                           bool on_server = false);

// Whether a search reads the word index of the catalog at `location`: when it has one and the words
// are not common ones (for those a page of matches comes sooner from the titles read in order).
bool reads_word_index(SearchBy by, const QString& text, const QString& location);

// Runs search_sql on m1().db_path, with the word index where reads_word_index() says so.
SearchPage search_songs(SearchBy by, const QString& text, int offset);

}  // namespace web
