// The player as the guests see and hear it, on a real X display: the video full screen with the sound
// of the chosen track, then the control strip over it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QSet>
#include <QTimer>

#include "core/lookups.h"
#include "core/module1.h"
#include "playback/player.h"
#include "playback/small_control_main.h"
#include "support/display.h"
#include "support/listener.h"
#include "support/media_fixture.h"
#include "support/station_fixture.h"

using core::m1;
using playback::MediaPlayer;

namespace {

class PlayerScreenShot : public testsupport::StationTest {};

// How many distinct coarse colours `area` of `image` holds (a test pattern has many, a still picture
// or an empty window few).
int colour_count(const QImage& image, const QRect& area) {
    QSet<int> colours;
    for (int y = area.top(); y <= area.bottom(); y += 4) {
        for (int x = area.left(); x <= area.right(); x += 4) {
            const QColor c = image.pixelColor(x, y);
            colours.insert((c.red() / 32) * 64 + (c.green() / 32) * 8 + c.blue() / 32);
        }
    }
    return colours.size();
}

TEST_F(PlayerScreenShot, VideoFillsTheScreenAndTheStripOpensOverIt) {
    if (!testsupport::has_real_display()) GTEST_SKIP() << "needs the X display that test.sh starts";
    QDir().mkpath(path("media"));
    const int16_t singer = add_singer("林雨晴", 0);
    add_song("104001", 1, "月光小路", singer,
             testsupport::make_song_media(path("media"), "song.mpg", 20, 3, "104001 月光小路"));
    core::queue_song("104001");

    testsupport::Listener listener;  // before the player, whose sound it hears
    playback::player screen;
    screen.showFullScreen();
    ASSERT_TRUE(
        testsupport::wait_until([&] { return screen.wmp1->playState() == MediaPlayer::kPlaying; }, 10000));
    ASSERT_FALSE(screen.wmp1->headless()) << "on a real display the video is drawn";
    testsupport::wait_until([] { return false; }, 1500);
    if (listener.available()) {
        const QByteArray sound = listener.record(600);
        EXPECT_GT(testsupport::Listener::tone_share(sound, 0, 660), 0.6) << "the sound of track 2 is heard";
    }
    const QImage video = testsupport::grab_screen();
    testsupport::save_screenshot(video, "player_video");
    EXPECT_EQ(screen.wmp1->geometry(), QRect(0, 0, 1024, 768));
    EXPECT_GT(colour_count(video, QRect(0, 0, 1024, 768)), 12) << "a video frame fills the screen";
    EXPECT_GT(colour_count(video, QRect(700, 500, 300, 250)), 4) << "the frame reaches the far corner";

    // A key on the video opens the strip; look at it from inside its modal wait.
    QImage with_strip;
    QRect strip_geometry;
    QTimer::singleShot(1200, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* strip = qobject_cast<playback::small_control_main*>(w); strip && strip->isVisible()) {
                strip_geometry = strip->frameGeometry();
                with_strip = testsupport::grab_screen();
                strip->key_press('0');
            }
        }
        if (with_strip.isNull()) testsupport::close_active_modal();
    });
    screen.wmp1_KeyPress('1');
    ASSERT_FALSE(with_strip.isNull()) << "the strip was shown";
    testsupport::save_screenshot(with_strip, "player_strip");
    EXPECT_EQ(strip_geometry.topLeft(), QPoint(47, 13)) << "at small_screen_left, small_screen_top";
    EXPECT_NEAR(strip_geometry.width(), 512, 2) << "half the screen wide";
    // The strip's buttons are light and flat; the video around it keeps its colours.
    const QRect strip_area = strip_geometry.adjusted(4, 4, -4, -4);
    EXPECT_LT(colour_count(with_strip, strip_area), colour_count(with_strip, QRect(0, 300, 1024, 468)));
    EXPECT_EQ(screen.wmp1->playState(), MediaPlayer::kPlaying) << "the song plays on behind the strip";
    screen.close();
}

}  // namespace
