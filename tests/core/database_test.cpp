#include "core/database.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <vector>

#include "core/lookups.h"
#include "core/module1.h"
#include "support/station_fixture.h"

using namespace core;

namespace {

class CatalogStoreTest : public testsupport::StationTest {};

// Both tables are still empty here, so columns() has to be filled from the statement itself and
// not from a first row.
TEST_F(CatalogStoreTest, NewCatalogHasBothTablesAndTheirColumnsInOrder) {
    // SELECT * hands out the catalog's own columns in their order on either engine (the SQLite file's
    // sort keys stay inside the store).
    auto song = open_recordset("SELECT * FROM song", db_path());
    EXPECT_EQ(song->columns(), QStringList({"song_num", "song_kind", "song_name", "song_text_count",
                                            "song_singer_code", "song_build_date", "song_location"}));
    auto singer = open_recordset("SELECT * FROM singer", db_path());
    EXPECT_EQ(singer->columns(), QStringList({"singer_code", "singer_name", "singer_sex"}));
}

TEST_F(CatalogStoreTest, NewCatalogFileHasItsIndexesAndSortKeys) {
    SKIP_ON_SERVER();
    auto tables = open_recordset(
        "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite%' ORDER BY name",
        db_path());
    QStringList names;
    for (tables->MoveFirst(); !tables->Eof(); tables->MoveNext())
        names << tables->Fields("name").Value().toString();
    EXPECT_EQ(names, QStringList({"gram_position", "singer", "singer_gram", "song",
                                  "song_gram"}));  // with the word index
    // A kind list is read in order from an index over the sort keys: nothing is compared or sorted.
    auto plan = open_recordset(Statement(u"EXPLAIN QUERY PLAN SELECT * FROM song WHERE song_kind = 1 AND "
                                         u"song_text_count = 4 ORDER BY ")
                                   .name_order(u"song_name")
                                   .add(u", song_num"),
                               db_path());
    QStringList steps;
    for (plan->MoveFirst(); !plan->Eof(); plan->MoveNext())
        steps << plan->Fields("detail").Value().toString();
    EXPECT_TRUE(steps.join(' ').contains("song_by_kind_length_key")) << steps.join('\n').toStdString();
    EXPECT_FALSE(steps.join(' ').contains("TEMP B-TREE")) << steps.join('\n').toStdString();
}

TEST_F(CatalogStoreTest, EmptyResultIsEofAndBofWithCountZero) {
    auto set = open_recordset("SELECT * FROM song WHERE song_num = 'none'", db_path());
    EXPECT_TRUE(set->Eof());
    EXPECT_TRUE(set->BOF());
    EXPECT_EQ(set->RecordCount(), 0);
    // With no current row a field read raises an error; it does not hand back an empty value.
    EXPECT_THROW(set->Fields("song_name"), CatalogError);
}

TEST_F(CatalogStoreTest, CursorWalksRowsAndRescansFromFirst) {
    const int16_t singer = add_singer("歌手", 0);
    add_song("101001", 1, "甲", singer);
    add_song("101002", 1, "乙", singer);
    // Lower-case keywords and a closing semicolon are part of the check: one trailing semicolon
    // must not count as a second statement.
    auto set = open_recordset("select song_num from song where song_kind = 1 order by song_num;", db_path());
    ASSERT_EQ(set->RecordCount(), 2);
    // The second pass starts from a set that has run to Eof, so it proves that MoveFirst rewinds a
    // finished set.
    for (int pass = 0; pass < 2; ++pass) {
        // BOF stays false even after a pass has run off the end, because it is true only where
        // there are no rows to stand on.
        ASSERT_FALSE(set->BOF());
        set->MoveFirst();
        // The upper-case name shows that column lookup ignores letter case.
        EXPECT_EQ(set->Fields("SONG_NUM").Value().toString(), "101001");
        set->MoveNext();
        EXPECT_EQ(set->Fields("song_num").Value().toString(), "101002");
        set->MoveNext();
        EXPECT_TRUE(set->Eof());
    }
    EXPECT_THROW(set->Fields("no_such_column"), CatalogError);
}

TEST_F(CatalogStoreTest, QuotedNumberWithSingleQuoteFindsItsRow) {
    add_song("O'1", 1, "有引號", add_singer("甲", 0));
    // The song numbered O is a decoy: a literal cut off at the quote would look for O and could
    // find this row in place of O'1.
    add_song("O", 1, "沒引號", add_singer("乙", 0));
    auto set = open_recordset("SELECT * FROM song WHERE song_num = " + sql_text("O'1"), db_path());
    ASSERT_EQ(set->RecordCount(), 1);
    EXPECT_EQ(set->Fields("song_name").Value().toString(), "有引號");
}

TEST_F(CatalogStoreTest, OpenSetIsASnapshotWhileOthersReadAndChange) {
    const int16_t singer = add_singer("甲", 0);
    add_song("101001", 1, "一", singer);
    auto outer = open_recordset("SELECT * FROM song", db_path());
    execute_sql("INSERT INTO song (song_num, song_kind, song_name) VALUES ('101002', 1, '二')", db_path());
    auto inner = open_recordset("SELECT * FROM song", db_path());
    // The insert happened while this set was open, so a count still at 1 means its rows were fixed
    // when it was opened; the set opened afterwards counts 2.
    EXPECT_EQ(outer->RecordCount(), 1);
    EXPECT_EQ(inner->RecordCount(), 2);
    // Same query text, other values: each set keeps its own rows.
    auto one = open_recordset("SELECT * FROM song WHERE song_num = '101001'", db_path());
    auto two = open_recordset("SELECT * FROM song WHERE song_num = '101002'", db_path());
    EXPECT_EQ(one->Fields("song_name").Value().toString(), "一");
    EXPECT_EQ(two->Fields("song_name").Value().toString(), "二");
}

TEST_F(CatalogStoreTest, InsertedSingerGetsAFreshCode) {
    const int16_t first = add_singer("甲", 0);
    const int16_t second = add_singer("乙", 1);
    EXPECT_GT(first, 0);
    EXPECT_NE(first, second);
    // Looking the row up by the returned code shows that add_singer reports the code the catalog
    // really stored, not merely one that differs from the first.
    auto set =
        open_recordset("SELECT * FROM singer WHERE singer_code = " + QString::number(second), db_path());
    EXPECT_EQ(set->Fields("singer_name").Value().toString(), "乙");
}

TEST_F(CatalogStoreTest, StatementFormsWithMixedCaseAndDoubledBlanks) {
    const int16_t singer = add_singer("甲", 0);
    add_song("104001", 1, "月光小路", singer);
    execute_sql("update song  SET song_name = '月光大路', song_text_count = 4  WHERE song_num = '104001'",
                db_path());
    // The pattern matches the old title as well as the new one, so finding the row says little;
    // the title check below is what proves that the update reached it.
    auto like = open_recordset(
        "SELECT * FROM song WHERE song_name LIKE '%光%' AND song_kind >= 1 AND "
        "song_text_count > 3 ORDER BY song_kind, song_text_count, song_name;",
        db_path());
    ASSERT_EQ(like->RecordCount(), 1);
    EXPECT_EQ(like->Fields("song_name").Value().toString(), "月光大路");
    execute_sql("DELETE FROM song WHERE song_num = '104001'", db_path());
    EXPECT_EQ(open_recordset("SELECT song_num FROM song", db_path())->RecordCount(), 0);
}

TEST_F(CatalogStoreTest, EngineErrorsAreRaisedWithTheEngineMessage) {
    try {
        open_recordset("SELECT * FROM nosuchtable", db_path());
        // FAIL returns from the test and throws nothing, so the handler below runs only for an
        // error raised by the store.
        FAIL() << "no error raised";
    } catch (const CatalogError& error) {
        // The two engines word a missing table differently, so the check looks for a fragment of
        // the engine's own message inside what().
        const char* expected = testsupport::catalog_on_server() ? "does not exist" : "no such table";
        EXPECT_NE(std::string(error.what()).find(expected), std::string::npos) << error.what();
    }
    EXPECT_THROW(execute_sql("INSERT INTO song (nosuchfield) VALUES (1)", db_path()), CatalogError);
    // Whatever the room's catalog, a file path names a file, and only an existing one.
    EXPECT_THROW(open_recordset("SELECT * FROM song", path("missing.mdb")), CatalogError);
    // SQLite's plain open call creates a file that does not exist, so the store has to refuse a
    // missing path without leaving an empty file behind.
    EXPECT_FALSE(QFile::exists(path("missing.mdb"))) << "opening must not create a catalog";
}

TEST_F(CatalogStoreTest, OnlyOneStatementRunsPerCall) {
    EXPECT_THROW(execute_sql("DELETE FROM song WHERE song_num = '1'; DROP TABLE singer", db_path()),
                 CatalogError);
    // This open would itself raise CatalogError if the DROP had run; the count of 0 is simply the
    // table as it was before.
    EXPECT_EQ(open_recordset("SELECT * FROM singer", db_path())->RecordCount(), 0)
        << "singer table must survive";
}

TEST_F(CatalogStoreTest, ReplacedFileIsReadAfresh) {
    SKIP_ON_SERVER();
    add_singer("舊", 0);
    // Reading before the swap matters: it gives the store a connection to the old file. On Linux a
    // removed file stays readable through an open handle, so a connection reused blindly would
    // still show the old singer.
    ASSERT_EQ(open_recordset("SELECT * FROM singer", db_path())->RecordCount(), 1);
    QFile::remove(db_path());
    create_catalog(db_path());
    EXPECT_EQ(open_recordset("SELECT * FROM singer", db_path())->RecordCount(), 0);
}

// Statements given as text run as written, each prepared once per text: each must answer what the engine
// answers for it, whatever literal values it holds.
TEST_F(CatalogStoreTest, QueriesAnswerAsWrittenWhateverTheirValues) {
    const int16_t a = add_singer("甲'乙", 0);
    const int16_t b = add_singer("丙", 1);
    add_song("101001", 1, "一", a);
    add_song("102001", 1, "二二", b);
    add_song("1e5", 3, "三三三", b);
    struct Case {
        QString sql;
        int rows;
        QVariant first;  // the first column of the first row
    };
    // The songs have kinds 1, 1, 3 and lengths 1, 2, 3, which gives the expected counts: "> .5"
    // keeps all three, "> 1.5" keeps 102001 and 1e5, and 102001 comes first because 0 sorts before
    // e. In GROUP BY 1 and ORDER BY 1 the digit is a column position, so binding it as a value
    // would change the meaning of the query. The doubled quote, the minus sign and '1e5' check
    // that literals are cut out of the text at the right places.
    const Case cases[] = {
        {"SELECT song_kind FROM song GROUP BY 1 ORDER BY 1", 2, 1},
        {"SELECT song_kind, COUNT(*) AS n FROM song GROUP BY song_kind HAVING COUNT(*) > 1", 1, 1},
        {"SELECT song_num FROM song WHERE song_text_count > .5 ORDER BY song_num", 3, "101001"},
        {"SELECT song_num FROM song WHERE song_text_count > 1.5 ORDER BY song_num", 2, "102001"},
        {"SELECT song_num FROM song WHERE song_singer_code = -1", 0, {}},
        {"SELECT song_num FROM song WHERE song_num = '1e5'", 1, "1e5"},
        {"SELECT singer_name FROM singer WHERE singer_name = '甲''乙'", 1, "甲'乙"},
        {"SELECT singer_name FROM singer WHERE singer_name LIKE '%乙%' AND singer_sex = 0", 1, "甲'乙"},
        {"SELECT song_num FROM song ORDER BY song_num LIMIT 1", 1, "101001"},
        {"SELECT song_num FROM song WHERE song_kind = 1 AND song_text_count = 2", 1, "102001"},
        {"SELECT 2 * 3 AS six", 1, 6},
        {"SELECT song_num FROM song WHERE song_text_count IN (1, 3) ORDER BY song_num", 2, "101001"},
        {"SELECT singer_name FROM singer WHERE singer_code = " + QString::number(b) + " AND singer_sex = 1",
         1, "丙"},
    };
    // Blob literals in the x'..' form belong to SQLite's syntax. Casting a number to BLOB goes
    // through its text, so length 1 becomes the single byte 0x31 and only song 101001 matches.
    const Case sqlite_only[] = {
        {"SELECT song_num FROM song WHERE CAST(song_text_count AS BLOB) = x'31'", 1, "101001"},
        {"SELECT hex(X'3132') AS h", 1, "3132"},
    };
    std::vector<Case> all(std::begin(cases), std::end(cases));
    if (!testsupport::catalog_on_server())
        all.insert(all.end(), std::begin(sqlite_only), std::end(sqlite_only));
    for (const Case& c : all) {
        auto set = open_recordset(c.sql, db_path());
        EXPECT_EQ(set->RecordCount(), c.rows) << c.sql.toStdString();
        // An empty set has no first row, and reading a field of it would raise an error.
        if (c.rows > 0) {
            // Both sides are compared as text, so a count matches whichever integer type the
            // engine returns it in.
            EXPECT_EQ(set->Fields(set->columns().first()).Value().toString(), c.first.toString())
                << c.sql.toStdString();
        }
    }
}

TEST_F(CatalogStoreTest, PlaceholdersAndValuesThatDifferInNumberAreRefused) {
    add_song("1", 1, "一", add_singer("甲", 0));
    const QString placeholder = testsupport::catalog_on_server() ? QStringLiteral("$1") : QStringLiteral("?");
    for (const SqlValues& values : {SqlValues{}, SqlValues{QStringLiteral("1"), QStringLiteral("2")}}) {
        EXPECT_THROW(open_recordset("SELECT * FROM song WHERE song_num = " + placeholder, db_path(), values),
                     CatalogError)
            << values.size();
        EXPECT_THROW(execute_sql("DELETE FROM song WHERE song_num = " + placeholder, db_path(), values),
                     CatalogError)
            << values.size();
    }
    EXPECT_EQ(open_recordset("SELECT * FROM song", db_path())->RecordCount(), 1) << "nothing was deleted";
}

TEST_F(CatalogStoreTest, ReadBatchReadsAsUsualAndRefusesChanges) {
    add_singer("甲", 0);
    {
        const ReadBatch outer(db_path());
        {
            // Batches on the same catalog may be nested, and reads go on as usual inside the inner
            // one.
            const ReadBatch inner(db_path());
            EXPECT_EQ(open_recordset("SELECT * FROM singer", db_path())->RecordCount(), 1);
        }
        // The inner batch has ended by now, yet changes are still refused: only the end of the
        // outermost batch lifts the ban.
        EXPECT_THROW(execute_sql("INSERT INTO singer (singer_name, singer_sex) VALUES ('乙', 1)", db_path()),
                     CatalogError);
        EXPECT_EQ(open_recordset("SELECT * FROM singer", db_path())->RecordCount(), 1);
    }
    // Once the batch is over, changes go through and are seen.
    add_singer("丙", 1);
    // Two rows are 甲 and 丙. The refused 乙 must not turn up later, as it would if the insert had
    // only been put off until the batch ended.
    EXPECT_EQ(open_recordset("SELECT * FROM singer", db_path())->RecordCount(), 2);
    {
        const ReadBatch batch(db_path());
        close_pooled_connections();  // a batch outliving its connection ends quietly
    }
    // A write after the batch lost its connection shows that no read-only state is carried over to
    // the next connection.
    add_singer("丁", 2);
    EXPECT_EQ(open_recordset("SELECT * FROM singer", db_path())->RecordCount(), 3);
}

TEST_F(CatalogStoreTest, CatalogFileKinds) {
    SKIP_ON_SERVER();
    struct Case {
        // The two Access heads are given with an explicit length of 20, which is 4 leading bytes,
        // 15 characters of text and a closing zero. Without the length QByteArray would stop at
        // the first zero byte and hold nothing.
        QByteArray head;
        CatalogFileKind kind;
    } cases[] = {
        {QByteArray("\x00\x01\x00\x00Standard Jet DB\x00", 20), CatalogFileKind::Access},
        {QByteArray("\x00\x01\x00\x00Standard ACE DB\x00", 20), CatalogFileKind::Access},
        {QByteArray("hello, not a database"), CatalogFileKind::Other},
        {QByteArray(), CatalogFileKind::Other},
    };
    for (const Case& c : cases) {
        QFile file(path("probe.mdb"));
        // All cases reuse one file name, so Truncate is needed to keep the tail of a longer head
        // from staying behind a shorter one. The last case leaves a file of zero bytes.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.head);
        file.close();
        EXPECT_EQ(catalog_file_kind(path("probe.mdb")), c.kind) << c.head.toHex().constData();
    }
    EXPECT_EQ(catalog_file_kind(db_path()), CatalogFileKind::Sqlite);
    // A path with no file is Missing, whereas the empty file above counts as Other; callers can
    // tell the two apart.
    EXPECT_EQ(catalog_file_kind(path("absent.mdb")), CatalogFileKind::Missing);
    EXPECT_THROW(create_catalog(db_path()), CatalogError) << "an existing catalog is never replaced";
}

}  // namespace

