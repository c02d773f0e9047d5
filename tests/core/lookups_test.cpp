/*
 * Checks the catalog lookups: names and locations by key, lists of songs and singers, and queueing
 * a song by its number. Tests start from the same small catalog and read either a returned value
 * or the rows that the loaders leave in the shared tables of m1(). Those tables outlive a call, so
 * a loader has to clear what a longer list left behind. A miss is an ordinary result and not an
 * exception: a 找不到 text, kFalse, or -1 from queue_song.
 */
#include "core/lookups.h"

#include <gtest/gtest.h>

#include "core/database.h"
#include "support/station_fixture.h"

using namespace core;

namespace {

class LookupsTest : public testsupport::StationTest {
  protected:
    // Title lengths are chosen to separate the lists: two titles of four characters, one of five
    // that must stay out of the four-character list, and one each of ten, eleven and twelve for
    // the long-title list. The kind 0 song names a singer code that has no row.
    void SetUp() override {
        StationTest::SetUp();
        lin = add_singer("林雨晴", 0);
        chen = add_singer("陳曉薇", 0);
        zhang = add_singer("張志明", 1);
        add_song("104001", 1, "月光小路", lin, "/m/104001.mpg");
        add_song("104002", 1, "等你回家", zhang);
        add_song("105001", 1, "春天的約定", chen);
        add_song("110001", 1, "我們一起走過的那些年", lin);       // 10
        add_song("111001", 1, "一首唱給遠方朋友的歌謠", zhang);   // 11
        add_song("112001", 1, "十二個字的長長長長長歌名", chen);  // 12
        add_song("004001", 0, "港口的燈", 999);                   // no such singer
    }

    // Reads rows without checking the size, so rows must not exceed the table. Asking for one row
    // more than the list holds shows where it ends, as an empty label.
    static QStringList labels(int rows) {
        QStringList out;
        for (int r = 0; r < rows; ++r) out << m1().song_table[r].label;
        return out;
    }

