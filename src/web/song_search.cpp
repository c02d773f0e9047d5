#include "web/song_search.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <list>
#include <string_view>
#include <vector>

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

// The words a search must find, each once: a word that another word holds finds nothing more (a title
// holding the longer holds it too), so "愛 愛" and "月 月光" ask what "愛" and "月光" ask.
QStringList needed_words(const QStringList& words) {
    QStringList needed;
    for (qsizetype i = 0; i < words.size(); ++i) {
        bool held = false;
        for (qsizetype j = 0; j < words.size() && !held; ++j) {
            // Of two equal words the first is kept.
            held = j != i && words[j].contains(words[i]) && (words[j] != words[i] || j < i);
        }
        if (!held) needed << words[i];
    }
    return needed;
}

// `column` LIKE a pattern that matches `text` literally between `before` and `after`.
core::Statement& like(core::Statement& statement, QStringView column, const QString& before,
                      const QString& text, const QString& after) {
    return statement.like(column, before + core::like_literal(text, u'\\') + after, u'\\');
}

// The columns a search answers, of songs read as `song` with their singers joined by kSingerJoin.
const QString kPageColumns = QStringLiteral(
    "song.song_num AS song_num, song.song_name AS song_name, "
    "CASE WHEN singer.singer_code IS NULL THEN '找不到' ELSE singer.singer_name END AS singer_name");
const QString kSingerJoin = QStringLiteral(" LEFT JOIN singer ON singer.singer_code = song.song_singer_code");

const QString kSelect = QStringLiteral("SELECT ") + kPageColumns + QStringLiteral(" FROM song") +
                        kSingerJoin + QStringLiteral(" WHERE ");

// The songs as `song`, read in the order of their titles' index (see kSelectInTitleOrder); `gate`, a
// WHERE clause on no column of theirs, decides once whether they are read at all.
QString songs_in_title_order(const QString& gate = {}) {
    return QStringLiteral("(SELECT song_num, song_name, song_singer_code FROM song") + gate +
           QStringLiteral(" ORDER BY song_name NULLS FIRST, song_num NULLS FIRST OFFSET 0) AS song");
}

// The index rows a word is looked up by (core/word_index.h), as a condition on `gram`.
core::Statement& gram_condition(core::Statement& statement, const QString& word) {
    const core::GramRange range = core::gram_range(word);
    if (range.to.isEmpty()) return statement.add(u"gram = ").value(range.from);
    return statement.compare_codes(u"gram", u">=", range.from)
        .add(u" AND ")
        .compare_codes(u"gram", u"<", range.to);
}

QString index_table(SearchBy by) {
    return by == SearchBy::Title ? QStringLiteral("song_gram") : QStringLiteral("singer_gram");
}

QString index_key(SearchBy by) {
    return by == SearchBy::Title ? QStringLiteral("gram_num") : QStringLiteral("gram_code");
}

// How many index rows `word` has, counted up to `cap`: a word's keys, or a few more (a character that
// starts several of a title's pairs counts once for each).
int index_rows(SearchBy by, const QString& word, const QString& location, int cap) {
    core::Statement statement(QStringLiteral("SELECT COUNT(*) AS n FROM (SELECT 1 FROM ") + index_table(by) +
                              QStringLiteral(" WHERE "));
    gram_condition(statement, word).add(u" LIMIT ").value(qlonglong{cap}).add(u") AS found");
    return core::open_recordset(statement, location)->Fields(QStringLiteral("n")).Value().toInt();
}

// The values of a JSON array the engine wrote (texts or numbers), each as it wrote it: the engine writes
// the same value the same way each time, so the written forms are equal when the values are. A value
// cut short ends the list.
std::vector<std::string_view> json_items(const QByteArray& json) {
    std::vector<std::string_view> items;
    const char* p = json.constData();
    const char* const end = p + json.size();
    while (p < end && *p != '[') ++p;
    if (p < end) ++p;
    while (p < end) {
        while (p < end && (*p == ',' || *p == ' ' || *p == '\n' || *p == '\r' || *p == '\t')) ++p;
        if (p == end || *p == ']') break;
        const char* const start = p;
        if (*p == '"') {
            ++p;
            while (p < end && *p != '"') p += *p == '\\' ? 2 : 1;
            if (p >= end) break;
            ++p;
        } else {
            while (p < end && *p != ',' && *p != ']' && *p != ' ') ++p;
        }
        items.emplace_back(start, static_cast<size_t>(p - start));
    }
    return items;
}

