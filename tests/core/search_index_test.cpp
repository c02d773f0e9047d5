// The phone search answers from the catalog's word index exactly what its LIKE conditions alone answer
// (same rows, same order), on titles and names that trip an index up: letters of both cases, LIKE's
// own characters, letters beyond ASCII (which LIKE does not fold), characters beyond the BMP,
// one-character titles, a song without a number or singer, a number holding JSON's own characters;
// however far the words' keys are intersected or the titles walked instead, from the first result or
// a later one; and the index stays right as songs and singers are added, changed, deleted and copied, and is
// added to a catalog that lacks it when the file is opened.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <QFile>

#include "core/copy_catalog.h"
#include "core/database.h"
#include "core/module1.h"
#include "core/word_index.h"
#include "support/station_fixture.h"
#include "web/song_search.h"

using web::SearchBy;

namespace {

struct Case {
    SearchBy by;
    const char* text;
};

const Case kSearches[] = {
    {SearchBy::Title, "love"},    {SearchBy::Title, "LOVE"},     {SearchBy::Title, "Lo"},
    {SearchBy::Title, "l"},       {SearchBy::Title, "E"},        {SearchBy::Title, "%"},
    {SearchBy::Title, "_"},       {SearchBy::Title, "\\"},       {SearchBy::Title, "月"},
    {SearchBy::Title, "月光"},    {SearchBy::Title, "光月"},     {SearchBy::Title, "月 光"},
    {SearchBy::Title, "🎤"},       {SearchBy::Title, "歌🎵"},      {SearchBy::Title, "純 100"},
    {SearchBy::Title, "ov"},      {SearchBy::Title, "咖啡"},     {SearchBy::Title, "a_b"},
    {SearchBy::Singer, "林"},     {SearchBy::Singer, "林雨"},    {SearchBy::Singer, "a"},
    {SearchBy::Singer, "AB"},     {SearchBy::Singer, "找不到"},  {SearchBy::Number, "10"},
    {SearchBy::Number, "104"},    {SearchBy::Number, "1049"},    {SearchBy::Number, "9"},
    {SearchBy::Number, "a"},      {SearchBy::Number, "A"},       {SearchBy::Title, "É"},
    {SearchBy::Title, "é"},       {SearchBy::Title, "ÉM"},       {SearchBy::Title, "LOVE s"},
    {SearchBy::Title, "光 光月"}, {SearchBy::Title, "月 月"},    {SearchBy::Title, "歌 🎵"},
    {SearchBy::Title, "% o"},     {SearchBy::Title, "月 下 光"},
};

class SearchIndexTest : public testsupport::StationTest {
  protected:
    void SetUp() override {
        StationTest::SetUp();
        const int16_t lin = add_singer("林雨晴", 0);
        const int16_t ab = add_singer("ab Band", 1);
        add_singer("月光", 2);
        int n = 0;
        for (const char* title :
             {"Love Song", "LOVE", "love%", "100%純", "a_b", "axb", "反斜\\線", "月", "月光", "光月光",
              "🎤歌🎵", "x", "Everlove", "小路月光", "光", "Émile", "émile"}) {
            add_song(QStringLiteral("1040%1").arg(n, 2, 10, QChar(u'0')), 1, QString::fromUtf8(title),
                     n % 3 == 0   ? lin
                     : n % 3 == 1 ? ab
                                  : 999);
            ++n;
        }
        // A number with JSON's own characters in it: the index's keys are handed on as JSON.
        core::Statement insert(
            u"INSERT INTO song (song_num, song_kind, song_name, song_singer_code) VALUES ");
        insert.add(u"(NULL, 1, ").value_list({QStringLiteral("月亮代表"), lin}).add(u"), ('A1', 1, ");
        insert.value_list({QStringLiteral("Abc 月"), ab}).add(u"), ('a2', 1, NULL, ").value(lin).add(u"), (");
        insert.value_list({QStringLiteral("Q\"\\1,]"), 1, QStringLiteral("月下 \"光\""), ab}).add(u")");
        core::execute_sql(insert, db_path());
    }

    // What a search answers from result `offset` on, as "number|title|singer" rows, with the index (as
    // `limits` let it be read) or without it.
    QStringList found(const Case& c, bool indexed, int offset = 0) const {
        const QString location = on.isEmpty() ? db_path() : on;
        const QString text = QString::fromUtf8(c.text);
        const web::SearchStatement statement =
            indexed ? web::search_statement(c.by, text, offset, location, limits)
                    : web::search_sql(c.by, text, offset);
        QStringList rows;
        core::RecordsetPtr set = core::open_recordset(statement, location);
        for (; !set->Eof(); set->MoveNext())
            rows << set->Fields(QStringLiteral("song_num")).Value().toString() + u'|' +
                        set->Fields(QStringLiteral("song_name")).Value().toString() + u'|' +
                        set->Fields(QStringLiteral("singer_name")).Value().toString();
        return rows;
    }

