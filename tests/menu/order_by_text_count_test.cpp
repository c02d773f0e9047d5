/*
 * Follows a guest from the kind menu through the prompt for a title length to the list of matching
 * songs, states "1", "1_1" and "1_2". The list shows ten rows a page with the kind and a footer
 * below, and typed rows count over the whole list. The tests also cover the limits: rows and pages
 * past the list, lengths from ten on that share one list, rows too long for the menu area, and a
 * full queue.
 */
#include <gtest/gtest.h>

#include "core/lookups.h"
#include "core/module1.h"
#include "support/menu_fixture.h"

namespace {

// Title i of the fixture's 25 four-character titles; they sort in the order of i.
QString title(int i) {
    // Each title has four characters and differs in the second alone, so one length selects them
    // all and that character decides the order.
    return QString("第%1首歌").arg(testsupport::han_in_stroke_order(i));
}

class OrderByTextCountTest : public testsupport::MenuTest {
  protected:
    void SetUp() override {
        MenuTest::SetUp();
        const int16_t lin = add_singer("林雨晴", 0);
        const int16_t zhang = add_singer("張志明", 1);
        // 25 four-character Mandarin titles, so the list has three pages.
        for (int i = 1; i <= 25; ++i) {
            // Odd titles go to 林雨晴 and even ones to 張志明, so the singer in a row's label also shows
            // which title was read: i = 10 becomes song 104010 by 張志明.
            add_song(QString("104%1").arg(i, 3, 10, QChar('0')), 1, title(i), i % 2 ? lin : zhang);
        }
        add_song("110001", 1, "我們一起走過的那些年", lin);
        add_song("112001", 1, "十二個字的長長長長長歌名", zhang);
        add_song("711001", 7, "維港晚風吹過十一個字", zhang);
    }
};

TEST_F(OrderByTextCountTest, KindMenuKeys) {
    press("1");
    EXPECT_EQ(screen->menu_state, "1");
    EXPECT_EQ(lines(), QStringList({"請輸入曲目種類", "0.台語", "1.國語", "2.客語", "3.英語", "4.日語",
                                    "5.兒歌", "6.其它", "7.粵語", "9.上一目錄"}));
    EXPECT_EQ(screen->Picture1->items().last().y, 9 * screen->Picture1->TextHeight())
        << "9.上一目錄 stays on its line";
    // 8 is no kind: the key is swallowed, neither shown in the label nor kept for the next entry.
    press("8");
    EXPECT_EQ(screen->menu_state, "1");
    EXPECT_TRUE(screen->key_input.isEmpty());
    EXPECT_TRUE(label().isEmpty());
    press("\n");
    EXPECT_EQ(screen->menu_state, "1");

    press("7");
    EXPECT_EQ(screen->menu_state, "1_1");
    EXPECT_EQ(screen->chosen_kind, 7);
    EXPECT_EQ(lines(), QStringList({"請輸入您所想要瀏覽的 ", "粵語 歌的字數,", "然後再按確定開始選歌..",
                                    "選\"0\"可回主目錄...0"}));
}

TEST_F(OrderByTextCountTest, PromptKeys) {
    // The first 1 opens the kind menu and the second picks Mandarin, which leads to the prompt.
    press("11");
    press("\n");
    EXPECT_EQ(screen->menu_state, "1_1") << "Enter with nothing typed does nothing";
    press("3.");
    EXPECT_TRUE(label().isEmpty()) << "'.' erases the last digit";
    // The fixture has no Mandarin title of nine characters. The guest stays at the prompt with the
    // digits cleared and can type another length at once.
    press("9\n");
    EXPECT_EQ(label(), "沒有這種組合!!");
    EXPECT_EQ(screen->menu_state, "1_1");
    EXPECT_TRUE(screen->key_input.isEmpty());
    press("0\n");
    EXPECT_EQ(screen->menu_state, "0") << "Enter 0 goes back to the top menu";
}

TEST_F(OrderByTextCountTest, ListPagesNumberRowsAcrossPages) {
    press(
        "11"
        "4\n");
    ASSERT_EQ(screen->menu_state, "1_2");
    QStringList page = lines();
    // Ten rows, the kind line and the page footer; short pages are filled up with bare numbers, so
    // the count stays the same.
    ASSERT_EQ(page.size(), 12);
    EXPECT_EQ(page[0], "001." + title(1) + "--林雨晴");
    EXPECT_EQ(page[9], "010." + title(10) + "--張志明");
    EXPECT_EQ(page[10], "國語 類");
    EXPECT_EQ(page[11].trimmed(), "第 1 頁 選\"0\"可回主選單");

    press("-");
    EXPECT_EQ(screen->page_no, 1) << "'-' on page 1 does nothing";
    press("++");
    page = lines();
    EXPECT_EQ(screen->page_no, 3);
    // Page 3 starts at 2 * 10 + 1 = 21. With 25 titles its first five rows are filled and row 26
    // is the first bare one.
    EXPECT_EQ(page[0], "021." + title(21) + "--林雨晴");
    EXPECT_EQ(page[5], "026.") << "rows past the list show their number only";
    EXPECT_EQ(page[11].trimmed(), "第 3 頁 選\"0\"可回主選單");

    // Set directly, to reach the upper limit without paging there key by key.
    screen->page_no = 500;
    press("+");
    EXPECT_EQ(screen->page_no, 500) << "'+' on page 500 does nothing";
    press("-");
    // '-' leads to page 499, whose first row is 498 * 10 + 1 = 4981. Three digits are the least
    // width of a row number, so longer ones are printed whole.
    EXPECT_EQ(lines()[0], "4981.") << "pages past the table show numbers only";
}

TEST_F(OrderByTextCountTest, OrderingARowQueuesItFromAnyPage) {
    press(
        "11"
        "4\n"
        "+");
    ASSERT_EQ(screen->page_no, 2);
    press("3\n");  // row 3 of the whole list, not of page 2
    EXPECT_EQ(order_queue.head().number, "104003");
    EXPECT_EQ(screen->page_no, 2) << "the page stays";
    const QStringList page = lines();
    EXPECT_EQ(page[0].left(4), "011.");
    EXPECT_EQ(page[10], "國語 類");
    EXPECT_EQ(page[11], "成功點入:" + title(3) + "--林雨晴....")
        << "the ordered label goes under the kind line";
    EXPECT_TRUE(screen->key_input.isEmpty());

    // Works only because the digits of the last order were cleared; otherwise Enter would see 313.
    press("13\n");
    EXPECT_EQ(order_queue.at(1).number, "104013");
}

TEST_F(OrderByTextCountTest, EmptyOrMissingRowsOrderNothingSaySoAndClearTheDigits) {
    press(
        "11"
        "4\n");
    // 26 is one past the list and 2000 far past it. "00" has the value zero but is not the single
    // "0" that leaves the list.
    for (const QString row : {"26", "00", "2000"}) {
        press(row + "\n");
        EXPECT_EQ(order_queue.size(), 0) << row.toStdString();
        EXPECT_EQ(label(), "沒有這一行") << row.toStdString();
        EXPECT_TRUE(screen->key_input.isEmpty()) << row.toStdString();
    }
    press("3\n");
    EXPECT_EQ(order_queue.head().number, "104003") << "the next digits make a number of their own";
    press("0\n");
    EXPECT_EQ(screen->menu_state, "1") << "Enter 0 in the list goes back to the kind menu";
}

TEST_F(OrderByTextCountTest, LongTitlesAreGroupedFromTenCharactersOn) {
    // Lengths from ten on share one list, so 10, 12 and even 99999 must give the same two titles,
    // the shorter one first.
    for (const QString length : {"10", "12", "99999"}) {
        press(
            "1"
            "1" +
            length + "\n");
        ASSERT_EQ(screen->menu_state, "1_2") << length.toStdString();
        const QStringList page = lines();
        EXPECT_EQ(page[0], "001.我們一起走過的那些年--林雨晴");
        EXPECT_EQ(page[1], "002.十二個字的長長長長長歌名--張志明");
        EXPECT_EQ(page[2], "003.");
        // Enter 0 goes back to the kind menu and 9 to the top menu, where the next round's keys
        // have to start.
        press("0\n9");
    }
    press(
        "17"
        "11\n");
    EXPECT_EQ(lines()[0], "001.維港晚風吹過十一個字--張志明");
    EXPECT_EQ(lines()[10], "粵語 類");
}

TEST_F(OrderByTextCountTest, LongRowsStayInsideTheMenuAreaWithTheirSingerWhole) {
    const QString group = "東海岸青少年合唱團";
    // Twelve characters like 112001, which it follows as row 3; with the nine-character group name
    // the row is too long even when shrunk.
    add_song("112002", 1, "外婆家門前那條彎彎的小河", add_singer(group, 2));
    press("1112\n");
    ASSERT_EQ(lines()[2].left(4), "003.");
    press("3\n");
    // Only the drawn row is shortened: the queue keeps the label in full.
    EXPECT_EQ(order_queue.head().label, "外婆家門前那條彎彎的小河--" + group);
    const platform::TextCanvas& area = *screen->Picture1;
    for (const auto& item : area.items()) {
        SCOPED_TRACE(item.text.toStdString());
        EXPECT_LE(item.x + item.width, area.ScaleWidth()) << "nothing runs off the right edge";
        // Text may shrink to 0.7 of the 43-point menu type, about 30.1 points, and no further; the
        // tiny margin allows for floating-point rounding.
        EXPECT_GE(item.font_size, 0.7 * 43 - 1e-9);
    }
    const QStringList page = lines();
    EXPECT_EQ(page[1], "002.十二個字的長長長長長歌名--張志明") << "shrunk, not cut";
    // U+2026 is the ellipsis. The title is cut before it, while the singer's name after the dashes
    // must survive whole.
    EXPECT_TRUE(page[2].startsWith("003.外婆家") && page[2].contains(QChar(0x2026)) &&
                page[2].endsWith("--" + group))
        << page[2].toStdString();
    EXPECT_TRUE(page[11].startsWith("成功點入:外婆") && page[11].endsWith("--" + group + "...."))
        << page[11].toStdString();
}

TEST_F(OrderByTextCountTest, OrderingIntoAFullQueueSaysSo) {
    fill_order_queue({"104001", "x"});
    // Kind menu, Mandarin, length 4 and Enter, then row 3 and Enter, all in one run of keys.
    press("114\n3\n");
    EXPECT_EQ(label(), "點歌已滿!");
    EXPECT_TRUE(screen->key_input.isEmpty());
    EXPECT_EQ(order_queue.songs().back().label, "x");
    // The count alone would also fit a success message; together with the unchanged last entry it
    // shows the normal page still standing.
    EXPECT_EQ(lines().size(), 12) << "no 成功點入: line";
}

}  // namespace
