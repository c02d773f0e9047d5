// The top menu with 8.排行榜 and 9.新歌, the chart's kind menu, the chart and the new songs as a guest
// sees them, on each X display test.sh starts (1024 x 768, 1920 x 1080, ...).
#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QImage>

#include "core/database.h"
#include "core/module1.h"
#include "core/play_history.h"
#include "menu/main_menu.h"
#include "platform/clock.h"
#include "platform/screen.h"
#include "playback/player.h"
#include "playback/small_order_by_singer.h"
#include "support/display.h"
#include "support/station_fixture.h"
#include "support/window_checks.h"

namespace {

// Checks the chart pages in two ways at once: by the geometry of the text items a canvas holds,
// and by the pixels of a grab of the X screen. Each test first writes songs and play rows straight
// into the station's database, then opens the widgets and calls their key handlers directly, so no
// keyboard focus is involved. One window lives through a whole test and keeps its menu state, so
// each shot depends on the keys sent before it. Without a real display both tests skip.
class ChartMenuShot : public testsupport::StationTest {
  protected:
    // Every text of the menu area lies inside it and is drawn with its ink, yellow on dark blue.
    static void expect_area_holds_its_text(const menu::main_menu& screen, const QImage& shot,
                                           const QString& what) {
        const platform::TextCanvas& area = *screen.Picture1;
        int texts = 0;
        for (const platform::TextCanvas::Item& item : area.items()) {
            if (item.kind != platform::TextCanvas::Item::Kind::Text || item.text.isEmpty()) continue;
            ++texts;
            EXPECT_GE(item.y, 0) << what.toStdString() << ": " << item.text.toStdString();
            EXPECT_LE(item.y + item.height, area.ScaleHeight())
                << what.toStdString() << ": " << item.text.toStdString();
            EXPECT_LE(item.x + item.width, area.ScaleWidth())
                << what.toStdString() << ": " << item.text.toStdString();
        }
        // The loop passes trivially on an area with no text, so at least six texts must have been
        // measured.
        EXPECT_GT(texts, 5) << what.toStdString();
        // geometry() is relative to the parent and is used unmapped on a grab of the whole screen,
        // so it fits only while the parent's origin is the screen's corner.
        const QRect menu_area = area.geometry();
        // Item positions say nothing about what reached the display; a blank or covered area fails
        // on these shares. The ink's share is low because glyphs fill little of their boxes.
        EXPECT_GT(testsupport::share_of(shot, menu_area, QColor(0, 0, 128)), 0.6) << what.toStdString();
        EXPECT_GT(testsupport::share_of(shot, menu_area, QColor(255, 255, 0)), 0.01) << what.toStdString();
        testsupport::expect_canvas_text_drawn(shot, area);
    }
};

TEST_F(ChartMenuShot, MenusFitTheScreen) {
    if (!testsupport::has_real_display()) GTEST_SKIP() << "needs the X display that test.sh starts";
    const int16_t lin = add_singer("林雨晴", 0);
    const QString today = QDate::currentDate().toString("yyyy/M/d");
    const int64_t now = QDateTime::currentSecsSinceEpoch();
    // Comes before the inserts below, which write to play_history directly.
    core::ensure_play_history(db_path());
    for (int i = 1; i <= 12; ++i) {
        // Padded to three digits: i = 7 gives 116007.
        const QString number = QString("116%1").arg(i, 3, 10, QChar('0'));
        add_song(number, 1, QString("長長的歌名第%1首真的很長很長").arg(i), lin, {}, today);
        // Song 1 gets 19 plays and song 12 gets 8, so no two songs tie on their count.
        for (int play = 0; play < 20 - i; ++play) {
            core::execute_sql(QString("INSERT INTO play_history (play_song_num, play_time, play_room, "
                                      "play_seconds) VALUES ('%1', %2, 'A', 200)")
                                  .arg(number)
                                  .arg(now - 100 - play),
                              db_path());
        }
    }
    menu::main_menu screen{order_queue};
    screen.Form_Load();
    screen.showFullScreen();
    const QSize size = platform::screen_size_pixels();
    const auto shoot = [&](const QString& keys, const QString& name) {
        // A newline in keys stands for Enter and is sent as 13; other characters go as their own
        // code, '8' as 56.
        for (const QChar key : keys)
            screen.Picture1_KeyPress(static_cast<int16_t>(key == u'\n' ? 13 : key.unicode()));
        // The grab reads the display, not the widget, so the new page needs time to get there.
        for (int i = 0; i < 20; ++i) platform::Clock::wait(5);
        const QImage shot = testsupport::grab_screen();
        testsupport::save_screenshot(shot, name);
        EXPECT_EQ(shot.size(), size);
        expect_area_holds_its_text(screen, shot, name);
    };
    shoot({}, "top_menu_with_chart");
    EXPECT_EQ(screen.Picture1->text_lines().size(), 11);
    // The second 8 is pressed on the page the first one opened, so these shots cannot be
    // reordered.
    shoot("8", "chart_kinds");
    shoot("8", "chart_list");
    EXPECT_EQ(screen.menu_state, "8_1");
    shoot("1\n", "chart_ordered");
    // Three key presses but one shot: the pages passed on the way are not measured.
    shoot("0\n9", "top_menu_after_chart");
    shoot("9", "new_songs");
    EXPECT_EQ(screen.menu_state, "9_1");
}

// The in-play singer panel's chart over the player's picture: its rows inside the small list.
TEST_F(ChartMenuShot, InPlayChartFitsThePanel) {
    if (!testsupport::has_real_display()) GTEST_SKIP() << "needs the X display that test.sh starts";
    const int16_t lin = add_singer("林雨晴", 0);
    core::ensure_play_history(db_path());
    const int64_t now = QDateTime::currentSecsSinceEpoch();
    for (int i = 1; i <= 5; ++i) {
        const QString number = QString("108%1").arg(i, 3, 10, QChar('0'));
        add_song(number, 1, QString("八個字的歌名第%1").arg(i), lin);
        // From 9 plays for song 1 down to 5 for song 5, again without ties.
        for (int play = 0; play < 10 - i; ++play) {
            core::execute_sql(QString("INSERT INTO play_history (play_song_num, play_time, play_room, "
                                      "play_seconds) VALUES ('%1', %2, 'A', 200)")
                                  .arg(number)
                                  .arg(now - 100 - play),
                              db_path());
        }
    }
    playback::player singing(order_queue);
    singing.showFullScreen();
    // Declared after the player it points to, so it is destroyed first.
    playback::small_order_by_singer panel(&singing);
    panel.show();
    for (const auto& [key, name] : {std::pair{'8', "in_play_chart_kinds"}, std::pair{'8', "in_play_chart"}}) {
        panel.Picture1_KeyPress(key);
        for (int i = 0; i < 20; ++i) platform::Clock::wait(5);
        const QImage shot = testsupport::grab_screen();
        testsupport::save_screenshot(shot, name);
        const platform::TextCanvas& area = *panel.Picture1;
        // Read after the key press, so the footer is exempt only in state 8_1. Song names here
        // contain 第 but do not begin with it, so they are still measured.
        const bool list = panel.menu_state == u"8_1";
        for (const platform::TextCanvas::Item& item : area.items()) {
            if (item.kind != platform::TextCanvas::Item::Kind::Text || item.text.isEmpty()) continue;
            // The footer's line sits where the in-play song pages (a singer's songs too) put it, its
            // line box a few pixels past the bottom edge, its type inside.
            if (list && item.text.startsWith(u"第 ")) continue;
            EXPECT_LE(item.y + item.height, area.ScaleHeight()) << name << ": " << item.text.toStdString();
            EXPECT_LE(item.x + item.width, area.ScaleWidth()) << name << ": " << item.text.toStdString();
        }
        // Mapped to screen coordinates, since the grab is of the whole screen and the panel need
        // not start at its corner.
        const QRect shown(area.mapToGlobal(QPoint(0, 0)), area.size());
        EXPECT_GT(testsupport::share_of(shot, shown, QColor(255, 255, 0)), 0.01) << name;
    }
    // Shows that the second key got as far as the list.
    EXPECT_EQ(panel.menu_state, "8_1");
}

}  // namespace