    // The server's catalog holds the titles' gram index (asked afresh each time).
    bool has_gram_index() const {
        return core::open_recordset(
                   QStringLiteral("SELECT to_regclass('song_name_grams') IS NOT NULL AS found"), db_path())
            ->Fields(QStringLiteral("found"))
            .Value()
            .toBool();
    }

    QString on;               // the catalog searched, when not the station's
    web::IndexLimits limits;  // how the index is read

    // Every search answers the same with the index as without it; answers how many rows they found.
    int expect_same_answers(const char* when) const {
        int total = 0;
        for (const Case& c : kSearches) {
            for (const int offset : {0, 2}) {
                const QStringList plain = found(c, false, offset);
                EXPECT_EQ(found(c, true, offset), plain) << when << ": " << c.text << " from " << offset;
                if (offset == 0) total += static_cast<int>(plain.size());
            }
        }
        return total;
    }
};

TEST_F(SearchIndexTest, AnswersAsTheConditionsAloneDo) {
    ASSERT_TRUE(core::has_word_index(db_path()));
    EXPECT_EQ(core::has_title_grams(db_path()), testsupport::catalog_on_server());
    EXPECT_GT(expect_same_answers("as made"), 40);
    // However far the words' keys are intersected, and whether the titles are walked in order instead
    // (by the gram index's statement too).
    limits.title_grams = false;  // several words by the word index's keys
    limits.few_keys = 0;         // every word's keys intersected
    EXPECT_GT(expect_same_answers("every word's keys"), 40);
    limits.few_keys = 1;  // the rarest word's keys, the rest left to LIKE
    EXPECT_GT(expect_same_answers("the rarest word's keys"), 40);
    limits.walk_factor = 1e-6;  // the titles walked in order
    EXPECT_GT(expect_same_answers("titles in order"), 40);
    limits.title_grams = true;
    EXPECT_GT(expect_same_answers("titles in order past the gram index's bound"), 40);
    // Intersected, the keys are the songs holding both words, no more.
    const std::optional<web::IndexKeys> both =
        web::index_keys(SearchBy::Title, QStringLiteral("光 月"), 0, db_path(), {.few_keys = 0});
    ASSERT_TRUE(both);
    EXPECT_EQ(both->json, R"(["104008","104009","104013","Q\"\\1,]"])");
    EXPECT_EQ(both->count, 4);
    limits = {};
    // The phone's search reads the index and finds what the conditions find, case folded as LIKE does.
    const web::SearchPage page = web::search_songs(SearchBy::Title, QStringLiteral("LOVE"), 0);
    QStringList titles;
    for (const web::FoundSong& song : page.songs) titles << song.title;
    EXPECT_EQ(titles.size(), 4) << titles.join(u',').toStdString();
    EXPECT_TRUE(titles.contains(QStringLiteral("Everlove")));
}

// On the server several title words are one statement that reads the titles' gram index for them (at a
// million songs the only way to meet a page soon). The planner is kept off reading the whole table,
// which it would choose for a table this small.
TEST_F(SearchIndexTest, SeveralWordsReadTheGramIndexOnTheServer) {
    if (!testsupport::catalog_on_server()) GTEST_SKIP() << "a server's index";
    const web::SearchStatement statement =
        web::search_statement(SearchBy::Title, QStringLiteral("月 光"), 0, db_path());
    EXPECT_TRUE(statement.postgres().contains(QStringLiteral("title_grams")))
        << statement.postgres().toStdString();
    core::execute_sql(QStringLiteral("SET enable_seqscan = off"), db_path());
    QStringList plan;
    core::RecordsetPtr steps = core::open_recordset(
        core::Statement::as_written(QStringLiteral("EXPLAIN (COSTS OFF) ") + statement.postgres(),
                                    statement.values()),
        db_path());
    for (; !steps->Eof(); steps->MoveNext()) plan << steps->value(0).toString();
    steps->Close();
    core::execute_sql(QStringLiteral("RESET enable_seqscan"), db_path());
    EXPECT_TRUE(plan.join(u'\n').contains(QStringLiteral("Bitmap Index Scan on song_name_grams")))
        << plan.join(u'\n').toStdString();
    // One word is read by the word index's keys as before.
    EXPECT_FALSE(web::search_statement(SearchBy::Title, QStringLiteral("月 月"), 0, db_path())
                     .postgres()
                     .contains(QStringLiteral("title_grams")));
}

