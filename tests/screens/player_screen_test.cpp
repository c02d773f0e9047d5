// The player as the guests see and hear it, on a real X display: the video full screen with the sound
// of the chosen track and the next song's note over it; a click on the video opens the control strip
// over it, and a panel of the strip shows over it too.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QSet>
#include <QTest>
#include <QTimer>

#include "core/lookups.h"
#include "core/module1.h"
#include "playback/media_player_widget.h"
#include "playback/player.h"
#include "playback/small_control_main.h"
#include "playback/small_ordersong.h"
#include "support/display.h"
#include "support/listener.h"
#include "support/media_fixture.h"
#include "support/station_fixture.h"
#include "support/window_checks.h"

using core::m1;
using playback::MediaPlayer;

namespace {

class PlayerScreenShot : public testsupport::StationTest {};

// The screenshot's name on this run's surface: the OpenGL run keeps its pictures beside the other's.
QString shot_name(const char* name) {
    const QString base = QString::fromLatin1(name);
    return playback::video_surface_kind() == playback::VideoSurfaceKind::kOpenGl ? base + "_opengl" : base;
}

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

// The window the video is drawn into.
QWindow* video_window() {
    for (QWindow* window : QGuiApplication::allWindows()) {
        if (dynamic_cast<playback::VideoSurface*>(window) && window->isVisible()) return window;
    }
    return nullptr;
}

template <typename Window>
Window* shown() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<Window*>(w); window && window->isVisible()) return window;
    }
    return nullptr;
}

// The picture is drawn upright and in its own colours, by the kind of surface the machine calls for
// (test.sh runs this program once more with KARAOKE_VIDEO=opengl, so both kinds are seen drawing).
TEST_F(PlayerScreenShot, VideoIsUprightInItsOwnColoursOnTheChosenSurface) {
    if (!testsupport::has_real_display()) GTEST_SKIP() << "needs the X display that test.sh starts";
    QDir().mkpath(path("media"));
    const QString media = testsupport::make_two_colour_media(path("media"), "colours.mpg", 6);
    const QSize size = testsupport::screen_size();
    QWidget screen;
    screen.setGeometry(QRect(QPoint(0, 0), size));
    auto* player = new MediaPlayer(&screen);
    player->setGeometry(screen.rect());
    screen.show();
    player->setURL("file://" + media);
    ASSERT_TRUE(testsupport::wait_until([&] { return player->playState() == MediaPlayer::kPlaying; }, 10000));
    testsupport::wait_until([] { return false; }, 1000);

    auto* surface = dynamic_cast<playback::VideoSurface*>(video_window());
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface->kind(), playback::video_surface_kind());
    const QByteArray asked = qgetenv("KARAOKE_VIDEO");
    if (asked == "opengl") {
        EXPECT_EQ(surface->kind(), playback::VideoSurfaceKind::kOpenGl);
    } else if (asked == "software") {
        EXPECT_EQ(surface->kind(), playback::VideoSurfaceKind::kSoftware);
    }

    const QImage video = testsupport::grab_screen();
    testsupport::save_screenshot(video, shot_name("player_colours"));
    // 320 x 240 scaled to the screen's height: red above the middle, blue below it, across the picture.
    const int W = size.width(), H = size.height(), left = (W - H * 4 / 3) / 2;
    EXPECT_GT(testsupport::share_of(video, QRect(left + 4, H / 38, W - 2 * left - 8, H * 340 / 768), QColor(255, 0, 0)), 0.9)
        << "red on top";
    EXPECT_GT(testsupport::share_of(video, QRect(left + 4, H * 408 / 768, W - 2 * left - 8, H * 340 / 768), QColor(0, 0, 255)), 0.9)
        << "blue below";
    player->stop();
}