    // Taken from what add_singer returns, so the tests need not assume how the catalog numbers its
    // singers.
    int16_t lin = 0, chen = 0, zhang = 0;
};

// A missing song is answered with its number attached, a missing singer with the bare text.
TEST_F(LookupsTest, NamesAndLocations) {
    EXPECT_EQ(singer_name_of(lin), "林雨晴");
    EXPECT_EQ(singer_name_of(30000), "找不到");
    EXPECT_EQ(song_name_of("104001"), "月光小路");
    EXPECT_EQ(song_name_of("9999"), "找不到9999");
    EXPECT_EQ(song_location_of("104001"), "/m/104001.mpg");
    EXPECT_EQ(song_location_of("9999"), "找不到9999");
}

TEST_F(LookupsTest, SingerCodesPast16BitsNameTheirOwnSinger) {
    // 65537 would be singer 1 (林雨晴) if a code were cut to 16 bits.
    execute_sql("INSERT INTO singer (singer_code, singer_name, singer_sex) VALUES (65537, '高音', 2)",
                db_path());
    add_song("104009", 1, "高山青青", 65537);
    EXPECT_EQ(singer_name_of(65537), "高音");
    EXPECT_EQ(queue_song(order_queue, "104009"), 0);
    EXPECT_EQ(order_queue.head().label, "高山青青--高音");
    ASSERT_EQ(load_songs_by_kind(1, 4), kTrue);
    // By stroke count: 月 (4), 高 (10), 等 (12).
    EXPECT_EQ(labels(3), QStringList({"月光小路--林雨晴", "高山青青--高音", "等你回家--張志明"}));
    ASSERT_EQ(load_songs_by_singer(65537), kTrue);
    EXPECT_EQ(m1().song_table[0].label, "高山青青");
}

// The result is the index of the slot taken. A song whose singer is missing is queued all the
// same, with 找不到 in the singer's half of its label.
TEST_F(LookupsTest, QueueSongFillsFirstFreeSlotWithLabel) {
    EXPECT_EQ(queue_song(order_queue, "104001"), 0);
    EXPECT_EQ(queue_song(order_queue, "104001"), 1) << "the same song twice takes two slots";
    EXPECT_EQ(queue_song(order_queue, "004001"), 2);
    EXPECT_EQ(order_queue.head().number, "104001");
    EXPECT_EQ(order_queue.head().label, "月光小路--林雨晴");
    EXPECT_EQ(order_queue.at(2).label, "港口的燈--找不到");
    EXPECT_EQ(order_queue.size(), 3);
}

TEST_F(LookupsTest, QueueSongRefusesUnknownNumbersAndAFullQueue) {
    EXPECT_EQ(queue_song(order_queue, "9999"), -1);
    EXPECT_EQ(order_queue.size(), 0);
    // An apostrophe put unescaped into an SQL literal would end it early, so this number is found
    // only if the lookup quotes it properly.
    add_song("O'9", 1, "引號歌", lin);
    EXPECT_EQ(queue_song(order_queue, "O'9"), 0);
    EXPECT_EQ(order_queue.head().number, "O'9");

    fill_order_queue({"104002", "x"});
    // A copy, so the comparison below is with the queue as it was before the two refused calls.
    const auto before = order_queue.songs();
    // The two refusals have different codes, and an unknown number gives -1 even while the queue
    // is full.
    EXPECT_EQ(queue_song(order_queue, "104001"), kQueueFull);
    EXPECT_EQ(queue_song(order_queue, "9999"), -1) << "a number not in the catalog is still no song";
    EXPECT_EQ(order_queue.songs().back().number, before.back().number);
    EXPECT_EQ(order_queue.songs().back().label, "x");
}

TEST_F(LookupsTest, SongsByKindShortAndLongTitles) {
    EXPECT_EQ(load_songs_by_kind(1, 4), kTrue);
    EXPECT_EQ(labels(3), QStringList({"月光小路--林雨晴", "等你回家--張志明", ""}));
    EXPECT_EQ(m1().song_table[0].number, "104001");

    // Asking for 12 also brings the titles of ten and eleven characters, shorter ones first.
    ASSERT_EQ(load_songs_by_kind(1, 12), kTrue);
    const QStringList long_titles = labels(4);
    EXPECT_EQ(long_titles, QStringList({"我們一起走過的那些年--林雨晴", "一首唱給遠方朋友的歌謠--張志明",
                                        "十二個字的長長長長長歌名--陳曉薇", ""}));
    load_songs_by_kind(1, 10);
    EXPECT_EQ(labels(4), long_titles) << "any length of ten or more gives the same list";

    EXPECT_EQ(load_songs_by_kind(0, 4), kTrue);
    EXPECT_EQ(m1().song_table[0].label, "港口的燈--找不到");
}

TEST_F(LookupsTest, LoaderEmptiesRowsPastItsResult) {
    // Starts from a table that is too long and full of stale rows. The three songs found take rows
    // 0 to 2, so everything from row 3 on must come out blank.
    m1().song_table.assign(QVector<SongRow>(kSongTableRows + 10, {"x", "y"}));
    ASSERT_EQ(load_songs_by_kind(1, 12), kTrue);
    for (int r = 3; r < m1().song_table.size(); ++r) {
        ASSERT_TRUE(m1().song_table[r].number.isEmpty() && m1().song_table[r].label.isEmpty()) << r;
    }
    // A search that finds nothing still resets the table: it returns to its usual size with no
    // number left in it.
    EXPECT_EQ(load_songs_by_kind(1, 0), kFalse);
    EXPECT_EQ(m1().song_table.size(), kSongTableRows);
    for (int r = 0; r < m1().song_table.size(); ++r) ASSERT_TRUE(m1().song_table[r].number.isEmpty()) << r;
}

TEST_F(LookupsTest, SingersBySexAndSongsBySinger) {
    ASSERT_EQ(load_singers_by_sex(0), kTrue);
    EXPECT_EQ(m1().singer_table[0].code, QString::number(lin));
    EXPECT_EQ(m1().singer_table[0].name, "林雨晴");
    EXPECT_EQ(m1().singer_table[1].name, "陳曉薇");
    // An empty code marks the end of the list, since only two singers have sex 0.
    EXPECT_TRUE(m1().singer_table[2].code.isEmpty());
    EXPECT_EQ(load_singers_by_sex(2), kFalse);

    ASSERT_EQ(load_songs_by_singer(lin), kTrue);
    // By title length, then title; labels are the titles alone.
    EXPECT_EQ(m1().song_table[0].label, "月光小路");
    EXPECT_EQ(m1().song_table[1].label, "我們一起走過的那些年");
    EXPECT_EQ(load_songs_by_singer(30000), kFalse);
}

TEST_F(LookupsTest, TablesGrowForLongLists) {
    for (int i = 0; i < 1600; ++i) {
        // Numbers run from 1030000 to 1031599 and titles cycle through ten texts of three
        // characters: i = 17 gives number 1030017 and title 歌7曲. All 1600 therefore fall in the
        // one list for kind 2, length 3.
        add_song(QString("103%1").arg(i, 4, 10, QChar('0')), 2, QString("歌%1").arg(i % 10) + "曲", chen);
    }
    // Zero padding makes text order agree with numeric order, so the last singer is 團體1099 at row
    // 1099.
    for (int i = 0; i < 1100; ++i) add_singer(QString("團體%1").arg(i, 4, 10, QChar('0')), 2);
    ASSERT_EQ(load_singers_by_sex(2), kTrue);
    EXPECT_EQ(m1().singer_table.size(), 1100);
    EXPECT_EQ(m1().singer_table[1099].name, "團體1099");
    ASSERT_EQ(load_songs_by_kind(2, 3), kTrue);
    // The table is exactly as long as the list, with no blank row after the last song, so a reader
    // must stop at size() as well as at a blank row.
    ASSERT_EQ(m1().song_table.size(), 1600);
    EXPECT_FALSE(m1().song_table[1599].number.isEmpty());
    load_songs_by_kind(1, 4);
    EXPECT_EQ(m1().song_table.size(), kSongTableRows) << "a shorter list gives the usual table back";
}

}  // namespace
