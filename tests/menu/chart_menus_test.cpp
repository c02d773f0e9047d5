#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>

#include "core/database.h"
#include "core/module1.h"
#include "core/play_history.h"
#include "support/menu_fixture.h"

namespace {

// Title i of the fixture's titles; they sort in the order of i.
QString title(int i) {
    return QString("第%1首歌").arg(testsupport::han_in_stroke_order(i));
}

// 25 Mandarin songs on the chart, song i played 30 - i times (song 1 first), and two Taiwanese ones;
// songs 1 to 12 are new, song i registered i days ago.
class ChartMenusTest : public testsupport::MenuTest {
  protected:
    void SetUp() override {
        MenuTest::SetUp();
        const int16_t lin = add_singer("林雨晴", 0);
        const QDate today = QDate::currentDate();
        const int64_t now = QDateTime::currentSecsSinceEpoch();
        core::Transaction many(db_path());
        for (int i = 1; i <= 25; ++i) {
            const QString date = i <= 12 ? today.addDays(-i).toString("yyyy/M/d") : QString("2020/01/01");
            add_song(number(i), 1, title(i), lin, {}, date);
            for (int play = 0; play < 30 - i; ++play) {
                core::execute_sql(QString("INSERT INTO play_history (play_song_num, play_time, play_room, "
                                          "play_seconds) VALUES ('%1', %2, 'A', 200)")
                                      .arg(number(i))
                                      .arg(now - 3600 - play),
                                  db_path());
            }
        }
        add_song("004001", 0, "雨夜花開", lin, {}, "2020/01/01");
        core::execute_sql(QString("INSERT INTO play_history (play_song_num, play_time, play_room, "
                                  "play_seconds) VALUES ('004001', %1, 'B', 90)")
                              .arg(now - 60),
                          db_path());
        many.commit();
    }
    static QString number(int i) { return QString("104%1").arg(i, 3, 10, QChar('0')); }
};

TEST_F(ChartMenusTest, ChartListsTheMostSungTenToAPageWithTheirCounts) {
    press("8");
    ASSERT_EQ(screen->menu_state, "8");
    EXPECT_EQ(lines(), QStringList({"排行榜 請選擇種類", "8.全部", "0.台語  1.國語", "2.客語  3.英語",
                                    "4.日語  5.兒歌", "6.其它  7.粵語", "9.上一目錄"}));
    press("3");
    EXPECT_EQ(screen->menu_state, "8") << "no English song was sung";
    EXPECT_EQ(label(), ui::ChartWalk::kNoChart);

    press("8");
    ASSERT_EQ(screen->menu_state, "8_1");
    QStringList page = lines();
    ASSERT_EQ(page.size(), 12);
    EXPECT_EQ(page[0], "001." + title(1) + "--林雨晴 29次");
    EXPECT_EQ(page[9], "010." + title(10) + "--林雨晴 20次");
    EXPECT_EQ(page[10], "排行榜 全部");
    EXPECT_EQ(page[11].trimmed(), "第 1 頁 選\"0\"可回主選單");

    press("+");
    EXPECT_EQ(lines()[0], "011." + title(11) + "--林雨晴 19次");
    press("++");
    EXPECT_EQ(screen->page_no, 3) << "paging stops at the last page that holds songs";
    EXPECT_EQ(lines()[5], "026.雨夜花開--林雨晴 1次");

    press("2\n");  // row 2, typed on page 3
    EXPECT_EQ(order_queue.head().number, number(2));
    EXPECT_TRUE(lines().contains("成功點入:" + title(2) + "--林雨晴...."))
        << lines().join('\n').toStdString();
    EXPECT_TRUE(screen->key_input.isEmpty());
    press("99\n");  // a row that names no song: said, and the digits go
    EXPECT_TRUE(screen->key_input.isEmpty());
    EXPECT_EQ(screen->Label1->text(), "沒有這一行");
    press("..0\n");
    EXPECT_EQ(screen->menu_state, "8");

    press("0");  // one kind
    ASSERT_EQ(screen->menu_state, "8_1");
    EXPECT_EQ(lines()[0], "001.雨夜花開--林雨晴 1次");
    EXPECT_EQ(lines()[1], "002.");
    EXPECT_TRUE(lines().contains("排行榜 台語"));
    press("0\n9");
    EXPECT_EQ(screen->menu_state, "0");
}

TEST_F(ChartMenusTest, NewSongsListNewestFirstWithTheirDays) {
    press("9");
    ASSERT_EQ(screen->menu_state, "9_1");
    const QStringList page = lines();
    const QString day = QDate::currentDate().addDays(-1).toString("MM/dd");
    EXPECT_EQ(page[0], "001." + title(1) + "--林雨晴 " + day);
    EXPECT_EQ(page[9].left(4), "010.");
    EXPECT_EQ(page[10], "新歌 (60天內登錄)");
    press("+");
    EXPECT_EQ(lines()[1],
              "012." + title(12) + "--林雨晴 " + QDate::currentDate().addDays(-12).toString("MM/dd"));
    EXPECT_EQ(lines()[2], "013.");
    press("+");
    EXPECT_EQ(screen->page_no, 2);
    press("12\n");
    EXPECT_EQ(order_queue.head().number, number(12));
    press("0\n");
    EXPECT_EQ(screen->menu_state, "0");
    EXPECT_EQ(lines().first(), "   主目錄");
}

TEST_F(ChartMenusTest, WithoutNewSongsTheTopMenuStays) {
    core::execute_sql("UPDATE song SET song_build_date = '2020/01/01'", db_path());
    press("9");
    EXPECT_EQ(screen->menu_state, "0");
    EXPECT_EQ(label(), ui::ChartWalk::kNoNewSongs);
    press("1");
    EXPECT_EQ(screen->menu_state, "1") << "the next key acts at once";
}

}  // namespace
