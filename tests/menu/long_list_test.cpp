// A list longer than the song table's usual 1,501 rows, on the main screen: its pages, its row numbers
// and the rows typed from any page, by title length and by singer, and a page turned after another room
// registered a song. On the file and on a venue's server.
#include <gtest/gtest.h>

#include "core/database.h"
#include "core/lookups.h"
#include "core/module1.h"
#include "support/menu_fixture.h"

using core::m1;

namespace {

constexpr int kSongs = 1600;

// Title i (1-based) of the list, three characters: they sort in the order of i.
QString title(int i) {
    return QStringLiteral("曲") + testsupport::han_in_stroke_order(1 + i / 40) +
           testsupport::han_in_stroke_order(i % 40);
}

QString number(int i) {
    return QStringLiteral("203%1").arg(i, 4, 10, QChar('0'));
}

class LongListTest : public testsupport::MenuTest {
  protected:
    void SetUp() override {
        MenuTest::SetUp();
        singer = add_singer("客家歌王", 1);
        core::Transaction all(db_path());
        for (int i = 1; i <= kSongs; ++i) add_song(number(i), 2, title(i), singer);
        all.commit();
    }

    // Row `row` (1-based) as a page of the title-length list prints it.
    static QString row_line(int row, const QString& label) {
        return QStringLiteral("%1.").arg(row, 3, 10, QChar('0')) + label;
    }

    void expect_page(int16_t page, const std::function<QString(int row)>& label) {
        ASSERT_EQ(screen->page_no, page);
        const QStringList shown = lines();
        ASSERT_GE(shown.size(), 10);
        for (int i = 0; i < 10; ++i) {
            const int row = 10 * (page - 1) + i + 1;
            EXPECT_EQ(shown[i], row_line(row, row <= kSongs ? label(row) : QString())) << "page " << page;
        }
    }

    int16_t singer = 0;
};

TEST_F(LongListTest, PagesRowNumbersAndTypedRowsByTitleLength) {
    press("123\n");
    ASSERT_EQ(screen->menu_state, "1_2");
    EXPECT_EQ(m1().song_table.count(), kSongs);
    EXPECT_EQ(m1().song_table.size(), kSongs);
    const auto song_label = [](int row) { return title(row) + "--客家歌王"; };
    expect_page(1, song_label);

    // Pages 6 and 7 hold the two sides of the first block's end; the list's last rows end page 160.
    struct Step {
        const char* keys;
        int16_t page;
    } const steps[] = {{"+++++", 6}, {"+", 7}, {"-", 6}, {"+", 7}};
    for (const Step& step : steps) {
        press(step.keys);
        expect_page(step.page, song_label);
    }
    screen->page_no = 159;
    press("+");
    expect_page(160, song_label);
    press("+");
    expect_page(161, song_label);  // past the list: numbers alone

    press("-");
    struct Typed {
        int row;
        QString queued;  // empty: nothing is queued, and the guest is told
    } const typed[] = {
        {kSongs, number(kSongs)}, {5, number(5)}, {61, number(61)}, {1501, number(1501)}, {kSongs + 1, {}}};
    for (const Typed& t : typed) {
        const int before = order_queue.size();
        press(QString::number(t.row) + "\n");
        EXPECT_EQ(screen->page_no, 160) << "the page stays";
        if (t.queued.isEmpty()) {
            EXPECT_EQ(order_queue.size(), before) << t.row;
            EXPECT_EQ(label(), "沒有這一行");
        } else {
            ASSERT_EQ(order_queue.size(), before + 1) << t.row;
            EXPECT_EQ(order_queue.at(before).number, t.queued);
            EXPECT_EQ(lines()[11], "成功點入:" + song_label(t.row) + "....") << "under the kind line";
        }
    }
}

TEST_F(LongListTest, PagesAndTypedRowsOfASingersSongs) {
    press("2");
    press("2");  // male singers: the one singer is row 1
    press("1\n");
    ASSERT_EQ(screen->menu_state, "2_2");
    EXPECT_EQ(m1().song_table.count(), kSongs);
    screen->page_no = 6;
    press("+");
    const QStringList shown = lines();
    EXPECT_EQ(shown[0], row_line(61, title(61)));
    EXPECT_EQ(shown[9], row_line(70, title(70)));
    EXPECT_EQ(shown[10], "歌手:客家歌王");
    press("1600\n");
    ASSERT_EQ(order_queue.size(), 1);
    EXPECT_EQ(order_queue.head().number, number(kSongs));
    EXPECT_EQ(lines()[11], "成功點入:" + title(kSongs) + "....");
}

TEST_F(LongListTest, APageTurnedAfterAnotherRoomRegisteredASongShowsTheListAsItStands) {
    press("123\n");
    screen->page_no = 5;
    press("+");  // page 6: rows 51-60, the end of the first block read
    EXPECT_EQ(lines()[9], row_line(60, title(60) + "--客家歌王"));
    add_song("2030000", 2,
             QStringLiteral("曲") + testsupport::han_in_stroke_order(0) + testsupport::han_in_stroke_order(0),
             singer);  // first of the list now
    press("+");
    EXPECT_EQ(m1().song_table.count(), kSongs + 1);
    const auto song_label = [](int row) { return title(row - 1) + "--客家歌王"; };
    expect_page(7, song_label);
    press("-");
    expect_page(6, song_label);  // read again: page 6 and page 7 meet, no title on both
    press("60\n");
    EXPECT_EQ(order_queue.head().number, number(59));
}

}  // namespace