// The keys that hold every one of `words` (one word: that word's index rows), sorted, each once, in
// the JSON form the engine wrote them in; they point into `buffers`, which keeps what the engine
// answered. One JSON array is one value to hand over instead of a row for each key. Several words are
// intersected by the engine itself, which reads their index rows where they lie and hands over only the
// keys they share (the keys of two common words are some 270 KB each to transfer, the shared ones a few).
std::vector<std::string_view> shared_keys(SearchBy by, const std::vector<QString>& words,
                                          const QString& location, std::list<QByteArray>& buffers) {
    core::Statement statement(u"SELECT ");
    statement.add(u"json_group_array(k)", u"json_agg(k)").add(u" AS k FROM (");
    for (size_t w = 0; w < words.size(); ++w) {
        if (w > 0) statement.add(u" INTERSECT ");
        statement.add(QStringLiteral("SELECT ") + index_key(by) + QStringLiteral(" AS k FROM ") +
                      index_table(by) + QStringLiteral(" WHERE "));
        gram_condition(statement, words[w]);
    }
    core::RecordsetPtr set = core::open_recordset(statement.add(u") AS shared"), location);
    buffers.push_back(set->value(0).toString().toUtf8());  // no rows: json_agg's NULL, no items
    set->Close();
    std::vector<std::string_view> keys = json_items(buffers.back());
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    return keys;
}

