// The main screen as a guest sees it, on a real X display of the size the run names (test.sh runs these
// at 1024 x 768, 1280 x 720, 1920 x 1080 and 3840 x 2160): the menus and lists are looked at in the
// pixels, every printed text with the ink its outlines give.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <algorithm>

#include "core/lookups.h"
#include "core/module1.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/screen.h"
#include "support/display.h"
#include "support/menu_fixture.h"
#include "support/power_log.h"
#include "support/window_checks.h"

namespace {

const QColor kDarkBlue(0, 0, 128), kYellow(255, 255, 0), kGreen(0, 255, 0);

class MainScreenShot : public testsupport::StationTest {
  protected:
    void SetUp() override {
        StationTest::SetUp();
        if (!testsupport::has_real_display()) GTEST_SKIP() << "needs the X display that test.sh starts";
        screen.Form_Load();
        screen.showFullScreen();
    }

    void press(const QString& keys) {
        for (const QChar key : keys)
            screen.Picture1_KeyPress(key == u'\n' ? int16_t{13} : static_cast<int16_t>(key.unicode()));
    }

    QImage shoot(const QString& name) {
        for (int i = 0; i < 20; ++i) platform::Clock::wait(5);  // let the window manager-less server map it
        QImage shot = testsupport::grab_screen();
        testsupport::save_screenshot(shot, name);
        return shot;
    }

    QRect menu_area() const {
        return QRect(screen.Picture1->mapToGlobal(QPoint(0, 0)), screen.Picture1->size());
    }

