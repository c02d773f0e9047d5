// The main screen as a guest sees it, on a real X display.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>

#include "core/lookups.h"
#include "platform/clock.h"
#include "support/display.h"
#include "support/menu_fixture.h"

namespace {

class MainScreenShot : public testsupport::StationTest {};

TEST_F(MainScreenShot, TopMenuInYellowOnDarkBlueWithTheKeypadOnTheLeft) {
    if (!testsupport::has_real_display()) GTEST_SKIP() << "needs the X display that test.sh starts";
    menu::main_menu screen;
    screen.Form_Load();
    screen.showFullScreen();
    for (int i = 0; i < 20; ++i) platform::Clock::wait(5);  // let the window manager-less server map it
    const QImage shot = testsupport::grab_screen();
    testsupport::save_screenshot(shot, "main_menu");
    ASSERT_EQ(shot.size(), QSize(1024, 768));

    const QColor dark_blue(0, 0, 128), yellow(255, 255, 0);
    const QRect menu_area(206, 0, 1024 - 206, 768);
    const QRect menu_lines(206, 0, 400, 700);  // the eleven lines of the top menu
    const QRect below_menu(206, 705, 800, 63);
    EXPECT_GT(testsupport::share_of(shot, menu_area, dark_blue), 0.7) << "the menu area is dark blue";
    EXPECT_GT(testsupport::share_of(shot, menu_lines, yellow), 0.05) << "the top menu is printed in yellow";
    EXPECT_EQ(testsupport::share_of(shot, below_menu, yellow), 0.0) << "nothing is printed below the menu";

    // The keypad column: light buttons, no dark blue; the digits are drawn in black.
    const QRect keypad(0, 160, 200, 245);
    EXPECT_LT(testsupport::share_of(shot, keypad, dark_blue), 0.01);
    EXPECT_GT(testsupport::share_of(shot, keypad, QColor(0, 0, 0)), 0.002) << "the keypad shows its captions";
}

TEST_F(MainScreenShot, QueuePageShowsEightGreenBarsWithTheQueuedSongs) {
    if (!testsupport::has_real_display()) GTEST_SKIP() << "needs the X display that test.sh starts";
    const int16_t singer = add_singer("林雨晴", 0);
    add_song("104001", 1, "月光小路", singer);
    add_song("105001", 1, "春天的約定", singer);
    menu::main_menu screen;
    screen.Form_Load();
    screen.showFullScreen();
    for (const char* number : {"104001", "105001"}) core::queue_song(number);
    screen.Picture1_KeyPress('4');
    for (int i = 0; i < 20; ++i) platform::Clock::wait(5);
    const QImage shot = testsupport::grab_screen();
    testsupport::save_screenshot(shot, "queue_page");

    // Count the rows of the menu area that are green across its width: eight bars.
    int bars = 0;
    bool in_bar = false;
    for (int y = 0; y < 768; ++y) {
        const bool green = testsupport::share_of(shot, QRect(210, y, 800, 1), QColor(0, 255, 0)) > 0.95;
        if (green && !in_bar) ++bars;
        in_bar = green;
    }
    EXPECT_EQ(bars, 8);
    EXPECT_GT(testsupport::share_of(shot, QRect(206, 0, 800, 150), QColor(255, 255, 0)), 0.02)
        << "queued songs in yellow";
    EXPECT_EQ(screen.number_de->text(), "上頁");
}

}  // namespace
