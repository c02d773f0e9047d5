/*
 * Exercises the three menus that work on the song queue: ordering by number (3), deleting (4) and
 * moving a song to the front (5). All show the queue eight songs to a page, numbered 1 to 8 on
 * each page, so a typed row is relative to the page shown, unlike in the song lists. Tests either
 * queue songs directly and then press keys, or order them through menu 3, and afterwards compare
 * the order of the queue, the label and the redrawn page.
 */
#include <gtest/gtest.h>

#include "core/lookups.h"
#include "core/module1.h"
#include "support/menu_fixture.h"

namespace {

class QueueMenusTest : public testsupport::MenuTest {
  protected:
    void SetUp() override {
        MenuTest::SetUp();
        const int16_t lin = add_singer("林雨晴", 0);
        for (int i = 1; i <= 12; ++i) add_song(QString("104%1").arg(i, 3, 10, QChar('0')), 1, title(i), lin);
        add_song("9'1", 6, "有引號的歌", lin);
    }
    // Takes consecutive characters from U+4E00 on, so i = 1 gives U+4E01; the titles need only be
    // distinct here.
    static QString title(int i) { return QString("第%1首歌").arg(QChar(0x4E00 + i)); }
    // Queues through the core function without touching the screen, so it is called before a menu
    // is entered. A failed ASSERT leaves just this helper, not the test that called it.
    void queue(std::initializer_list<int> songs) {
        for (int i : songs)
            ASSERT_GE(core::queue_song(order_queue, QString("104%1").arg(i, 3, 10, QChar('0'))), 0);
    }
    // Pads with empty strings past the end of the queue, so a comparison checks the order and also
    // that nothing follows the last song.
    QStringList numbers(int count) const {
        QStringList out;
        for (int i = 0; i < count; ++i)
            out << (i < order_queue.size() ? order_queue.at(i).number : QString());
        return out;
    }
};

TEST_F(QueueMenusTest, EnteringShowsTheQueuePageWithBarsAndListCaptions) {
    queue({1, 2});
    EXPECT_EQ(screen->number_in->text(), "+");
    press("4");
    EXPECT_EQ(screen->menu_state, "4");
    const QStringList page = lines();
    // Eight rows, filled or not, and two footer lines.
    ASSERT_EQ(page.size(), 10);
    EXPECT_EQ(page[0], "1." + title(1) + "--林雨晴");
    EXPECT_EQ(page[1], "2." + title(2) + "--林雨晴");
    EXPECT_EQ(page[2], "3.");
    EXPECT_EQ(page[7], "8.");
    EXPECT_EQ(page[8].trimmed(), "第 1 頁");
    EXPECT_EQ(page[9], "刪除點歌 選 \"0\" 可回主目錄");
    const auto bars = screen->Picture1->boxes();
    ASSERT_EQ(bars.size(), 8);
    for (const auto& bar : bars) {
        EXPECT_EQ(bar.color, QColor(0, 255, 0));
        EXPECT_EQ(bar.width, screen->Picture1->ScaleWidth() + 1);
    }
    EXPECT_LT(bars[0].y, bars[1].y);

    press("0\n");
    EXPECT_EQ(screen->menu_state, "0");
    press("1");  // the captions stay for the rest of the run
    EXPECT_EQ(screen->number_de->text(), "上頁");
    EXPECT_EQ(screen->number_in->text(), "下頁");
    EXPECT_EQ(screen->number_enter->text(), "確定");
    EXPECT_EQ(screen->number_dot->text(), "C");
}

TEST_F(QueueMenusTest, OrderByNumberJumpsToThePageOfTheNewSong) {
    press("3");
    EXPECT_EQ(lines().last(), "曲目點歌 選 \"0\" 可回主目錄 ") << "the entry footer ends in a blank";
    press("104001\n");
    EXPECT_EQ(label(), title(1));
    EXPECT_EQ(lines()[0], "1." + title(1) + "--林雨晴");
    // Together with the first song this fills page 1 exactly, so the next song must open page 2: 8
    // / 8 + 1 = 2, as its first row.
    for (int i = 2; i <= 8; ++i) press(QString("104%1\n").arg(i, 3, 10, QChar('0')));
    press("104009\n");
    EXPECT_EQ(screen->page_no, 2) << "the ninth song is on page 2";
    EXPECT_EQ(lines()[0], "1." + title(9) + "--林雨晴");
    EXPECT_EQ(lines().last(), "曲目點歌 選 \"0\" 可回主目錄");

    press("555\n");
    EXPECT_EQ(label(), "沒這種歌!");
    EXPECT_EQ(order_queue.size(), 9);
    EXPECT_TRUE(screen->key_input.isEmpty());

    press("-");
    EXPECT_EQ(screen->page_no, 1);
    press("-");
    EXPECT_EQ(screen->page_no, 1);
    // Far past the last page of a nine-song queue, so '+' has nowhere to go.
    screen->page_no = 500;
    press("+");
    EXPECT_EQ(screen->page_no, 500);

    // A number holding a quote (typed from a keyboard layout that has one) is looked up safely.
    screen->key_input = "9'1";
    press("\n");
    EXPECT_EQ(label(), "有引號的歌");
    EXPECT_EQ(order_queue.at(9).number, "9'1");
}

TEST_F(QueueMenusTest, DeletingKeepsTheQueueWithoutGaps) {
    queue({1, 2, 3});
    press(
        "4"
        "1\n");
    EXPECT_EQ(label(), "刪了:" + title(1));
    EXPECT_EQ(numbers(4), QStringList({"104002", "104003", "", ""}));
    EXPECT_EQ(lines()[2], "3.");
    // Two songs are left after the first deletion, so row 2 is now the last one.
    press("2\n");
    EXPECT_EQ(numbers(2), QStringList({"104002", ""})) << "deleting the last song frees its slot";
    // Row 5 is on the page but empty, which is answered differently from the zero row below.
    press("5\n");
    EXPECT_EQ(label(), "沒歌可刪!");
    press("00\n");
    EXPECT_EQ(label(), " 輸入錯誤!");
    // 9 is not a row of the page and stays pending without a message, so the following 1 is
    // appended to it and Enter sees 91, again no row.
    press(
        "9\n"
        "1\n");
    EXPECT_EQ(screen->key_input, "91") << "rows above 8 are ignored and the digits kept";
    EXPECT_EQ(order_queue.size(), 1);
    // Two "." erase the 9 and the 1, and the Enter that follows finds no digits.
    press("..\n");
    EXPECT_EQ(order_queue.size(), 1) << "Enter with nothing typed does nothing";

    // Deleting on page 2 counts rows on that page; a full queue stays gap-free to its last slot.
    fill_order_queue({"104001", "x"}, 9);
    order_queue.append({"104002", "ten"});
    fill_order_queue({"104001", "x"});
    press(
        "+"
        "2\n");
    // Row 2 of page 2 is song 8 + 2 = 10, index 9 in the queue. The song "ten" stood there and a
    // filler has moved up into its place.
    EXPECT_EQ(order_queue.at(9).number, "104001");
    EXPECT_EQ(order_queue.size(), core::kQueueSlots - 1);
}

TEST_F(QueueMenusTest, InsertingMovesTheSongToTheHead) {
    queue({1, 2, 3, 4});
    press(
        "5"
        "3\n");
    // The chosen song goes to the front and those before it move back one place, while songs
    // behind its old place, here the fourth, stay where they are.
    EXPECT_EQ(numbers(4), QStringList({"104003", "104001", "104002", "104004"}));
    // The singer's name in the label gives way to the mark 插播.
    EXPECT_EQ(order_queue.head().label, title(3) + "--插播");
    EXPECT_EQ(lines()[0], "1." + title(3) + "--插播");
    EXPECT_EQ(lines().last(), "插歌功能 選 \"0\" 可回主目錄");
    EXPECT_TRUE(label().isEmpty());

    // From 3, 1, 2, 4 row 2 moves song 1 to the front; the 1 after it then picks the song that is
    // already there.
    press("2\n1\n");
    EXPECT_EQ(numbers(4), QStringList({"104001", "104003", "104002", "104004"}));
    press("1\n");  // the head stays, only its label changes
    EXPECT_EQ(numbers(4), QStringList({"104001", "104003", "104002", "104004"}));
    // Chosen at the head more than once, the song still carries the mark a single time.
    EXPECT_EQ(order_queue.head().label, title(1) + "--插播");

    press("6\n");
    EXPECT_EQ(label(), "沒歌可插!");
    press("00\n");
    EXPECT_EQ(label(), " 輸入錯誤!");
    EXPECT_EQ(order_queue.size(), 4);
}

TEST_F(QueueMenusTest, AFullQueueSaysSoAndPagingReachesEveryQueuedSong) {
    fill_order_queue({"104001", "x"}, core::kQueueSlots - 1);
    press("3104002\n");
    EXPECT_EQ(order_queue.size(), core::kQueueSlots);
    // Indexes count from zero: 5000 / 8 + 1 = 626 with no remainder, so the song is row 1 of that
    // page.
    EXPECT_EQ(screen->page_no, 626) << "the last slot, 5000, is on page 626";
    EXPECT_EQ(lines()[0], "1." + title(2) + "--林雨晴");
    press("-");
    EXPECT_EQ(screen->page_no, 625);
    press("+");
    EXPECT_EQ(screen->page_no, 626) << "the page of the last song can be reached again";
    press("+");
    EXPECT_EQ(screen->page_no, 626) << "and no page past it";

    press("104003\n");
    EXPECT_EQ(label(), "點歌已滿!");
    EXPECT_TRUE(screen->key_input.isEmpty());
    // The catalog is asked before the queue's room matters, so a wrong number is reported as such
    // even when nothing more fits.
    press("555\n");
    EXPECT_EQ(label(), "沒這種歌!") << "a number not in the catalog is still no song";
    EXPECT_EQ(order_queue.songs().back().number, "104002");

    // Deleting and moving page the same way: with 4,001 songs the last page is 501.
    order_queue.clear();
    fill_order_queue({"104001", "x"}, 4000);
    // The 4,001st song has index 4000, and 4000 / 8 + 1 = 501, so it stands alone in row 1 of the
    // last page.
    order_queue.append({"104004", "最後一首"});
    for (const QString state : {"4", "5"}) {
        SCOPED_TRACE(state.toStdString());
        // Enter 0 leaves the menu of the step before, ordering by number on the first round and
        // deleting on the second; the digit then opens the next one.
        press("0\n" + state);
        screen->page_no = 500;
        press("+");
        EXPECT_EQ(screen->page_no, 501);
        EXPECT_EQ(lines()[0], "1.最後一首");
        press("+");
        EXPECT_EQ(screen->page_no, 501);
    }
}

}  // namespace
