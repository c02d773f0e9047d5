#include "web/song_search.h"

#include <QStringList>

#include "core/database.h"
#include "core/module1.h"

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

}  // namespace

SearchStatement search_sql(SearchBy by, const QString& text, int offset) {
    SearchStatement statement;
    QStringList conditions;
    QString order;
    switch (by) {
        case SearchBy::Title:
            for (const QString& word : words_of(text))
                conditions << QStringLiteral("song.song_name") +
                                  like(QStringLiteral("%"), word, QStringLiteral("%"), statement.values);
            order = QStringLiteral("song.song_name, song.song_num");
            break;
        case SearchBy::Singer:
            for (const QString& word : words_of(text))
                conditions << QStringLiteral("singer.singer_name") +
                                  like(QStringLiteral("%"), word, QStringLiteral("%"), statement.values);
            order = QStringLiteral("singer.singer_name, song.song_text_count, song.song_name, song.song_num");
            break;
        case SearchBy::Number: {
            const QString number = words_of(text).join(QString());
            if (!number.isEmpty())
                conditions << QStringLiteral("song.song_num") +
                                  like({}, number, QStringLiteral("%"), statement.values);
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

SearchPage search_songs(SearchBy by, const QString& text, int offset) {
    SearchPage page;
    const SearchStatement statement = search_sql(by, text, offset);
    if (statement.sql.isEmpty()) return page;
    core::RecordsetPtr set = core::open_recordset(statement.sql, core::m1().db_path, statement.values);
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
