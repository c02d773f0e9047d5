// Registration dates: one stored form, and every stored form read as the date it names, in C++ and in
// the SQL of either engine.
#include "core/song_date.h"

#include <gtest/gtest.h>

#include "core/database.h"
#include "core/module1.h"
#include "support/catalog_rows.h"
#include "support/station_fixture.h"

namespace {

struct DateCase {
    const char* text;
    const char* stored;  // song_date_text(); the SQL expression gives the same for a date
    bool date;           // read_song_date() reads a date
};

const DateCase kDates[] = {
    {"2026/12/25", "2026/12/25", true},
    {"2026-12-25", "2026/12/25", true},
    {"2026/2/1", "2026/02/01", true},
    {"2026-2-1", "2026/02/01", true},
    {"2026/10/01", "2026/10/01", true},
    {"2026/1/31", "2026/01/31", true},
    {" 2026/3/5 ", "2026/03/05", true},
    {"2026/3/5 12:30", "2026/03/05", true},
    {"2026/02/30", "2026/02/30", false},
    {"2026/13/01", "2026/13/01", false},
    {"2026/1-5", "2026/1-5", false},
    {"明天", "明天", false},
    {"", "", false},
};

TEST(SongDateTest, EveryFormReadsAsItsDateAndIsStoredPadded) {
    for (const DateCase& c : kDates) {
        EXPECT_EQ(core::read_song_date(QString::fromUtf8(c.text)).isValid(), c.date) << c.text;
        EXPECT_EQ(core::song_date_text(QString::fromUtf8(c.text)), QString::fromUtf8(c.stored)) << c.text;
    }
    EXPECT_EQ(core::song_date_text(QDate(2026, 2, 1)), "2026/02/01");
}

class SongDateSqlTest : public testsupport::StationTest {};

TEST_F(SongDateSqlTest, TheCatalogReadsEveryStoredFormAsTheStationStoresIt) {
    int n = 0;
    for (const DateCase& c : kDates) {
        if (c.date) add_song(QString::number(++n), 1, "歌", 1, {}, QString::fromUtf8(c.text));
    }
    const QStringList read = testsupport::catalog_rows("SELECT " + core::song_date_sql("song_build_date") +
                                                       " AS d FROM song ORDER BY CAST(song_num AS INTEGER)");
    QStringList expected;
    for (const DateCase& c : kDates) {
        if (c.date) expected << QString::fromUtf8(c.stored);
    }
    EXPECT_EQ(read, expected);
    // Compared as dates: "2026/2/1" is before "2026/10/01", "2026-12-25" after "2026/03/05".
    core::Statement since_march(u"SELECT song_build_date FROM song WHERE ");
    since_march.compare_codes(core::song_date_sql("song_build_date"), u">=",
                              core::song_date_text(QDate(2026, 3, 5)));
    QStringList since;
    auto set =
        core::open_recordset(since_march.add(u" ORDER BY CAST(song_num AS INTEGER)"), core::m1().db_path);
    for (; !set->Eof(); set->MoveNext()) since << set->value(0).toString();
    EXPECT_EQ(since, QStringList({"2026/12/25", "2026-12-25", "2026/10/01", " 2026/3/5 ", "2026/3/5 12:30"}));
}

}  // namespace