namespace {

// A catalog file as the station made it before it kept sort keys: plain tables and indexes, and here
// also two songs of one number, which the unique rule cannot be put on.
void make_older_catalog(const QString& file, bool duplicate_numbers) {
    // Goes straight to sqlite3, because create_catalog would lay out the current tables with their
    // sort keys and unique rules.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(file).constData(), &db), SQLITE_OK);
    // AUTOINCREMENT numbers the singers 1, 2, 3 in the order written, and the fifth value of each
    // song refers to them: 龍舟 is by 張, 人生 by 丁 and 月夜 by 王. The kind is 1 and the length 2
    // throughout, so one kind list holds every song.
    const std::string sql = std::string(R"SQL(
        CREATE TABLE song (song_num TEXT, song_kind INTEGER, song_name TEXT, song_text_count INTEGER,
                           song_singer_code INTEGER, song_build_date TEXT, song_location TEXT);
        CREATE TABLE singer (singer_code INTEGER PRIMARY KEY AUTOINCREMENT, singer_name TEXT, singer_sex INTEGER);
        CREATE INDEX song_by_num ON song (song_num);
        CREATE INDEX song_by_kind_length ON song (song_kind, song_text_count, song_name);
        INSERT INTO singer (singer_name, singer_sex) VALUES ('張', 0), ('丁', 0), ('王', 0);
        INSERT INTO song VALUES ('102001', 1, '龍舟', 2, 1, '2020/01/01', '/m/1.mpg');
        INSERT INTO song VALUES ('102002', 1, '人生', 2, 2, '2020/01/01', '/m/2.mpg');
        INSERT INTO song VALUES ('102003', 1, '月夜', 2, 3, '2020/01/01', '/m/3.mpg');
    )SQL") + (duplicate_numbers ? "INSERT INTO song VALUES ('102003', 1, '又一', 2, 3, '', '');" : "");
    // sqlite3_exec runs the whole script in one call, which execute_sql would refuse.
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

// Gathers the labels, each of the form title--singer, that the last load put in song_table. The
// first row with an empty number marks the end of the list, and the size check covers a table
// filled to its last row.
QStringList kind_list() {
    QStringList out;
    for (int r = 0; r < m1().song_table.size() && !m1().song_table[r].number.isEmpty(); ++r)
        out << m1().song_table[r].label;
    return out;
}

}  // namespace

TEST_F(CatalogStoreTest, OlderCatalogFilesGetSortKeysAndUniqueRulesWhereTheirRowsAllow) {
    SKIP_ON_SERVER();
    for (const bool duplicates : {false, true}) {
        // The pool is closed before the file goes, so the next query opens the file that is made
        // below.
        close_pooled_connections();
        QFile::remove(db_path());
        make_older_catalog(db_path(), duplicates);
        // The first read through the store is also what brings the old file up to date; the checks
        // further down look at the result of that.
        ASSERT_EQ(load_songs_by_kind(1, 2), kTrue);
        const QStringList expected = duplicates
                                         ? QStringList({"人生--丁", "又一--王", "月夜--王", "龍舟--張"})
                                         : QStringList({"人生--丁", "月夜--王", "龍舟--張"});
        EXPECT_EQ(kind_list(), expected) << "by stroke count: 人 2, 又 2, 月 4, 龍 16";
        ASSERT_EQ(load_singers_by_sex(0), kTrue);
        // 丁 has 2 strokes, 王 4 and 張 11, although the rows were written in the order 張, 丁, 王.
        EXPECT_EQ(m1().singer_table[0].name, "丁");
        // The sort keys are added to the song table, yet SELECT * still gives the seven columns of
        // the catalog.
        EXPECT_EQ(open_recordset("SELECT * FROM song", db_path())->columns().size(), 7);
        auto unique = open_recordset(
            "SELECT name FROM sqlite_master WHERE name IN ('song_num_unique', 'singer_name_unique') ORDER BY "
            "name",
            db_path());
        // Each rule stands or falls alone: two songs numbered 102003 rule out song_num_unique, but
        // the singers' names are distinct, so singer_name_unique is still put on.
        EXPECT_EQ(unique->RecordCount(), duplicates ? 1 : 2);
        if (duplicates) {
            EXPECT_EQ(unique->Fields("name").Value().toString(), "singer_name_unique");
        } else {
            EXPECT_THROW(add_song("102001", 1, "重號", 1), CatalogConflict);
        }
        // Songs written by another program, without keys, are listed in their place all the same.
        sqlite3* other = nullptr;
        // A raw connection stands in for another program: the store sees neither statement, so it
        // cannot work out sort keys while the rows are being written.
        ASSERT_EQ(sqlite3_open(QFile::encodeName(db_path()).constData(), &other), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(other,
                               "INSERT INTO song (song_num, song_kind, song_name, song_text_count, "
                               "song_singer_code) VALUES ('102009', 1, '三人', 2, 2); "
                               "UPDATE song SET song_name = '一生' WHERE song_num = '102002'",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK)
            << sqlite3_errmsg(other);
        sqlite3_close(other);
        ASSERT_EQ(load_songs_by_kind(1, 2), kTrue);
        // After the update 人生 is 一生, which has 1 stroke and leads. The new 三人 has 3 strokes, so it
        // comes second, unless the duplicate row 又一 with 2 strokes is there to go before it. A key
        // left over from 人生 would give the wrong order.
        EXPECT_EQ(kind_list().mid(0, 2),
                  duplicates ? QStringList({"一生--丁", "又一--王"}) : QStringList({"一生--丁", "三人--丁"}));
    }
}

// A catalog on a medium the station cannot write to (a read-only share): read and listed in stroke
// order all the same, without its keys. Run as another user in a child process (root writes anywhere).
TEST_F(CatalogStoreTest, ReadOnlyOlderCatalogIsReadInStrokeOrder) {
    SKIP_ON_SERVER();
    close_pooled_connections();
    QFile::remove(db_path());
    make_older_catalog(db_path(), false);
    QFile::setPermissions(db_path(), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    // The directory loses its write permission too, because SQLite creates its journal beside the
    // catalog and the store could otherwise still make files there.
    QFile::setPermissions(dir_.path(), QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup |
                                           QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Root ignores permission bits, so the child must give up root for the test to mean
        // anything. The group goes first, since after setuid the process may no longer change it.
        if (getuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
        int result = 1;
        try {
            // A SQLite connection must not be carried across a fork, so the child starts with an
            // empty pool.
            close_pooled_connections();
            const bool listed = load_songs_by_kind(1, 2) == kTrue &&
                                kind_list() == QStringList({"人生--丁", "月夜--王", "龍舟--張"}) &&
                                load_singers_by_sex(0) == kTrue && m1().singer_table[0].name == "丁";
            result = listed ? 0 : 2;
        } catch (const CatalogError&) {
            result = 4;
        }
        // _exit leaves at once, without unwinding the fixture or returning to the test runner;
        // otherwise the child would clean up files that the parent still uses.
        _exit(result);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The directory becomes writable again before the status checks, so that a failed check still
    // leaves something the fixture can delete.
    QFile::setPermissions(dir_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // An exit code exists only for a child that ended by itself; one killed by a signal fails
    // here.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2: wrong order, 3: cannot change user, 4: catalog error";
    EXPECT_EQ(open_recordset("SELECT * FROM sqlite_master WHERE name = 'song_by_kind_length_key'", db_path())
                  ->RecordCount(),
              1)
        << "the owner's next start brings it up to date";
}