TEST_F(SearchIndexTest, StaysRightThroughChanges) {
    const QString db = db_path();
    using core::Statement;
    core::execute_sql(Statement(u"UPDATE song SET song_name = ")
                          .value(QStringLiteral("咖啡 Love"))
                          .add(u" WHERE song_num = ")
                          .value(QStringLiteral("104008")),
                      db);  // was 月光
    core::execute_sql(Statement(u"UPDATE song SET song_num = ")
                          .value(QStringLiteral("104999"))
                          .add(u" WHERE song_num = ")
                          .value(QStringLiteral("104000")),
                      db);
    core::execute_sql(Statement(u"DELETE FROM song WHERE song_num = ").value(QStringLiteral("104007")), db);
    core::execute_sql(Statement(u"UPDATE song SET song_num = ")
                          .value(QStringLiteral("104500"))
                          .add(u" WHERE song_num IS NULL"),
                      db);
    core::execute_sql(Statement(u"UPDATE singer SET singer_name = ")
                          .value(QStringLiteral("AB 林"))
                          .add(u" WHERE singer_name = ")
                          .value(QStringLiteral("ab Band")),
                      db);
    core::execute_sql(Statement(u"DELETE FROM singer WHERE singer_name = ").value(QStringLiteral("林雨晴")),
                      db);
    add_song(QStringLiteral("104600"), 2, QStringLiteral("新的月光 love"), 999);
    EXPECT_GT(expect_same_answers("after changes"), 30);
    const Case coffee{SearchBy::Title, "咖啡"};
    EXPECT_EQ(found(coffee, true).size(), 1);
    const Case moon{SearchBy::Title, "月光"};
    EXPECT_FALSE(found(moon, true).join(u',').contains(QStringLiteral("104008")));
}

TEST_F(SearchIndexTest, CopiedCatalogHasItsIndex) {
    const QString copy = path("copy.mdb");
    core::copy_catalog(db_path(), copy, false);
    ASSERT_TRUE(core::has_word_index(copy));
    on = copy;
    EXPECT_GT(expect_same_answers("on the copy"), 40);
}

TEST_F(SearchIndexTest, OlderCatalogGetsItWhenOpened) {
    if (testsupport::catalog_on_server()) {
        for (const char* drop :
             {"DROP TABLE song_gram", "DROP TABLE singer_gram", "DROP FUNCTION song_gram_follows CASCADE",
              "DROP FUNCTION singer_gram_follows CASCADE", "DROP FUNCTION word_pairs",
              "DROP FUNCTION title_grams CASCADE"})
            core::execute_sql(QString::fromLatin1(drop), db_path());
        core::close_pooled_connections();
        EXPECT_FALSE(core::ensure_catalog(db_path()));  // a room starting on the venue's catalog
        EXPECT_TRUE(has_gram_index());
        EXPECT_GT(expect_same_answers("after opening"), 40);
        // A catalog indexed before the titles' gram index was: it gets that alone, from one room at a
        // time; a room starting while another adds it starts without it, and answers the same.
        core::execute_sql(QStringLiteral("DROP FUNCTION title_grams CASCADE"), db_path());
        ASSERT_FALSE(has_gram_index());
        core::close_pooled_connections();
        // Another room adding it: a session of its own holding the lock (not the store's, which would
        // let it go when idle).
        PGconn* other_room = PQconnectdb(db_path().toUtf8().constData());
        ASSERT_EQ(PQstatus(other_room), CONNECTION_OK) << PQerrorMessage(other_room);
        PQclear(PQexec(other_room, "SELECT pg_advisory_lock(7306, hashtext(current_schema()))"));
        on = db_path() + QStringLiteral("&application_name=starting_room");  // a room that never saw it
        EXPECT_FALSE(core::ensure_catalog(on));
        EXPECT_FALSE(has_gram_index());
        EXPECT_GT(expect_same_answers("while another room adds the gram index"), 40);
        on.clear();
        PQfinish(other_room);
        core::close_pooled_connections();
        EXPECT_FALSE(core::ensure_catalog(db_path()));
        EXPECT_TRUE(has_gram_index());
    } else {
        core::close_pooled_connections();
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(db_path()).constData(), &raw), SQLITE_OK);
        for (const char* drop : {"DROP TABLE song_gram", "DROP TABLE singer_gram", "DROP TABLE gram_position",
                                 "DROP TRIGGER song_gram_insert", "DROP TRIGGER song_gram_delete",
                                 "DROP TRIGGER song_gram_update", "DROP TRIGGER singer_gram_insert",
                                 "DROP TRIGGER singer_gram_delete", "DROP TRIGGER singer_gram_update"})
            EXPECT_EQ(sqlite3_exec(raw, drop, nullptr, nullptr, nullptr), SQLITE_OK) << drop;
        sqlite3_close(raw);
    }
    EXPECT_TRUE(core::has_word_index(db_path()));
    EXPECT_GT(expect_same_answers("after opening"), 40);
}

}  // namespace