TEST_F(PlayerScreenShot, VideoFillsTheScreenWithTheNoteTheStripAndAPanelOverIt) {
    if (!testsupport::has_real_display()) GTEST_SKIP() << "needs the X display that test.sh starts";
    QDir().mkpath(path("media"));
    const int16_t singer = add_singer("林雨晴", 0);
    const QString media = testsupport::make_song_media(path("media"), "song.mpg", 20, 3, "104001 月光小路");
    add_song("104001", 1, "月光小路", singer, media);
    // The next song has a long title by a long-named group: the note over the video names it.
    add_song("112001", 1, "春風吹過十二條街道的夜晚", add_singer("五月天空樂團合唱團", 2), media);
    core::queue_song("104001");
    core::queue_song("112001");  // the next song, named in the note over the video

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
    testsupport::save_screenshot(video, shot_name("player_video"));
    const QSize size = testsupport::screen_size();
    const int W = size.width(), H = size.height();
    EXPECT_EQ(screen.wmp1->geometry(), QRect(QPoint(0, 0), size));
    EXPECT_GT(colour_count(video, QRect(0, 0, W, H)), 12) << "a video frame fills the screen";
    EXPECT_GT(colour_count(video, QRect(W * 700 / 1024, H * 500 / 768, W * 300 / 1024, H * 250 / 768)), 4)
        << "the frame reaches the far corner";

    // The note naming the next song stays over the video, in the top-right corner.
    ASSERT_TRUE(screen.playerMsg->isVisible());
    const QRect note(screen.playerMsg->mapToGlobal(QPoint(0, 0)), screen.playerMsg->size());
    EXPECT_EQ(note.right(), W - 1);
    EXPECT_EQ(note.top(), 0);
    const QRect note_inside = note.adjusted(2, 2, -2, -2);
    EXPECT_GT(testsupport::share_of(video, note_inside, QColor(0, 0, 28)), 0.5) << "its dark ground shows";
    EXPECT_GT(testsupport::share_of(video, note_inside, QColor(255, 215, 0)), 0.03) << "its gold text shows";

    // A click on the video opens the strip; look at it, and at the order-by-number panel it opens, from
    // inside their modal waits.
    QImage with_strip, with_panel;
    QRect strip_geometry, panel_geometry;
    QTimer::singleShot(1200, [&] {
        auto* strip = shown<playback::small_control_main>();
        if (!strip) {
            testsupport::close_active_modal();
            return;
        }
        strip_geometry = strip->frameGeometry();
        with_strip = testsupport::grab_screen();
        testsupport::expect_captions_drawn(with_strip, *strip);
        QTimer::singleShot(800, [&] {
            if (auto* panel = shown<playback::small_ordersong>()) {
                panel_geometry = panel->frameGeometry();
                with_panel = testsupport::grab_screen();
                for (const int16_t key : {int16_t{'0'}, int16_t{13}}) panel->Picture1_KeyPress(key);
            } else {
                testsupport::close_active_modal();
            }
        });
        strip->key_press('1');  // returns when the panel is left; the strip is back
        strip->key_press('0');
    });
    QWindow* surface = video_window();
    ASSERT_NE(surface, nullptr);
    QTest::mouseClick(surface, Qt::LeftButton, {}, QPoint(600, 500));
    ASSERT_FALSE(with_strip.isNull()) << "the click on the video opened the strip";
    testsupport::save_screenshot(with_strip, shot_name("player_strip"));
    EXPECT_EQ(strip_geometry.topLeft(), QPoint(47, 13)) << "at small_screen_left, small_screen_top";
    EXPECT_NEAR(strip_geometry.width(), W / 2, 2) << "half the screen wide";
    // The strip's buttons are light and flat; the video around it keeps its colours.
    const QRect strip_area = strip_geometry.adjusted(4, 4, -4, -4);
    const int below_strip = strip_geometry.bottom() + 40;
    const QRect video_below(0, below_strip, W, H - below_strip);
    EXPECT_LT(colour_count(with_strip, strip_area), colour_count(with_strip, video_below));
    EXPECT_GT(testsupport::share_of(with_strip, note_inside, QColor(0, 0, 28)), 0.5) << "the note stays";

    ASSERT_FALSE(with_panel.isNull()) << "the strip's 1 opened the order-by-number panel";
    testsupport::save_screenshot(with_panel, shot_name("player_panel"));
    EXPECT_EQ(panel_geometry.topLeft(), QPoint(47, 13));
    EXPECT_LT(colour_count(with_panel, panel_geometry.adjusted(4, 4, -4, -4)),
              colour_count(with_panel, video_below))
        << "the panel, not the video, shows where it stands";
    EXPECT_GT(testsupport::share_of(with_panel, note_inside, QColor(0, 0, 28)), 0.5) << "the note stays";
    EXPECT_EQ(screen.wmp1->playState(), MediaPlayer::kPlaying) << "the song plays on behind them";
    screen.close();
}

}  // namespace
