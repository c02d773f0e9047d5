// The station's statements, written out for each engine (core/catalog/statement.h), answer alike on a
// room's own SQLite catalog and on a venue's PostgreSQL catalog: these tests run on both (the pg. run),
// each case with the answer SQLite has always given.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <string_view>
#include <vector>

#include "core/catalog/singers.h"
#include "core/collation.h"
#include "core/database.h"
#include "core/demo_catalog.h"
#include "core/lookups.h"
#include "core/module1.h"
#include "core/settings.h"
#include "support/station_fixture.h"

using namespace core;

namespace {

class EnginesAgreeTest : public testsupport::StationTest {
  protected:
    QStringList column(const Statement& statement, const QString& name = QStringLiteral("song_name")) {
        QStringList out;
        auto set = open_recordset(statement, db_path());
        for (set->MoveFirst(); !set->Eof(); set->MoveNext()) out << set->Fields(name).Value().toString();
        return out;
    }
};

TEST_F(EnginesAgreeTest, LikeIgnoresTheCaseOfAsciiLettersOnlyAndHasNoEscapeCharacter) {
    const int16_t singer = add_singer("甲", 0);
    add_song("301001", 3, "Love Song", singer);
    add_song("301002", 3, "LOVE ME", singer);
    add_song("301003", 3, "Ｌove", singer);  // a full-width letter is another letter
    add_song("301004", 3, "École", singer);
    add_song("301005", 3, "a\\b_c", singer);
    add_song("301006", 3, "axb_c", singer);
    struct Case {
        const char* pattern;
        QStringList titles;
    } const cases[] = {
        {"love%", {"LOVE ME", "Love Song"}},
        {"%SONG", {"Love Song"}},
        {"école%", {}},
        {"École%", {"École"}},
        {"a\\b%", {"a\\b_c"}},
        {"a_b%", {"a\\b_c", "axb_c"}},
    };
    for (const Case& c : cases) {
        QStringList found = column(Statement(u"SELECT * FROM song WHERE ").like(u"song_name", c.pattern));
        found.sort();
        EXPECT_EQ(found, c.titles) << c.pattern;
    }
    Statement without_o(u"SELECT * FROM song WHERE NOT ");
    without_o.like(u"song_name", QStringLiteral("%o%")).add(u" AND song_kind = 3 ORDER BY song_num");
    EXPECT_EQ(column(without_o), QStringList({"a\\b_c", "axb_c"}));
    // An escape character named takes its wildcards literally.
    EXPECT_EQ(
        column(Statement(u"SELECT * FROM song WHERE ").like(u"song_name", QStringLiteral("a!_b%"), u'!')),
        QStringList());
    EXPECT_EQ(
        column(Statement(u"SELECT * FROM song WHERE ").like(u"song_name", QStringLiteral("axb!_%"), u'!')),
        QStringList({"axb_c"}));
}

TEST_F(EnginesAgreeTest, NumbersAndTextsCompareAsTheColumnHoldsThem) {
    const int16_t singer = add_singer("甲", 0);
    add_song("104001", 1, "月光小路", singer);
    // A number given for a text column compares as text, a text for a number column as a number.
    EXPECT_EQ(column(Statement(u"SELECT * FROM song WHERE song_num = ").value(104001)),
              QStringList({"月光小路"}));
    EXPECT_EQ(column(Statement(u"SELECT * FROM song WHERE song_kind = ")
                         .value(QStringLiteral("1"))
                         .add(u" AND song_text_count = ")
                         .value(QStringLiteral("4"))),
              QStringList({"月光小路"}));
    execute_sql(Statement(u"UPDATE song SET song_name = ")
                    .value(QStringLiteral("月光大路"))
                    .add(u" WHERE song_num = ")
                    .value(104001),
                db_path());
    EXPECT_EQ(song_name_of("104001"), "月光大路");
    execute_sql(Statement(u"INSERT INTO song (song_num, song_kind, song_name, song_text_count) VALUES (")
                    .value_list({104002, QStringLiteral("1"), QStringLiteral("二"), QStringLiteral("1")})
                    .add(u")"),
                db_path());
    auto set = open_recordset(
        Statement(u"SELECT * FROM song WHERE song_num = ").value(QStringLiteral("104002")), db_path());
    ASSERT_EQ(set->RecordCount(), 1);
    EXPECT_EQ(set->Fields("song_num").Value().toString(), "104002");
    EXPECT_EQ(set->Fields("song_kind").Value().typeId(), QMetaType::LongLong);
    EXPECT_EQ(set->Fields("song_kind").Value().toInt(), 1);
    EXPECT_EQ(set->Fields("song_num").Value().typeId(), QMetaType::QString);
    EXPECT_TRUE(set->Fields("song_location").Value().isNull());
    EXPECT_EQ(column(Statement(u"SELECT * FROM song WHERE song_singer_code = ").value(-1)), QStringList());
}

TEST_F(EnginesAgreeTest, TextsOrderedAgainstATextCompareByCharacterCodes) {
    const int16_t singer = add_singer("甲", 0);
    const QStringList titles = {"%海", "&", "A海", "_海", "海", "海風", "王"};
    int n = 0;
    for (const QString& title : titles) add_song(QString::number(++n), 1, title, singer);
    // The ranges the manager's prefix searches bound: SQLite compares texts by their character codes,
    // whatever order the titles list in ("&" sorts before "%" in the readers' order, 王 of 4 strokes
    // before 海 of 10, though its code U+738B is above U+6D77).
    struct Bound {
        const char16_t* op;
        const char* text;
    };
    struct Case {
        std::vector<Bound> bounds;  // all of them hold
        QStringList titles;
    } const cases[] = {
        {{{u">=", "%"}, {u"<", "&"}}, {"%海"}},
        {{{u">", "海"}}, {"海風", "王"}},
        {{{u">", "A海"}, {u"<=", "海"}}, {"_海", "海"}},
        {{{u"<", "_"}}, {"%海", "&", "A海"}},
    };
    for (const Case& c : cases) {
        Statement statement(u"SELECT * FROM song WHERE song_name <> ''");
        QString shown;
        for (const Bound& bound : c.bounds) {
            statement.add(u" AND ").compare_codes(u"song_name", bound.op, QString::fromUtf8(bound.text));
            shown += QString::fromUtf16(bound.op) + QString::fromUtf8(bound.text) + u' ';
        }
        EXPECT_EQ(column(statement.add(u" ORDER BY song_num")), c.titles) << shown.toStdString();
    }
}

TEST_F(EnginesAgreeTest, SingerCodesAreNeverGivenTwiceNorAgain) {
    const int16_t first = add_singer("甲", 0);
    // A code written explicitly does not move a PostgreSQL sequence forward, whereas SQLite's
    // AUTOINCREMENT takes it into account. Both engines must go on from 500.
    execute_sql("INSERT INTO singer (singer_code, singer_name, singer_sex) VALUES (500, '乙', 1)", db_path());
    const int16_t after_explicit = add_singer("丙", 2);
    EXPECT_GT(first, 0);
    EXPECT_EQ(after_explicit, 501) << "the next code follows the highest given";
    execute_sql("DELETE FROM singer WHERE singer_code = 501", db_path());
    // With 501 deleted the highest code left is 500, so a next code worked out from the rows
    // present would give 501 a second time.
    EXPECT_EQ(add_singer("丁", 2), 502) << "a deleted singer's code is not given again";
}

TEST_F(EnginesAgreeTest, AggregatesOfAnEmptyTableAndEmptyValuesInOrder) {
    auto max =
        open_recordset(Statement(u"SELECT MAX(singer_code) AS code, COUNT(*) AS n FROM singer"), db_path());
    ASSERT_EQ(max->RecordCount(), 1);
    EXPECT_TRUE(max->Fields("code").Value().isNull());
    EXPECT_EQ(max->Fields("n").Value().toInt(), 0);
    EXPECT_EQ(max->Fields("code").Value().toInt(), 0);

    execute_sql("INSERT INTO song (song_num, song_kind, song_name) VALUES ('1', 1, '乙')", db_path());
    execute_sql("INSERT INTO song (song_num, song_kind) VALUES ('2', 1)", db_path());
    execute_sql("INSERT INTO song (song_num, song_kind, song_name, song_text_count) VALUES ('3', 1, '甲', 1)",
                db_path());
    // Empty values first, as SQLite orders them, however the list is ordered.
    EXPECT_EQ(column(Statement(u"SELECT * FROM song ORDER BY ").name_order(u"song_name"), "song_num"),
              QStringList({"2", "1", "3"}));
    EXPECT_EQ(column(Statement(u"SELECT * FROM song ORDER BY ").order(u"song_text_count").add(u", song_num"),
                     "song_num"),
              QStringList({"1", "2", "3"}));
    EXPECT_EQ(
        column(Statement(u"SELECT * FROM song ORDER BY ").order(u"song_text_count", true).add(u", song_num"),
               "song_num"),
        QStringList({"3", "1", "2"}));
}

TEST_F(EnginesAgreeTest, UniqueNumbersAndNamesAreKeptByTheCatalog) {
    const int16_t singer = add_singer("甲", 0);
    add_song("104001", 1, "月光小路", singer);
    EXPECT_THROW(add_song("104001", 1, "另一首", singer), CatalogConflict);
    EXPECT_THROW(add_singer("甲", 1), CatalogConflict);
    EXPECT_THROW(execute_sql("UPDATE singer SET singer_name = '甲' WHERE singer_code = " +
                                 QString::number(add_singer("乙", 1)),
                             db_path()),
                 CatalogConflict);
    EXPECT_EQ(column(Statement(u"SELECT * FROM song WHERE song_num = '104001'")), QStringList({"月光小路"}));
    try {
        add_song("104002", 1, "x", singer);
        execute_sql("INSERT INTO song (song_num) VALUES ('104002')", db_path());
        FAIL() << "a second song numbered 104002 was taken";
    } catch (const CatalogConflict& conflict) {
        EXPECT_FALSE(std::string(conflict.what()).empty());
    }
}

// A mix of what a venue's catalog holds: characters of many stroke counts, one character written in
// several forms, Latin letters in both cases, digits and blanks.
const QStringList kMixedNames = {
    "一",     "乙",     "丁",     "七",     "二",      "人",     "三",   "大",     "女",     "小",
    "山",     "川",     "王",     "天",     "五",      "月",     "木",   "水",     "火",     "林",
    "周",     "金",     "長",     "陳",     "張",      "黃",     "楊",   "葉",     "劉",     "蔡",
    "鄧",     "蕭",     "謝",     "羅",     "蘇",      "龔",     "林一", "林二",   "林憶蓮", "林志炫",
    "張學友", "張惠妹", "王菲",   "周杰倫", "蔡依林",  "鄧麗君", "江蕙", "A-Lin",  "a-lin2", "BEYOND",
    "Beyond", "S.H.E",  "F4",     "5566",   "183club", " 空白",  "伍佰", "五月天", "陳奕迅", "陳小春",
    "陳淑樺", "黃小琥", "羅大佑", "蘇打綠", "萬芳",    "費玉清", "齊秦", "龍飄飄"};

// The expected order comes from stroke_compare, not from a list written out by hand. The sort is
// stable, so names that compare equal keep the order they were given in.
QStringList stroke_sorted(QStringList names) {
    std::stable_sort(names.begin(), names.end(),
                     [](const QString& a, const QString& b) { return stroke_compare(a, b) < 0; });
    return names;
}

TEST_F(EnginesAgreeTest, NamesAndTitlesListInStrokeOrder) {
    int n = 0;
    for (const QString& name : kMixedNames) {
        add_singer(name, 0);
        add_song(QStringLiteral("1%1").arg(++n, 5, 10, QChar('0')), 1, name, 1);
    }
    ASSERT_EQ(load_singers_by_sex(0), kTrue);
    QStringList singers;
    for (int r = 0; r < kMixedNames.size(); ++r) singers << m1().singer_table[r].name;
    const QStringList expected = stroke_sorted(kMixedNames);
    EXPECT_EQ(singers, expected);
    EXPECT_EQ(singers.mid(0, 4), QStringList({" 空白", "183club", "5566", "一"}));
    EXPECT_LT(singers.indexOf("龔"), singers.indexOf("A-Lin")) << "Chinese names before Latin ones";
    EXPECT_LT(singers.indexOf("一"), singers.indexOf("乙"));
    EXPECT_LT(singers.indexOf("乙"), singers.indexOf("丁")) << "one stroke before two";
    EXPECT_LT(singers.indexOf("龍飄飄"), singers.indexOf("龔")) << "16 strokes before 22";
    // Every song list and the manager's searches order the same way.
    const Statement by_title = Statement(u"SELECT * FROM song ORDER BY ").name_order(u"song_name");
    EXPECT_EQ(column(by_title), expected);
    EXPECT_EQ(column(Statement(u"SELECT * FROM singer WHERE ")
                         .like(u"singer_name", QStringLiteral("%"))
                         .add(u" ORDER BY ")
                         .name_order(u"singer_name"),
                     "singer_name"),
              expected);
    QStringList picked;
    for (const CatalogSinger& singer : singers_like(db_path(), QString())) picked << singer.name;
    picked.sort();
    QStringList all = kMixedNames;
    all.sort();
    EXPECT_EQ(picked, all) << "the picker's empty pattern finds every singer";
    ASSERT_EQ(load_songs_by_singer(1), kTrue);
    QStringList titles;
    for (int r = 0; r < kMixedNames.size(); ++r) titles << m1().song_table[r].label;
    std::stable_sort(titles.begin(), titles.end(),
                     [](const QString& a, const QString& b) { return title_length(a) < title_length(b); });
    QStringList by_length = stroke_sorted(kMixedNames);
    std::stable_sort(by_length.begin(), by_length.end(),
                     [](const QString& a, const QString& b) { return title_length(a) < title_length(b); });
    EXPECT_EQ(titles, by_length);
    // A title changed keeps its place right.
    execute_sql("UPDATE song SET song_name = '龘' WHERE song_name = '一'", db_path());
    QStringList changed = kMixedNames;
    changed.replace(0, "龘");
    EXPECT_EQ(column(by_title), stroke_sorted(changed));
}

// The same catalog on a room's SQLite file and on the venue's server lists in the same order.
TEST(EnginesOrderTest, SqliteAndPostgresqlListTheSameCatalogInTheSameOrder) {
    // Needs both engines in one run, so it is a plain TEST that builds its own two catalogs and is
    // skipped when no server is configured.
    if (qEnvironmentVariableIsEmpty("KARAOKE_TEST_PG")) GTEST_SKIP() << "no PostgreSQL test server";
    QTemporaryDir dir;
    const QString file = dir.filePath("karaoke.mdb");
    const QString server = testsupport::make_server_schema();
    QStringList orders[2];
    int e = 0;
    for (const QString& location : {file, server}) {
        create_catalog(location);
        int n = 0;
        for (const QString& name : kMixedNames) {
            execute_sql("INSERT INTO singer (singer_name, singer_sex) VALUES (" + sql_text(name) + ", 1)",
                        location);
            // Each name is given to two songs, so equal titles have to be put in order by
            // something else, and that must fall out the same on both engines. The numbers are not
            // padded: 二 gets 9 and 10, which as texts sort with 10 first.
            execute_sql(
                "INSERT INTO song (song_num, song_kind, song_name, song_text_count, song_singer_code) VALUES "
                "(" +
                    sql_text(QString::number(++n)) + ", 2, " + sql_text(name) + ", 3, 1)",
                location);
            execute_sql(
                "INSERT INTO song (song_num, song_kind, song_name, song_text_count, song_singer_code) VALUES "
                "(" +
                    sql_text(QString::number(++n)) + ", 2, " + sql_text(name) + ", 3, 1)",
                location);
        }
        // Clears the tables filled from the previous engine, so its rows cannot pass for this
        // one's. The location is set afterwards, because the reset renews the whole state.
        reset_module1();
        m1().db_path = location;
        ASSERT_EQ(load_singers_by_sex(1), kTrue);
        for (int r = 0; r < kMixedNames.size(); ++r) orders[e] << m1().singer_table[r].name;
        // Each song was written with length 3 whatever its real title length, so this one list
        // holds all of them, two for each name.
        ASSERT_EQ(load_songs_by_kind(2, 3), kTrue);
        for (int r = 0; r < 2 * kMixedNames.size(); ++r)
            orders[e] << m1().song_table[r].number + " " + m1().song_table[r].label;
        ++e;
    }
    EXPECT_EQ(orders[0], orders[1]);
    // Equal lists could still both be wrong, so the singers, which fill the first part, are also
    // held against the expected stroke order.
    EXPECT_EQ(orders[0].mid(0, kMixedNames.size()), stroke_sorted(kMixedNames));
    testsupport::drop_server_schema(server);
    close_pooled_connections();
    reset_module1();
}

TEST_F(EnginesAgreeTest, TheSettingsCatalogKeyNamesTheSharedCatalog) {
    const QString shared = QStringLiteral("postgresql://karaoke@catalog-host/karaoke?sslmode=require");
    // Clears a catalog setting that may be left from before, so that init_globals falls back to
    // the file beside the program.
    set_catalog_setting(QString());
    init_globals();
    EXPECT_EQ(m1().db_path, m1().app_dir + "karaoke.mdb");
    // Leading blanks and a lower-case key are accepted, and the = inside the address stays part of
    // the value.
    apply_setting_line("  catalog = " + shared);
    EXPECT_EQ(m1().db_path, shared);
    init_globals();  // manager mode starts afresh: the room still reads the venue's catalog
    EXPECT_EQ(m1().db_path, shared);
    apply_setting_line("Catalog = host=catalog-host dbname=karaoke user=karaoke");
    EXPECT_EQ(m1().db_path, "host=catalog-host dbname=karaoke user=karaoke") << "pairs keep their = signs";
    EXPECT_TRUE(is_catalog_server(m1().db_path));
    EXPECT_TRUE(is_catalog_server(shared));
    EXPECT_FALSE(is_catalog_server(m1().app_dir + "karaoke.mdb"));
    // An = sign alone does not make a location a server: this one is a file path with such a sign
    // in a directory name.
    EXPECT_FALSE(is_catalog_server("/media/a=b/karaoke.mdb"));
    QFile settings(path("Setting.ini"));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    // The key has to be found behind a comment line and another setting, and the value must come
    // back without its line end.
    settings.write("# shared\nRecordPath = D:\\Rec\nCatalog = " + shared.toUtf8() + "\n");
    settings.close();
    EXPECT_EQ(catalog_in_settings_file(), shared);
    // The setting outlives init_globals, as shown above, so it has to be cleared here or later
    // tests would look for the venue's server.
    set_catalog_setting(QString());
}

}  // namespace
