#include "web/song_search.h"

#include <QStringList>
#include <algorithm>

#include "core/database.h"
#include "core/module1.h"
#include "core/word_index.h"

namespace web {

namespace {

// A guest's text is at most this many words; anything after the last one is kept together as one more
// word, so a long text narrows the search as written without a statement of hundreds of conditions.
constexpr int kMaxWords = 8;

// The words of what the guest typed: any blank (the full-width one too) separates them, and control
// characters, which no title holds, count as blanks.
QStringList words_of(const QString& text) {
    QString clean = text;
    for (QChar& c : clean) {
        if (c.isSpace() || c.category() == QChar::Other_Control) c = u' ';
    }
    QStringList words = clean.split(u' ', Qt::SkipEmptyParts);
    if (words.size() > kMaxWords) {
        const QString rest = words.mid(kMaxWords - 1).join(u' ');
        words = words.mid(0, kMaxWords - 1);
        words << rest;
    }
    return words;
}

// A LIKE condition that matches `text` literally: its pattern goes into `values`.
QString like(const QString& before, const QString& text, const QString& after, core::SqlValues& values) {
    values << before + core::like_literal(text, u'\\') + after;
    return QStringLiteral(" LIKE ? ESCAPE '\\'");
}

const QString kSelect = QStringLiteral(
    "SELECT song.song_num AS song_num, song.song_name AS song_name, "
    "CASE WHEN singer.singer_code IS NULL THEN '找不到' ELSE singer.singer_name END AS singer_name "
    "FROM song LEFT JOIN singer ON singer.singer_code = song.song_singer_code WHERE ");

// The keys (song numbers or singer codes) whose title or name holds the pairs every word is looked up
// by: one query of the word index, the words' rows intersected there. The words' own LIKE still decide.
QString candidates(SearchBy by, const QStringList& words, core::SqlValues& values) {
    const QString head = by == SearchBy::Title ? QStringLiteral("SELECT gram_num FROM song_gram WHERE ")
                                               : QStringLiteral("SELECT gram_code FROM singer_gram WHERE ");
    QStringList parts;
    for (const QString& word : words) {
        const core::GramRange range = core::gram_range(word);
        values << range.from;
        if (range.to.isEmpty()) {
            parts << head + QStringLiteral("gram = ?");
        } else {
            parts << head + QStringLiteral("gram >= ? AND gram < ?");
            values << range.to;
        }
    }
    return parts.join(QStringLiteral(" INTERSECT "));
}

// Above this many candidates the words are common: a page of matches comes sooner from the titles read
// in their order (each match near the last) than from sorting every candidate.
constexpr int kCommonCandidates = 4000;

// A song number's start as a range of numbers, when LIKE's folding of letters cannot matter (digits
// only): the index of numbers answers it, the LIKE still decides.
bool digits_only(const QString& text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

}  // namespace

SearchStatement search_sql(SearchBy by, const QString& text, int offset, bool word_index, bool on_server) {
    SearchStatement statement;
    QStringList conditions;
    QString order;
    switch (by) {
        case SearchBy::Title:
            // Songs without a number are not in the index: they are always candidates.
            // PostgreSQL reads the index for "= ANY(ARRAY(...)) OR ... IS NULL" (an IN list under an OR
            // would be checked row by row).
            if (word_index && !words_of(text).isEmpty())
                conditions << (on_server ? QStringLiteral("(song.song_num = ANY(ARRAY(")
                                         : QStringLiteral("(song.song_num IN (")) +
                                  candidates(by, words_of(text), statement.values) +
                                  (on_server ? QStringLiteral("))") : QStringLiteral(")")) +
                                  QStringLiteral(" OR song.song_num IS NULL)");
            for (const QString& word : words_of(text)) {
                conditions << QStringLiteral("song.song_name") +
                                  like(QStringLiteral("%"), word, QStringLiteral("%"), statement.values);
            }
            order = QStringLiteral("song.song_name, song.song_num");
            break;
        case SearchBy::Singer:
            if (word_index && !words_of(text).isEmpty())
                conditions << QStringLiteral("song.song_singer_code IN (") +
                                  candidates(by, words_of(text), statement.values) + u')';
            for (const QString& word : words_of(text)) {
                conditions << QStringLiteral("singer.singer_name") +
                                  like(QStringLiteral("%"), word, QStringLiteral("%"), statement.values);
            }
            order = QStringLiteral("singer.singer_name, song.song_text_count, song.song_name, song.song_num");
            break;
        case SearchBy::Number: {
            const QString number = words_of(text).join(QString());
            if (number.isEmpty()) break;
            if (digits_only(number)) {
                QString past = number;
                past.back() = QChar(past.back().unicode() + 1);
                conditions << QStringLiteral("song.song_num >= ? AND song.song_num < ?");
                statement.values << number << past;
            }
            conditions << QStringLiteral("song.song_num") + like({}, number, QStringLiteral("%"), statement.values);
            order = QStringLiteral("song.song_num");
            break;
        }
    }
    if (conditions.isEmpty()) return {};
    statement.sql = kSelect + conditions.join(QStringLiteral(" AND ")) + QStringLiteral(" ORDER BY ") +
                    order + QStringLiteral(" LIMIT ? OFFSET ?");
    statement.values << qlonglong{kSearchPageSize + 1} << qlonglong{std::max(offset, 0)};
    return statement;
}

bool reads_word_index(SearchBy by, const QString& text, const QString& location) {
    const QStringList words = words_of(text);
    if (by == SearchBy::Number || words.isEmpty() || !core::has_word_index(location)) return false;
    core::SqlValues values;
    const QString sql = QStringLiteral("SELECT COUNT(*) AS n FROM (") + candidates(by, words, values) +
                        QStringLiteral(" LIMIT ") + QString::number(kCommonCandidates) + QStringLiteral(") AS found");
    return core::open_recordset(sql, location, values)->Fields(QStringLiteral("n")).Value().toInt() <
           kCommonCandidates;
}

SearchPage search_songs(SearchBy by, const QString& text, int offset) {
    SearchPage page;
    const QString& location = core::m1().db_path;
    const SearchStatement statement =
        search_sql(by, text, offset, reads_word_index(by, text, location), core::is_catalog_server(location));
    if (statement.sql.isEmpty()) return page;
    core::RecordsetPtr set = core::open_recordset(statement.sql, location, statement.values);
    const int number = set->column_index(QStringLiteral("song_num"));
    const int title = set->column_index(QStringLiteral("song_name"));
    const int singer = set->column_index(QStringLiteral("singer_name"));
    for (; !set->Eof(); set->MoveNext()) {
        if (page.songs.size() == kSearchPageSize) {
            page.more = true;
            break;
        }
        page.songs.push_back(
            {set->value(number).toString(), set->value(title).toString(), set->value(singer).toString()});
    }
    set->Close();
    return page;
}

}  // namespace web
