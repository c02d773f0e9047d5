// The queue panel as the guests see it, on a real X display: over the video of the song that plays.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QSet>
#include <QTimer>

#include "core/lookups.h"
#include "core/module1.h"
#include "playback/in_play_panels.h"
#include "playback/player.h"
#include "playback/small_inttersong.h"
#include "support/display.h"
#include "support/listener.h"
#include "support/media_fixture.h"
#include "support/station_fixture.h"
#include "support/window_checks.h"

using playback::MediaPlayer;
using testsupport::wait_until;

namespace {

class QueuePanelScreenShot : public testsupport::StationTest {};

// Share of the pixels of `area` that differ between two images (the video moved).
double share_changed(const QImage& a, const QImage& b, const QRect& area) {
    int changed = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y)) ++changed;
        }
    }
    return double(changed) / (area.width() * area.height());
}

TEST_F(QueuePanelScreenShot, QueuePanelListsTheQueueInYellowOnDarkBlueOverTheMovingVideo) {
    if (!testsupport::has_real_display()) GTEST_SKIP() << "needs the X display that test.sh starts";
    QDir().mkpath(path("media"));
    const int16_t singer = add_singer("林雨晴", 0);
    const QString media = testsupport::make_song_media(path("media"), "song.mpg", 20, 1, "104001 月光小路");
    add_song("104001", 1, "月光小路", singer, media);
    add_song("105001", 1, "春天的約定", singer, media);
    add_song("106001", 1, "海風", singer, media);
    for (const char* number : {"104001", "105001", "106001"}) core::queue_song(order_queue, number);

    testsupport::Listener quiet;  // the song's sound goes to a sink of this test, not the shared one
    playback::player screen{order_queue};
    screen.showFullScreen();
    ASSERT_TRUE(wait_until([&] { return screen.wmp1->playState() == MediaPlayer::kPlaying; }, 10000));
    ASSERT_FALSE(screen.wmp1->headless());
    wait_until([] { return false; }, 1000);

    // Look at the panel from inside its modal wait with a row number typed, then leave it with Enter "0".
    QImage shot, later;
    QRect panel_area, list_area;
    QTimer::singleShot(1000, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* panel = qobject_cast<playback::small_inttersong*>(w);
            if (!panel || !panel->isVisible()) continue;
            panel->Picture1_KeyPress('4');
            wait_until([] { return false; }, 300);  // drawn
            panel_area = panel->frameGeometry();
            list_area = QRect(panel->Picture1->mapToGlobal(QPoint(0, 0)), panel->Picture1->size());
            shot = testsupport::grab_screen();
            testsupport::expect_canvas_text_drawn(shot, *panel->Picture1);
            testsupport::expect_captions_drawn(shot, *panel);
            wait_until([] { return false; }, 500);
            later = testsupport::grab_screen();
            for (const int16_t key : {int16_t{'.'}, int16_t{'0'}, int16_t{13}}) panel->Picture1_KeyPress(key);
        }
    });
    playback::open_queue_panel(screen);
    ASSERT_FALSE(shot.isNull()) << "the panel was shown";
    testsupport::save_screenshot(shot, "queue_panel");

    const QSize size = testsupport::screen_size();
    EXPECT_EQ(panel_area.topLeft(), QPoint(47, 13)) << "at small_screen_left, small_screen_top";
    EXPECT_NEAR(panel_area.width(), 492.0 * size.width() / 1024, 2) << "scaled with the screen's width";
    EXPECT_NEAR(list_area.right(), panel_area.right(), 2);
    EXPECT_NEAR(list_area.top(), panel_area.top(), 2);
    EXPECT_NEAR(list_area.width(), panel_area.width() * 2.0 / 3, 2) << "the list fills the right two thirds";
    const QRect rows = list_area.adjusted(0, 0, 0, -list_area.height() / 3);  // the five rows
    EXPECT_GT(testsupport::share_of(shot, list_area, QColor(0, 0, 128)), 0.6) << "the list is dark blue";
    EXPECT_GT(testsupport::share_of(shot, rows, QColor(255, 255, 0)), 0.02)
        << "the queued songs are printed in yellow";
    const QRect keypad(panel_area.left(), panel_area.top() + 50, 160, 120);
    EXPECT_LT(testsupport::share_of(shot, keypad, QColor(0, 0, 128)), 0.01) << "the keypad column is no list";

    // Around the panel the song plays on: its frames change, and the panel stays still over them.
    const QRect video_below(0, panel_area.bottom() + 60, size.width(),
                            size.height() - panel_area.bottom() - 60);
    EXPECT_GT(share_changed(shot, later, video_below), 0.01) << "the video moves behind the panel";
    EXPECT_LT(share_changed(shot, later, list_area), 0.01) << "the panel does not flicker with the video";
    screen.close();
}

}  // namespace
