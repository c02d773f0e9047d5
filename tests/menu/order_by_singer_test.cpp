/*
 * Walks the path from the menu of singer groups to the pages of singers and on to one singer's
 * songs, states "2", "2_1" and "2_2", and back again. Singers come twelve to a page and songs ten,
 * and a typed row number counts from the start of the whole list, whatever page is shown. The
 * tests also check which input is cleared and which is kept: a singer row that cannot be opened
 * keeps its digits, whereas a refused song row drops them.
 */
#include <gtest/gtest.h>

#include "core/lookups.h"
#include "core/module1.h"
#include "support/menu_fixture.h"

using core::m1;

namespace {

// Singer i's name; the names sort in the order of i.
QString singer(int i) {
    // The names differ only in their last character, which alone decides their order.
    return QString("歌手%1").arg(testsupport::han_in_stroke_order(i));
}

class OrderBySingerTest : public testsupport::MenuTest {
  protected:
    void SetUp() override {
        MenuTest::SetUp();
        // 40 female singers (pages of twelve: 4 pages); singer 30 (page 3) has 12 songs.
        for (int i = 1; i <= 40; ++i) codes.push_back(add_singer(singer(i), 0));
        for (int s = 1; s <= 12; ++s) {
            // The title has one, two or three 歌 before its last character: s = 3 gives one, s = 1
            // two, s = 2 three. Sorted by length, rows 1-4 are s = 3, 6, 9, 12, rows 5-8 are 1, 4,
            // 7, 10, and rows 9-12 are 2, 5, 8, 11.
            add_song(QString("1%1").arg(s, 5, 10, QChar('0')), 1,
                     QString("歌").repeated(1 + s % 3) + testsupport::han_in_stroke_order(s), codes[29]);
        }
        add_song("200001", 2, "只一首", codes[12]);  // singer 13, first row of page 2
        add_singer("男歌手", 1);
    }
    // Codes of the female singers in creation order, counted from zero: singer i is codes[i - 1].
    std::vector<int16_t> codes;
};

TEST_F(OrderBySingerTest, SexMenuKeys) {
    press("2");
    EXPECT_EQ(screen->menu_state, "2");
    EXPECT_EQ(lines(), QStringList({"請輸入曲目種類", "1.女歌手", "2.男歌手", "3.團體or其它", "9.上一目錄"}));
    // None of these is an entry of this menu, so each must leave the state alone and nothing
    // pending.
    for (const QString key : {"4", "\n", "+"}) {
        press(key);
        EXPECT_EQ(screen->menu_state, "2") << key.toStdString();
        EXPECT_TRUE(screen->key_input.isEmpty());
    }
    press("3");  // no groups: an empty page of numbers
    EXPECT_EQ(screen->menu_state, "2_1");
    const QStringList page = lines();
    EXPECT_EQ(page.first(), "001.");
    EXPECT_EQ(page[11], "012.");
    EXPECT_EQ(page[12].trimmed(), "第 1 頁 選\"0\"可回主選單");
    press("0\n");
    EXPECT_EQ(screen->menu_state, "2");
    press("9");
    EXPECT_EQ(screen->menu_state, "0");
}

TEST_F(OrderBySingerTest, SingerRowsRunAcrossPagesAndOnlySingersWithSongsOpen) {
    press("21");
    EXPECT_EQ(lines()[0], "001." + singer(1));
    press("+");
    EXPECT_EQ(lines()[0], "013." + singer(13));
    press(
        "-"
        "13\n");  // typed on page 1, still singer 13
    ASSERT_EQ(screen->menu_state, "2_2");
    EXPECT_EQ(screen->chosen_singer_name, singer(13));
    EXPECT_EQ(lines()[0], "001.只一首");
    press("0\n");
    EXPECT_EQ(screen->menu_state, "2_1");

    press("1\n");  // singer 1 has no songs: nothing happens, the digits stay
    EXPECT_EQ(screen->menu_state, "2_1");
    EXPECT_EQ(screen->key_input, "1");
    // The "." erases the "1" kept from before, so that Enter sees 41 and not 141. There are 40
    // female singers, so row 41 is blank on the fourth page.
    press(
        "."
        "41\n");  // an empty row
    EXPECT_EQ(screen->menu_state, "2_1");
    // Two "." this time, because the refused 41 left two digits behind.
    press(
        ".."
        "5000\n");  // past the table
    EXPECT_EQ(screen->menu_state, "2_1");
    EXPECT_EQ(screen->key_input, "5000");
}

TEST_F(OrderBySingerTest, OrderingFromASingerReturnsToTheSingerPageLeft) {
    press(
        "21"
        "++");
    ASSERT_EQ(screen->page_no, 3);
    press("30\n");
    ASSERT_EQ(screen->menu_state, "2_2");
    EXPECT_EQ(screen->page_no, 1);
    QStringList page = lines();
    EXPECT_EQ(page[10], "歌手:" + singer(30));
    // By title length, then title: the one-character prefix titles come first.
    EXPECT_EQ(page[0], "001.歌" + QString(testsupport::han_in_stroke_order(3)));

    // Row 11 is the first of page 2 and holds the song made with s = 8, the third of the three-歌
    // titles.
    press(
        "+"
        "11\n");
    EXPECT_EQ(order_queue.head().label,
              "歌歌歌" + QString(testsupport::han_in_stroke_order(8)) + "--" + singer(30))
        << "the queue label names the singer";
    page = lines();
    EXPECT_EQ(page[0].left(4), "011.");
    // The table counts from zero, so entry 10 is row 11.
    EXPECT_EQ(page[11], "成功點入:" + m1().song_table[10].label + "....");
    press("1\n");
    EXPECT_EQ(order_queue.size(), 2);

    // "00" is used because a single "0" with Enter would leave the list. Row 13 is one past the
    // singer's twelve songs.
    for (const char* row : {"00", "13"}) {  // outside the table; an empty row inside it
        press(QString(row) + "\n");
        EXPECT_EQ(order_queue.size(), 2) << row;
        EXPECT_EQ(label(), "沒有這一行") << row;
        EXPECT_TRUE(screen->key_input.isEmpty()) << row;
    }
    press("0\n");
    EXPECT_EQ(screen->menu_state, "2_1");
    EXPECT_EQ(screen->page_no, 3);
    // Page 3 starts at row 2 * 12 + 1 = 25.
    EXPECT_EQ(lines()[0], "025." + singer(25));
}

TEST_F(OrderBySingerTest, OrderingIntoAFullQueueSaysSo) {
    press("2130\n");
    ASSERT_EQ(screen->menu_state, "2_2");
    fill_order_queue({"100001", "x"});
    press("1\n");
    EXPECT_EQ(label(), "點歌已滿!");
    EXPECT_TRUE(screen->key_input.isEmpty());
    // The last entry is still the filler, so the refused song did not overwrite it.
    EXPECT_EQ(order_queue.songs().back().label, "x");
}

}  // namespace