// About how many songs the catalog at `location` holds, read at most once a minute: what the walk
// through the titles in order is weighed against (it only chooses the way, never the answer).
double songs_in(const QString& location) {
    struct Known {
        double songs = 0;
        QElapsedTimer age;
    };
    static QHash<QString, Known> known;
    Known& entry = known[location];
    if (entry.age.isValid() && entry.age.elapsed() < 60'000) return entry.songs;
    const auto number = [&location](const QString& sql) {
        return core::open_recordset(core::Statement(sql), location)
            ->Fields(QStringLiteral("n"))
            .Value()
            .toDouble();
    };
    if (core::is_catalog_server(location)) {
        // The server's own estimate, kept by its statistics; counted while it has none.
        entry.songs = number(QStringLiteral(
            "SELECT CAST(reltuples AS BIGINT) AS n FROM pg_class WHERE oid = to_regclass('song')"));
        if (entry.songs <= 0) entry.songs = number(QStringLiteral("SELECT COUNT(*) AS n FROM song"));
    } else {
        entry.songs = number(QStringLiteral("SELECT MAX(rowid) AS n FROM song"));  // rows are numbered from 1
    }
    entry.age.start();
    return entry.songs;
}

// Above this many singers the words are common: a page of matches comes sooner from the singers read in
// their order than from sorting the songs of every one.
constexpr int kCommonSingers = 4000;

// A song number's start as a range of numbers, when LIKE's folding of letters cannot matter (digits
// only): the index of numbers answers it, the LIKE still decides.
bool digits_only(const QString& text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

}  // namespace

// The same columns, the songs read in the order of their titles' index: PostgreSQL's planner, guessing
// from its statistics how many titles hold a word, takes a common word for a rare one and reads and
// sorts every song (over 100 ms at a million songs) where reading the index in order meets a page of
// matches within a few thousand rows. The subquery's OFFSET 0 keeps the words' conditions outside it,
// so the index is read in order, and the outer order is the one the subquery hands out; the subquery
// puts empty values first itself, as the titles' index holds them. (A statement for the server only.)
const QString kSelectInTitleOrder = QStringLiteral("SELECT ") + kPageColumns + QStringLiteral(" FROM ") +
                                    songs_in_title_order() + kSingerJoin + QStringLiteral(" WHERE ");

SearchStatement search_sql(SearchBy by, const QString& text, int offset, const IndexKeys* keys,
                           bool on_server, bool common_words) {
    if (by == SearchBy::Number || words_of(text).isEmpty()) keys = nullptr;
    if (words_of(text).isEmpty()) return {};
    const bool in_title_order = by == SearchBy::Title && !keys && on_server && common_words;
    SearchStatement statement(in_title_order ? kSelectInTitleOrder : kSelect);
    bool first = true;
    // The statement, ready for its next condition.
    const auto next_condition = [&]() -> SearchStatement& {
        if (!first) statement.add(u" AND ");
        first = false;
        return statement;
    };
    switch (by) {
        case SearchBy::Title:
            // Songs without a number are not in the index: they are always candidates. PostgreSQL reads
            // the index of numbers for "= ANY(ARRAY(...)) OR ... IS NULL" (an IN list under an OR would
            // be checked row by row).
            if (keys) {
                next_condition()
                    .add(on_server ? u"(song.song_num = ANY(ARRAY(SELECT json_array_elements_text(CAST("
                                   : u"(song.song_num IN (SELECT value FROM json_each(")
                    .value(QString::fromUtf8(keys->json))
                    .add(on_server ? u" AS json)))) OR song.song_num IS NULL)"
                                   : u")) OR song.song_num IS NULL)");
            }
            for (const QString& word : words_of(text)) {
                like(next_condition(), u"song.song_name", QStringLiteral("%"), word, QStringLiteral("%"));
            }
            statement.add(u" ORDER BY ").name_order(u"song.song_name").add(u", ").order(u"song.song_num");
            break;
        case SearchBy::Singer:
            if (keys) {
                next_condition()
                    .add(on_server ? u"song.song_singer_code = ANY(ARRAY(SELECT CAST("
                                     u"json_array_elements_text(CAST("
                                   : u"song.song_singer_code IN (SELECT value FROM json_each(")
                    .value(QString::fromUtf8(keys->json))
                    .add(on_server ? u" AS json)) AS INTEGER)))" : u"))");
            }
            for (const QString& word : words_of(text)) {
                like(next_condition(), u"singer.singer_name", QStringLiteral("%"), word, QStringLiteral("%"));
            }
            statement.add(u" ORDER BY ").name_order(u"singer.singer_name").add(u", ");
            statement.order(u"song.song_text_count").add(u", ").name_order(u"song.song_name").add(u", ");
            statement.order(u"song.song_num");
            break;
        case SearchBy::Number: {
            const QString number = words_of(text).join(QString());
            if (digits_only(number)) {
                QString past = number;
                past.back() = QChar(past.back().unicode() + 1);
                next_condition().compare_codes(u"song.song_num", u">=", number);
                next_condition().compare_codes(u"song.song_num", u"<", past);
            }
            like(next_condition(), u"song.song_num", {}, number, QStringLiteral("%"));
            // Every song found has a number: NULLS LAST changes no order, and lets PostgreSQL read the
            // index of numbers in its order rather than sort every number of the range.
            statement.add(u" ORDER BY song.song_num NULLS LAST");
            break;
        }
    }
    return statement.add(u" LIMIT ")
        .value(qlonglong{kSearchPageSize + 1})
        .add(u" OFFSET ")
        .value(qlonglong{std::max(offset, 0)});
}

namespace {

// Past this many matching songs (Title) or singers (Singer) the titles or singers read in their order
// meet the page sooner than the matches read and sorted.
double walk_bound(SearchBy by, int offset, const QString& location, const IndexLimits& limits) {
    if (by == SearchBy::Singer) return kCommonSingers;
    if (limits.walk_factor <= 0) return std::numeric_limits<double>::infinity();
    return limits.walk_factor * std::sqrt((std::max(offset, 0) + kSearchPageSize + 1.0) * songs_in(location));
}

// A title search of several words on a server with the titles' gram index (core/word_index.h): one
// statement. The index hands over the titles holding every word's characters or pairs (its lists
// intersected by the server); the LIKE conditions keep those holding the words; the page is sorted
// from them, its singers read for the page alone. Should more than `walk_above` titles match, reading
// them all costs more than walking the titles in order until a page is found, and the statement walks
// instead (the same rows: both are the words' conditions in title order).
SearchStatement title_grams_sql(const QStringList& words, int offset, double walk_above) {
    QJsonArray grams;
    for (const QString& word : words) {
        for (const QString& gram : core::title_grams_of(word)) {
            if (!grams.contains(gram)) grams.append(gram);
        }
    }
    SearchStatement statement;
    const auto likes = [&](QStringView column) {
        for (qsizetype w = 0; w < words.size(); ++w) {
            if (w > 0) statement.add(u" AND ");
            like(statement, column, QStringLiteral("%"), words[w], QStringLiteral("%"));
        }
    };
    const qlonglong bound = static_cast<qlonglong>(std::min(walk_above, 1e9));
    const qlonglong page_rows = kSearchPageSize + 1;
    const qlonglong skip = std::max(offset, 0);
    // The matches, read by the index and checked by the words' conditions, no more than one past the bound.
    statement.add(
        u"WITH found AS MATERIALIZED (SELECT song_num, song_name, song_singer_code FROM song "
        u"WHERE (title_grams(song_name) COLLATE \"C\") @> ARRAY(SELECT json_array_elements_text(CAST(");
    statement.value(QString::fromUtf8(QJsonDocument(grams).toJson(QJsonDocument::Compact)))
        .add(u" AS json))) AND ");
    likes(u"song_name");
    statement.add(u" LIMIT ").value(bound + 1);
    statement.add(u"), overflow AS (SELECT EXISTS (SELECT 1 FROM found OFFSET ")
        .value(bound)
        .add(u") AS yes) ");
    // Within the bound, the page sorted from the matches; past it, the titles walked in order.
    statement.add(QStringLiteral("SELECT song_num, song_name, singer_name FROM ((SELECT ") + kPageColumns +
                  QStringLiteral(" FROM (SELECT song_num, song_name, song_singer_code FROM found WHERE NOT "
                                 "(SELECT yes FROM overflow) ORDER BY song_name NULLS FIRST, song_num NULLS "
                                 "FIRST LIMIT "));
    statement.value(page_rows).add(u" OFFSET ").value(skip).add(u") AS song");
    statement.add(kSingerJoin + QStringLiteral(") UNION ALL (SELECT ") + kPageColumns +
                  QStringLiteral(" FROM ") +
                  songs_in_title_order(QStringLiteral(" WHERE (SELECT yes FROM overflow)")) + kSingerJoin +
                  QStringLiteral(" WHERE "));
    likes(u"song.song_name");
    statement.add(u" ORDER BY song.song_name NULLS FIRST, song.song_num NULLS FIRST LIMIT ").value(page_rows);
    statement.add(u" OFFSET ").value(skip).add(u")) AS page ORDER BY ");
    return statement.name_order(u"song_name").add(u", ").order(u"song_num");
}

}  // namespace

std::optional<IndexKeys> index_keys(SearchBy by, const QString& text, int offset, const QString& location,
                                    const IndexLimits& limits) {
    const QStringList words = needed_words(words_of(text));
    if (by == SearchBy::Number || words.isEmpty() || !core::has_word_index(location)) return std::nullopt;
    // Past this many keys the walk in order answers sooner.
    const double walk_above = walk_bound(by, offset, location, limits);
    // The words by their number of index rows, the rarest first; counted no further than the walk's
    // bound, past which a word is common whatever its count.
    const int counted_rows = static_cast<int>(std::min(walk_above, 1e9)) + 1;
    std::vector<std::pair<int, QString>> counted;
    for (const QString& word : words)
        counted.emplace_back(index_rows(by, word, location, counted_rows), word);
    std::stable_sort(counted.begin(), counted.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    if (words.size() == 1 && counted.front().first > walk_above) return std::nullopt;
    std::list<QByteArray> buffers;
    std::vector<std::string_view> keys;
    size_t w = 1;
    if (core::is_catalog_server(location) && counted.size() > 1 && counted.front().first > limits.few_keys) {
        // Every word is common: the server intersects them all.
        std::vector<QString> all;
        all.reserve(counted.size());
        for (const auto& [rows, word] : counted) all.push_back(word);
        keys = shared_keys(by, all, location, buffers);
        w = counted.size();
    } else {
        keys = shared_keys(by, {counted.front().second}, location, buffers);
    }
    for (; w < counted.size() && static_cast<int>(keys.size()) > limits.few_keys; ++w) {
        const std::vector<std::string_view> more = shared_keys(by, {counted[w].second}, location, buffers);
        std::vector<std::string_view> both;
        std::set_intersection(keys.begin(), keys.end(), more.begin(), more.end(), std::back_inserter(both));
        keys = std::move(both);
    }
    if (static_cast<double>(keys.size()) > walk_above) return std::nullopt;
    IndexKeys found;
    found.count = static_cast<qsizetype>(keys.size());
    found.json = "[";
    for (const std::string_view key : keys) {
        if (found.json.size() > 1) found.json += ',';
        found.json.append(key.data(), static_cast<qsizetype>(key.size()));
    }
    found.json += ']';
    return found;
}

SearchStatement search_statement(SearchBy by, const QString& text, int offset, const QString& location,
                                 const IndexLimits& limits) {
    if (by == SearchBy::Title && limits.title_grams) {
        const QStringList words = needed_words(words_of(text));
        if (words.size() > 1 && core::has_title_grams(location))
            return title_grams_sql(words, offset, walk_bound(by, offset, location, limits));
    }
    const std::optional<IndexKeys> keys = index_keys(by, text, offset, location, limits);
    // Without keys from an index the catalog has, the words are common: the titles are read in order.
    const bool common_words = !keys && by == SearchBy::Title && core::has_word_index(location);
    return search_sql(by, text, offset, keys ? &*keys : nullptr, core::is_catalog_server(location),
                      common_words);
}

SearchPage search_songs(SearchBy by, const QString& text, int offset) {
    SearchPage page;
    const QString& location = core::m1().db_path;
    const SearchStatement statement = search_statement(by, text, offset, location);
    if (statement.sqlite().isEmpty()) return page;
    core::RecordsetPtr set = core::open_recordset(statement, location);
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
