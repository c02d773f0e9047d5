/*
 * Checks a canvas that keeps printed texts and filled boxes as a display list and paints them from
 * it on each draw. Positions and sizes are in units of 15 to a pixel, so expected values come from
 * pixel font metrics times 15. Print and Tab move a current position that later calls start from,
 * which makes the order of calls part of each test.
 */
#include "platform/text_canvas.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>

#include "platform/fonts.h"
#include "platform/screen.h"
#include "support/qt_printers.h"

using platform::TextCanvas;

namespace {

class TextCanvasTest : public ::testing::Test {
  protected:
    void SetUp() override {
        canvas.resize(800, 600);
        canvas.setFontFace(platform::kKaiFace, 27);
        // The colour numbers hold blue in the high byte and red in the low one: 0x800000 is dark
        // blue (0, 0, 128) and 0x00FFFF is yellow (255, 255, 0).
        canvas.setBackColor(platform::bgr_color(0x00800000));
        canvas.setForeColor(platform::bgr_color(0x0000FFFF));
    }
    TextCanvas canvas;
};

TEST_F(TextCanvasTest, PrintMovesThePositionLikeAPictureArea) {
    const int line = canvas.TextHeight();
    EXPECT_EQ(line, QFontMetrics(platform::station_font(platform::kKaiFace, 27)).height() * 15);
    canvas.Print("甲");
    EXPECT_EQ(canvas.CurrentX(), 0);
    EXPECT_EQ(canvas.CurrentY(), line);
    // False keeps the position on this line, after the text, so the next Print continues it and
    // "乙丙" reads as one line though it is two items.
    canvas.Print("乙", false);
    EXPECT_EQ(canvas.CurrentX(), canvas.TextWidth("乙"));
    EXPECT_EQ(canvas.CurrentY(), line);
    canvas.Print("丙");
    canvas.Print("");  // an empty line moves down without an item
    EXPECT_EQ(canvas.CurrentY(), 3 * line);
    EXPECT_EQ(canvas.text_lines(), QStringList({"甲", "乙丙"}));
    ASSERT_EQ(canvas.items().size(), 3);
    EXPECT_EQ(canvas.items()[2].x, canvas.TextWidth("乙"));
    EXPECT_DOUBLE_EQ(canvas.items()[0].font_size, 27);
    EXPECT_EQ(canvas.items()[0].color, QColor(255, 255, 0));

    canvas.Cls();
    EXPECT_TRUE(canvas.items().isEmpty());
    EXPECT_EQ(canvas.CurrentX(), 0);
    EXPECT_EQ(canvas.CurrentY(), 0);
}

TEST_F(TextCanvasTest, TabMovesToPrintColumnsOfAverageCharacterWidth) {
    const int column = QFontMetrics(platform::station_font(platform::kKaiFace, 27)).averageCharWidth() * 15;
    canvas.setCurrentY(1500);
    // Columns count from 1, so column 3 starts two column widths from the left edge.
    canvas.Tab(3);
    EXPECT_EQ(canvas.CurrentX(), 2 * column);
    canvas.Print("歌名");
    // Print moved down a line, so the top edge is set again to put "1" beside the first text. It
    // is printed later but stands further left, and text_lines reads it first.
    canvas.setCurrentY(1500);
    canvas.Print("1", false);
    canvas.Tab(1);  // already past column 1: the next line
    EXPECT_EQ(canvas.CurrentX(), 0);
    EXPECT_EQ(canvas.CurrentY(), 1500 + canvas.TextHeight());
    EXPECT_EQ(canvas.text_lines().first(), "1 歌名") << "texts on one top edge read as one line";
    EXPECT_EQ(canvas.ScaleWidth(), 800 * 15);
    EXPECT_EQ(canvas.ScaleHeight(), 600 * 15);
}

TEST_F(TextCanvasTest, PaintsTheDisplayListWheneverItIsDrawn) {
    // 3000 units are pixel row 200. The bar is 10 units high, less than one pixel, and must still
    // colour that row.
    canvas.FillBox(0, 3000, canvas.ScaleWidth(), 3010, platform::bgr_color(0x00FF00));
    canvas.Print("主目錄");
    ASSERT_EQ(canvas.boxes().size(), 1);
    EXPECT_EQ(canvas.boxes()[0].color, QColor(0, 255, 0));
    EXPECT_EQ(canvas.boxes()[0].y, 3000);

    // Drawing twice (as after being covered) gives the same picture: yellow text, a green bar, dark blue.
    for (int pass = 0; pass < 2; ++pass) {
        const QImage image = canvas.grab().toImage();
        int yellow = 0;
        for (int y = 0; y < 40; ++y) {
            // Counts only pixels of the exact text colour; blended edge pixels of the glyphs do
            // not match.
            for (int x = 0; x < 200; ++x) yellow += image.pixelColor(x, y) == QColor(255, 255, 0);
        }
        EXPECT_GT(yellow, 50);
        EXPECT_EQ(image.pixelColor(400, 200), QColor(0, 255, 0));
        EXPECT_EQ(image.pixelColor(400, 400), QColor(0, 0, 128));
    }
}

}  // namespace
