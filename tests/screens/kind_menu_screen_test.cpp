// The kind menu of ordering by title length, on a real X display: every kind the guest may choose is
// listed, 7.粵語 among them, and 9.上一目錄 stays on the screen.
#include <gtest/gtest.h>

#include <QImage>

#include "platform/clock.h"
#include "support/display.h"
#include "support/menu_fixture.h"

namespace {

class KindMenuScreenShot : public testsupport::StationTest {};

TEST_F(KindMenuScreenShot, ListsEveryKindWithCantoneseAndTheWayBack) {
    if (!testsupport::has_real_display()) GTEST_SKIP() << "needs the X display that test.sh starts";
    menu::main_menu screen{order_queue};
    screen.Form_Load();
    screen.showFullScreen();
    screen.Picture1_KeyPress('1');
    for (int i = 0; i < 20; ++i) platform::Clock::wait(5);
    const QImage shot = testsupport::grab_screen();
    testsupport::save_screenshot(shot, "kind_menu");

    QStringList lines;
    for (const auto& item : screen.Picture1->items()) lines << item.text;
    ASSERT_EQ(lines.size(), 10);
    EXPECT_EQ(lines[8], "7.粵語");
    EXPECT_EQ(lines[9], "9.上一目錄");
    // Each line is drawn in yellow where it is printed, the last one inside the menu area too.
    const QColor yellow(255, 255, 0);
    const QRect area = screen.Picture1->geometry();
    const double scale = area.height() / static_cast<double>(screen.Picture1->ScaleHeight());
    const int line = static_cast<int>(screen.Picture1->TextHeight() * scale);
    for (const auto& item : screen.Picture1->items()) {
        const QRect band(area.x(), area.y() + static_cast<int>(item.y * scale), area.width() / 2, line);
        EXPECT_TRUE(area.contains(band)) << item.text.toStdString();
        EXPECT_GT(testsupport::share_of(shot, band, yellow), 0.01) << item.text.toStdString();
    }
}

}  // namespace