    menu::main_menu screen{order_queue};
};

TEST_F(MainScreenShot, TopMenuInYellowOnDarkBlueWithTheKeypadOnTheLeft) {
    const QImage shot = shoot("main_menu");
    const QSize size = testsupport::screen_size();
    ASSERT_EQ(shot.size(), size);
    EXPECT_EQ(screen.geometry(), QRect(QPoint(0, 0), size)) << "the screen fills the display";
    // The menu type follows the width, on a screen wider than 4:3 the width 4:3 of its height would be.
    EXPECT_EQ(screen.Picture1->FontSize(),
              std::floor(std::min(size.width(), size.height() * 4 / 3) * 27.0 / 640.0));

    const QRect area = menu_area();
    EXPECT_EQ(area.right(), size.width() - 1);
    EXPECT_GT(testsupport::share_of(shot, area, kDarkBlue), 0.7) << "the menu area is dark blue";
    // The eleven lines of the top menu: each drawn with its full ink, and together a share of the lines'
    // part of the area that the type's size keeps about the same on every screen (0.09 at 1024 x 768,
    // 0.05 at 1280 x 720).
    testsupport::expect_canvas_text_drawn(shot, *screen.Picture1);
    const int line = screen.Picture1->TextHeight() / platform::kTwipsPerPixel;
    const QRect menu_lines(area.left(), 0, area.width() / 2, 11 * line);
    EXPECT_GT(testsupport::share_of(shot, menu_lines, kYellow), 0.03) << "the top menu is printed in yellow";
    const QRect below_menu(area.left(), 11 * line + 8, area.width(), size.height() - 11 * line - 8);
    if (!below_menu.isEmpty()) {
        EXPECT_EQ(testsupport::share_of(shot, below_menu, kYellow), 0.0)
            << "nothing is printed below the menu";
    }

    // The keypad column: light buttons, no dark blue; the digits and 管理模式 are drawn in black.
    const QRect keypad(0, screen.number_div->y(), area.left(),
                       screen.number_key[0]->geometry().bottom() - screen.number_div->y());
    EXPECT_LT(testsupport::share_of(shot, keypad, kDarkBlue), 0.01);
    testsupport::expect_captions_drawn(shot, screen);
}

TEST_F(MainScreenShot, ThePowerOffQuestionsArePrintedInTheMenuWithTheirKeys) {
    testsupport::ScopedPowerLog power;  // a fault here must not end the test program
    for (const char* choice : {"1", "2"}) {
        screen.show_main_menu();
        press(QString("0") + choice);
        ASSERT_EQ(screen.menu_state, QString("10_") + choice);
        const QImage shot = shoot(QString("power_off_question_") + choice);
        testsupport::expect_canvas_text_drawn(shot, *screen.Picture1);
        int bottom = 0;  // pixels: under the question's last line
        for (const auto& item : screen.Picture1->items()) {
            if (item.kind != platform::TextCanvas::Item::Kind::Text) continue;
            EXPECT_LE(item.x + item.width, screen.Picture1->ScaleWidth()) << item.text.toStdString();
            EXPECT_LE(item.y + item.height, screen.Picture1->ScaleHeight()) << item.text.toStdString();
            bottom = std::max(bottom, (item.y + item.height) / platform::kTwipsPerPixel);
        }
        const QRect area = menu_area();
        const QRect below(area.left(), bottom + 8, area.width(), area.height() - bottom - 8);
        EXPECT_EQ(testsupport::share_of(shot, below, kYellow), 0.0) << "nothing but the question is printed";
        // The keys the question names are on the keypad, drawn.
        EXPECT_EQ(screen.number_enter->text(), "確定");
        EXPECT_EQ(screen.number_key[0]->text(), "0");
        testsupport::expect_captions_drawn(shot, screen);
    }
    EXPECT_TRUE(power.log.isEmpty());
}

TEST_F(MainScreenShot, TypedDigitsShowInTheLabel) {
    press("1");  // the kind menu, then a kind and two digits of a title length
    press("1");
    press("12");
    const QImage shot = shoot("main_menu_typed");
    EXPECT_EQ(screen.Label1->text(), "12");
    testsupport::expect_captions_drawn(shot, *screen.Label1);
    testsupport::expect_canvas_text_drawn(shot, *screen.Picture1);
}

TEST_F(MainScreenShot, SongListWithLongRowsDrawsEveryRowInsideTheArea) {
    const int16_t lin = add_singer("林雨晴", 0);
    const int16_t group = add_singer("五月天空樂團合唱團", 2);
    const QStringList titles = {"月光小路", "春天約定", "海風吹過", "青春歲月", "流星花園", "回家路上"};
    for (int i = 0; i < titles.size(); ++i) {
        add_song(QString("104%1").arg(i + 1, 3, 10, QChar('0')), 1, titles[i], i % 2 ? group : lin);
    }
    add_song("112001", 1, "春風吹過十二條街道的夜晚", group);
    press("11");
    press("4\n");
    ASSERT_EQ(screen.menu_state, "1_2");
    const QImage shot = shoot("song_list");
    testsupport::expect_canvas_text_drawn(shot, *screen.Picture1);
    for (const auto& item : screen.Picture1->items()) {
        if (item.kind != platform::TextCanvas::Item::Kind::Text) continue;
        EXPECT_LE(item.x + item.width, screen.Picture1->ScaleWidth()) << item.text.toStdString();
    }
    EXPECT_EQ(screen.Picture1->text_lines().filter("--").size(), titles.size());
    const QRect area = menu_area();
    EXPECT_EQ(testsupport::share_of(shot, QRect(area.right() - 3, 0, 4, area.height()), kYellow), 0.0)
        << "nothing yellow is cut at the screen's right edge";
}

TEST_F(MainScreenShot, QueuePageShowsEightGreenBarsWithTheQueuedSongs) {
    const int16_t singer = add_singer("林雨晴", 0);
    add_song("104001", 1, "月光小路", singer);
    add_song("105001", 1, "春天的約定", singer);
    for (const char* number : {"104001", "105001"}) core::queue_song(order_queue, number);
    press("4");
    const QImage shot = shoot("queue_page");

    // Count the rows of the menu area's right edge, which no queued song reaches, that are green across
    // it: eight bars.
    const QRect area = menu_area();
    int bars = 0;
    bool in_bar = false;
    for (int y = 0; y < area.height(); ++y) {
        const bool green =
            testsupport::share_of(shot, QRect(area.right() - area.width() / 8, y, area.width() / 8, 1),
                                  kGreen) > 0.95;
        if (green && !in_bar) ++bars;
        in_bar = green;
    }
    EXPECT_EQ(bars, 8);
    testsupport::expect_canvas_text_drawn(shot, *screen.Picture1);
    EXPECT_TRUE(screen.Picture1->text_lines().join('\n').contains("月光小路--林雨晴"));
    EXPECT_EQ(screen.number_de->text(), "上頁");
    testsupport::expect_captions_drawn(shot, screen);
}

TEST_F(MainScreenShot, RecordingsWithLongNamesFitTheirRows) {
    const QString folder = platform::local_path("C:\\Record");
    QDir().mkpath(folder);
    for (const QString& label : {QStringLiteral("春風吹過十二條街道的夜晚--五月天空樂團合唱團"),
                                 QStringLiteral("月光小路--林雨晴")}) {
        QFile file(QDir(folder).filePath("202612220130" + label + ".wav"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    press("7");
    const QImage shot = shoot("recordings");
    testsupport::expect_canvas_text_drawn(shot, *screen.Picture1);
    for (const auto& item : screen.Picture1->items()) {
        if (item.kind != platform::TextCanvas::Item::Kind::Text) continue;
        EXPECT_LE(item.x + item.width, screen.Picture1->ScaleWidth()) << item.text.toStdString();
    }
    const QRect area = menu_area();
    EXPECT_EQ(testsupport::share_of(shot, QRect(area.right(), 0, 1, area.height()), kYellow), 0.0)
        << "no name runs off the screen's right edge";
}

}  // namespace
