// A row of "title--singer" printed into a list area: it shrinks, then cuts its title short, and never
// runs past the area's right edge.
#include <gtest/gtest.h>

#include "core/lookups.h"
#include "core/module1.h"
#include "platform/fonts.h"
#include "platform/text_canvas.h"
#include "support/qt_printers.h"
#include "ui/list_page.h"

using platform::TextCanvas;

namespace {

// The main screen's menu area on a 1024-pixel screen: 819 pixels wide, 43 points.
class ListRowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        area.resize(819, 768);
        area.setFontFace(platform::kKaiFace, 43);
    }
    const TextCanvas::Item& last_item() const { return area.items().last(); }
    TextCanvas area;
};

TEST_F(ListRowTest, ARowShrinksToAboutSeventyPercentThenCutsItsTitleKeepingTheSinger) {
    struct Case {
        QString lead, label, trail;
        QString shown;  // the text printed
        bool shrunk;    // printed below 43 points
    } cases[] = {
        {"001.", "月光小路--林雨晴", "", "001.月光小路--林雨晴", false},
        {"008.", "一首唱給遠方朋友的歌謠--海風樂隊", "", "008.一首唱給遠方朋友的歌謠--海風樂隊", true},
        {"009.", "外婆家門前那條彎彎的小河--東海岸青少年合唱團", "", "", true},
        {"成功點入:", "外婆家門前那條彎彎的小河--東海岸青少年合唱團", "....", "", true},
        {"", "外婆家門前那條彎彎的小河與那座石橋和那棵老榕樹", "", "", true},
        {"", "外婆家門前那條彎彎的小河與那座石橋和那棵老榕樹--插播", "", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.lead + c.label + c.trail).toStdString());
        area.Cls();
        area.setCurrentX(0);
        area.setCurrentY(300);
        ui::print_list_row(area, c.lead, c.label, c.trail);
        const TextCanvas::Item& row = last_item();
        EXPECT_LE(row.x + row.width, area.ScaleWidth()) << "inside the area";
        EXPECT_GE(row.font_size, ui::kSmallestRowFont * 43);
        EXPECT_EQ(row.font_size < 43, c.shrunk) << row.font_size;
        EXPECT_TRUE(row.text.startsWith(c.lead));
        EXPECT_TRUE(row.text.endsWith(
            c.label.mid(c.label.lastIndexOf("--") < 0 ? c.label.size() : c.label.lastIndexOf("--")) +
            c.trail))
            << "the singer and the trail stay whole: " << row.text.toStdString();
        if (!c.shown.isEmpty()) {
            EXPECT_EQ(row.text, c.shown);
            if (c.shrunk) {
                EXPECT_GT(area.TextWidth(row.text, row.font_size + 0.75), area.ScaleWidth() - row.x)
                    << "shrunk no more than needed";
            }
        } else {
            EXPECT_TRUE(row.text.contains(QChar(0x2026))) << "the title is cut short with …";
            EXPECT_DOUBLE_EQ(row.font_size, ui::kSmallestRowFont * 43);
        }
        EXPECT_DOUBLE_EQ(area.FontSize(), 43) << "the area keeps its font";
        EXPECT_EQ(area.CurrentX(), 0);
        EXPECT_EQ(area.CurrentY(), 300 + area.TextHeight()) << "the next line is one line of 43 points down";
    }
}

// A singer's name too long for the row even with the whole title cut: the row is cut from its end and
// still ends inside the area.
TEST_F(ListRowTest, ASingerTooLongForTheRowIsCutFromItsEnd) {
    ui::print_list_row(area, "001.", "海風--" + QString("東海岸青少年合唱團").repeated(4), "....");
    EXPECT_LE(last_item().x + last_item().width, area.ScaleWidth());
    EXPECT_TRUE(last_item().text.startsWith("001.…--東海岸")) << last_item().text.toStdString();
    EXPECT_TRUE(last_item().text.endsWith(QChar(0x2026)));
}

TEST_F(ListRowTest, ARowFromAPrintColumnFitsTheRoomLeftOfIt) {
    area.setCurrentX(0);
    area.Tab(3);
    const int column = area.CurrentX();
    ui::print_list_row(area, "", "一首唱給遠方朋友的歌謠--海風樂隊", "", false);
    EXPECT_EQ(last_item().x, column);
    EXPECT_LE(last_item().x + last_item().width, area.ScaleWidth());
    EXPECT_EQ(area.CurrentX(), column + last_item().width) << "without ending the line, x moves on";
}

TEST(LastQueuePageTest, PagingReachesTheLastQueuedSongAndNoFurther) {
    struct Case {
        int queued, rows, last_page;
    } cases[] = {{0, 8, 1},
                 {1, 8, 1},
                 {8, 8, 1},
                 {9, 8, 2},
                 {4001, 8, 501},
                 {core::kQueueSlots, 8, 626},
                 {core::kQueueSlots, 5, 1001}};
    for (const Case& c : cases) {
        core::OrderQueue queue;
        for (int i = 0; i < c.queued; ++i) queue.append({"104001", "x"});
        EXPECT_EQ(ui::last_queue_page(queue, c.rows), c.last_page)
            << c.queued << " songs, " << c.rows << " rows";
    }
}

}  // namespace
