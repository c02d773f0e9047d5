// The player as the guests see and hear it, on a real X display: mpv drawing the video full screen into
// the player's window, with the sound of the chosen track and the next song's note over it; a real click
// on the video opens the control strip over it, and a panel of the strip shows over it too; the notes
// are never covered by them. The pictures follow the display's size (1024 x 768 under test.sh).
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QSet>
#include <QTest>
#include <QTimer>

#include "core/lookups.h"
#include "core/module1.h"
#include "platform/clock.h"
#include "playback/player.h"
#include "playback/small_control_main.h"
#include "playback/small_ordersong.h"
#include "support/display.h"
#include "support/listener.h"
#include "support/media_fixture.h"
#include "support/station_fixture.h"
#include "support/window_checks.h"

using playback::MediaPlayer;

namespace {

class PlayerScreenShot : public testsupport::StationTest {};

// The screenshot's name (save_screenshot adds the display's size to it).
QString shot_name(const char* name) {
    return QString::fromLatin1(name);
}

// A real click of the X server's pointer at `at` (screen pixels), as a guest's mouse makes it: it lands
// on mpv's window inside the player's, not on a Qt widget.
bool x_click(const QPoint& at) {
    return QProcess::execute(QStringLiteral("xdotool"),
                             {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                              QStringLiteral("click"), QStringLiteral("1")}) == 0;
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
    return static_cast<int>(colours.size());
}

template <typename Window>
Window* shown() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<Window*>(w); window && window->isVisible()) return window;
    }
    return nullptr;
}

// The area a 4:3 picture fills on `screen`, as mpv scales it (kept in its shape, in the middle).
QRect four_by_three(const QSize& screen) {
    const int width = std::min(screen.width(), screen.height() * 4 / 3);
    const int height = width * 3 / 4;
    return QRect((screen.width() - width) / 2, (screen.height() - height) / 2, width, height);
}

// The command line of a running process.
QByteArrayList command_line(qint64 pid) {
    QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll().split('\0');
}

// The picture is drawn upright and in its own colours by mpv, into the player's own window, with the
// video output the machine calls for (x11 on a display without a graphics processor).
TEST_F(PlayerScreenShot, MpvDrawsTheVideoUprightInItsOwnColoursIntoThePlayersWindow) {
    if (!testsupport::has_real_display()) GTEST_SKIP() << "needs the X display that test.sh starts";
    QDir().mkpath(path("media"));
    const QString media = testsupport::make_two_colour_media(path("media"), "colours.mpg", 6);
    const QSize size = QGuiApplication::primaryScreen()->size();
    QWidget screen;
    screen.setGeometry(QRect(QPoint(0, 0), size));
    auto* player = new MediaPlayer(&screen);
    player->setGeometry(screen.rect());
    screen.show();
    player->setURL("file://" + media);
    ASSERT_TRUE(testsupport::wait_until([&] { return player->playState() == MediaPlayer::kPlaying; }, 10000));
    // 320 x 240 scaled up to the screen: red above the middle, blue below it. mpv shows its first frame
    // a while after it starts playing: wait until both halves show the picture's colours, in whichever
    // order (the checks below tell which).
    const QRect picture = four_by_three(size);
    const int half = picture.height() / 2;
    const QRect top(picture.left(), picture.top() + 20, picture.width(), half - 40);
    const QRect bottom(picture.left(), picture.top() + half + 20, picture.width(), half - 40);
    const auto in_the_colours = [](const QImage& shot, const QRect& area) {
        return testsupport::share_of(shot, area, QColor(255, 0, 0)) +
                   testsupport::share_of(shot, area, QColor(0, 0, 255)) >
               0.9;
    };
    QImage video;
    testsupport::wait_until(
        [&] {
            video = testsupport::grab_screen();
            return in_the_colours(video, top) && in_the_colours(video, bottom);
        },
        10000);

    const QByteArrayList arguments = command_line(player->engine_pid());
    EXPECT_TRUE(arguments.contains("--wid=" + QByteArray::number(static_cast<quint64>(player->winId()))));
    const bool gpu =
        !QDir(QStringLiteral("/dev/dri")).entryList({QStringLiteral("renderD*")}, QDir::System).isEmpty();
    EXPECT_TRUE(arguments.contains(gpu ? "--vo=gpu" : "--vo=x11"));
    EXPECT_TRUE(arguments.contains(gpu ? "--hwdec=auto-safe" : "--hwdec=no"));

    testsupport::save_screenshot(video, shot_name("player_colours"));
    EXPECT_GT(testsupport::share_of(video, top, QColor(255, 0, 0)), 0.9) << "red on top";
    EXPECT_GT(testsupport::share_of(video, bottom, QColor(0, 0, 255)), 0.9) << "blue below";
    player->stop();
}

// The notes' rectangles on the screen.
QRect on_screen(const QWidget* widget) {
    return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
}

TEST_F(PlayerScreenShot, VideoFillsTheScreenWithTheNoteTheStripAndAPanelOverIt) {
    if (!testsupport::has_real_display()) GTEST_SKIP() << "needs the X display that test.sh starts";
    QDir().mkpath(path("media"));
    const int16_t singer = add_singer("林雨晴", 0);
    const QString media = testsupport::make_song_media(path("media"), "song.mpg", 20, 3, "104001 月光小路");
    add_song("104001", 1, "月光小路", singer, media);
    // The next song has a long title by a long-named group: the note over the video names it.
    add_song("112001", 1, "春風吹過十二條街道的夜晚", add_singer("五月天空樂團合唱團", 2), media);
    core::queue_song(order_queue, "104001");
    core::queue_song(order_queue, "112001");  // the next song, named in the note over the video

    testsupport::Listener listener;  // before the player, whose sound it hears
    playback::player screen{order_queue};
    screen.showFullScreen();
    ASSERT_TRUE(
        testsupport::wait_until([&] { return screen.wmp1->playState() == MediaPlayer::kPlaying; }, 10000));
    ASSERT_FALSE(screen.wmp1->headless()) << "on a real display the video is drawn";
    testsupport::wait_until([] { return false; }, 1500);
    if (listener.available()) {
        const QByteArray sound = listener.record(600);
        EXPECT_GT(testsupport::Listener::tone_share(sound, 0, 660), 0.6) << "the sound of track 2 is heard";
    }
    const QSize size = QGuiApplication::primaryScreen()->size();
    const QRect picture = four_by_three(size);
    const QImage video = testsupport::grab_screen();
    testsupport::save_screenshot(video, shot_name("player_video"));
    EXPECT_EQ(screen.wmp1->geometry(), QRect(QPoint(0, 0), size));
    EXPECT_GT(colour_count(video, picture), 12) << "a video frame fills the screen";
    EXPECT_GT(colour_count(video, QRect(picture.bottomRight() - QPoint(300, 250), QSize(300, 250))), 4)
        << "the frame reaches the far corner";

    // The note naming the next song stays over the video, in the top-right corner.
    ASSERT_TRUE(screen.playerMsg->isVisible());
    const QRect note = on_screen(screen.playerMsg);
    EXPECT_EQ(note.right(), size.width() - 1);
    EXPECT_EQ(note.top(), 0);
    EXPECT_GT(testsupport::share_of(video, note.adjusted(2, 2, -2, -2), QColor(0, 0, 28)), 0.5)
        << "its dark ground shows";
    EXPECT_GT(testsupport::share_of(video, note.adjusted(2, 2, -2, -2), QColor(255, 215, 0)), 0.03)
        << "its gold text shows";

    // A click on the video opens the strip; look at it, and at the order-by-number panel it opens, from
    // inside their modal waits.
    QImage with_strip, with_panel;
    QRect strip_geometry, panel_geometry, note_by_strip, note_by_panel;
    QTimer::singleShot(1200, [&] {
        auto* strip = shown<playback::small_control_main>();
        if (!strip) {
            testsupport::close_active_modal();
            return;
        }
        strip_geometry = strip->frameGeometry();
        note_by_strip = on_screen(screen.playerMsg);
        with_strip = testsupport::grab_screen();
        testsupport::expect_captions_drawn(with_strip, *strip);
        QTimer::singleShot(800, [&] {
            if (auto* panel = shown<playback::small_ordersong>()) {
                panel_geometry = panel->frameGeometry();
                note_by_panel = on_screen(screen.playerMsg);
                with_panel = testsupport::grab_screen();
                for (const int16_t key : {int16_t{'0'}, int16_t{13}}) panel->Picture1_KeyPress(key);
            } else {
                testsupport::close_active_modal();
            }
        });
        strip->key_press('1');  // returns when the panel is left; the strip is back
        strip->key_press('0');
    });
    ASSERT_TRUE(x_click(QPoint(size.width() * 6 / 10, size.height() * 65 / 100))) << "xdotool clicks";
    ASSERT_TRUE(testsupport::wait_until([&] { return !with_panel.isNull() || !with_strip.isNull(); }, 8000));
    testsupport::wait_until([&] { return !with_panel.isNull(); }, 4000);
    ASSERT_FALSE(with_strip.isNull()) << "the click on the video opened the strip";
    testsupport::save_screenshot(with_strip, shot_name("player_strip"));
    EXPECT_EQ(strip_geometry.topLeft(), QPoint(47, 13)) << "at small_screen_left, small_screen_top";
    EXPECT_NEAR(strip_geometry.width(), size.width() / 2.0, 2) << "half the screen wide";
    // The strip's buttons are light and flat; the video around it keeps its colours.
    const QRect strip_area = strip_geometry.adjusted(4, 4, -4, -4);
    const QRect video_below(picture.left(), strip_geometry.bottom() + 20, picture.width(),
                            picture.bottom() - strip_geometry.bottom() - 40);
    EXPECT_LT(colour_count(with_strip, strip_area), colour_count(with_strip, video_below));
    EXPECT_FALSE(note_by_strip.intersects(strip_geometry)) << "the strip covers no part of the note";
    EXPECT_GT(testsupport::share_of(with_strip, note_by_strip.adjusted(2, 2, -2, -2), QColor(0, 0, 28)), 0.5)
        << "the note stays";

    ASSERT_FALSE(with_panel.isNull()) << "the strip's 1 opened the order-by-number panel";
    testsupport::save_screenshot(with_panel, shot_name("player_panel"));
    EXPECT_EQ(panel_geometry.topLeft(), QPoint(47, 13));
    EXPECT_LT(colour_count(with_panel, panel_geometry.adjusted(4, 4, -4, -4)),
              colour_count(with_panel, video_below))
        << "the panel, not the video, shows where it stands";
    EXPECT_FALSE(note_by_panel.intersects(panel_geometry)) << "the panel covers no part of the note";
    EXPECT_GT(testsupport::share_of(with_panel, note_by_panel.adjusted(2, 2, -2, -2), QColor(0, 0, 28)), 0.5)
        << "the note stays";
    EXPECT_EQ(screen.wmp1->playState(), MediaPlayer::kPlaying) << "the song plays on behind them";
    screen.close();
}

// The next-song note of a long title and the track note after "*" stay whole on the screen and clear
// of the strip and of the 音效 panel.
TEST_F(PlayerScreenShot, NotesOfALongTitleAndOfTheTrackStayWholeBesideTheStripAndTheSoundPanel) {
    if (!testsupport::has_real_display()) GTEST_SKIP() << "needs the X display that test.sh starts";
    QDir().mkpath(path("media"));
    const int16_t singer = add_singer("林雨晴", 0);
    const QString media = testsupport::make_song_media(path("media"), "song.mpg", 20, 2);
    const QString long_title =
        QStringLiteral("在那遙遠的地方有一位好姑娘人們走過了她的帳房都要回頭留戀地張望");
    add_song("104001", 1, "月光小路", singer, media);
    add_song("105001", 1, long_title, singer, media);
    core::queue_song(order_queue, "104001");
    core::queue_song(order_queue, "105001");

    playback::player screen{order_queue};
    screen.showFullScreen();
    ASSERT_TRUE(
        testsupport::wait_until([&] { return screen.wmp1->playState() == MediaPlayer::kPlaying; }, 10000));
    const QRect whole_screen(QPoint(0, 0), QGuiApplication::primaryScreen()->size());

    struct Seen {
        QImage picture;
        QRect window, next_note, track_note;
        bool track_shown = false;
    };
    Seen by_strip, by_panel;
    auto look = [&](Seen& seen, QWidget* window) {
        seen.window = window->frameGeometry();
        seen.next_note = on_screen(screen.playerMsg);
        seen.track_note = on_screen(screen.trackMsg);
        seen.track_shown = screen.trackMsg->isVisible();
        seen.picture = testsupport::grab_screen();
    };
    QTimer::singleShot(1200, [&] {
        auto* strip = shown<playback::small_control_main>();
        if (!strip) {
            testsupport::close_active_modal();
            return;
        }
        look(by_strip, strip);
        QTimer::singleShot(600, [&] {
            platform::Clock::set_scale(1);  // the note's own two seconds, in real time
            screen.hot_key('*');            // a track note while the 音效 panel is up
            QTimer::singleShot(500, [&] {
                if (QWidget* panel = QApplication::activeModalWidget(); panel && panel != strip)
                    look(by_panel, panel);
                testsupport::close_active_modal();
            });
        });
        strip->key_press('4');
        strip->key_press('0');
    });
    const double scale = platform::Clock::scale();
    screen.wmp1_Click();
    platform::Clock::set_scale(scale);
    ASSERT_FALSE(by_strip.picture.isNull());
    ASSERT_FALSE(by_panel.picture.isNull());
    testsupport::save_screenshot(by_strip.picture, shot_name("player_long_note_strip"));
    testsupport::save_screenshot(by_panel.picture, shot_name("player_track_note_panel"));
    ASSERT_TRUE(by_panel.track_shown) << "the track note shows after \"*\"";
    EXPECT_EQ(screen.trackMsg->text(), QStringLiteral("音軌 1"));
    EXPECT_TRUE(screen.playerMsg->text().contains(long_title)) << "the title is whole";
    for (const Seen* seen : {&by_strip, &by_panel}) {
        SCOPED_TRACE(seen == &by_strip ? "beside the strip" : "beside the 音效 panel");
        EXPECT_TRUE(whole_screen.contains(seen->next_note)) << "the next-song note is whole on the screen";
        EXPECT_FALSE(seen->next_note.intersects(seen->window)) << "nothing covers the next-song note";
        EXPECT_GT(
            testsupport::share_of(seen->picture, seen->next_note.adjusted(2, 2, -2, -2), QColor(255, 215, 0)),
            0.02)
            << "its gold text shows";
    }
    EXPECT_TRUE(whole_screen.contains(by_panel.track_note));
    EXPECT_FALSE(by_panel.track_note.intersects(by_panel.window))
        << "the 音效 panel covers no part of the track note";
    EXPECT_FALSE(by_panel.track_note.intersects(by_panel.next_note)) << "the notes do not cover each other";
    EXPECT_GT(
        testsupport::share_of(by_panel.picture, by_panel.track_note.adjusted(2, 2, -2, -2), QColor(0, 0, 28)),
        0.5)
        << "its dark ground shows";
    screen.close();
}

// A song whose file cannot be played is named over the picture between songs: in the middle, whole on
// the screen (a long label on more lines), its label in the station's gold and why under it in white,
// on the notes' dark ground; the next song's video takes it away.
TEST_F(PlayerScreenShot, ASongThatCannotPlayIsNamedOverThePicture) {
    if (!testsupport::has_real_display()) GTEST_SKIP() << "needs the X display that test.sh starts";
    const QString title = QStringLiteral("春風吹過十二條街道的夜晚");
    add_song("112001", 1, title, add_singer("五月天空樂團合唱團", 2), path("media/gone.mpg"));

    playback::player screen{order_queue};  // an empty queue: the picture, and no pause
    screen.showFullScreen();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&screen));
    core::queue_song(order_queue, "112001");
    const double scale = platform::Clock::scale();
    platform::Clock::set_scale(1);  // the note's own three seconds, in real time
    screen.Timer1_Timer();          // the watchdog starts the song ordered meanwhile
    const bool shown = testsupport::wait_until([&] { return screen.unplayableMsg->isVisible(); }, 10000);
    screen.unplayableMsgTimer.stop();  // it stays for the photograph
    platform::Clock::set_scale(scale);
    ASSERT_TRUE(shown);
    ASSERT_TRUE(testsupport::draw_now(*screen.unplayableMsg));
    const QImage shot = testsupport::grab_screen();
    testsupport::save_screenshot(shot, shot_name("player_unplayable"));

    const QSize size = testsupport::screen_size();
    const playback::UnplayableNote& note = *screen.unplayableMsg;
    const QRect box = on_screen(&note);
    EXPECT_TRUE(QRect(QPoint(0, 0), size).contains(box)) << "whole on the screen";
    EXPECT_NEAR(box.center().x(), size.width() / 2.0, 2);
    EXPECT_NEAR(box.center().y(), size.height() / 2.0, 2);
    EXPECT_LE(box.width(), size.width() * 8 / 10 + 1);
    EXPECT_EQ(note.heading->text(),
              QStringLiteral("無法播放: ") + title + QStringLiteral("--\n五月天空樂團合唱團"))
        << "too long for one line, the singer goes under the title";
    EXPECT_EQ(note.reason->text(), QStringLiteral("找不到歌曲檔案"));
    const QColor ground = shot.pixelColor(box.center().x(), box.top() + 3);
    EXPECT_LT(ground.lightness(), 60) << "the dark ground shows";
    const struct {
        const QLabel* label;
        QColor ink;
    } lines[] = {{note.heading, QColor(0xff, 0xd7, 0x00)}, {note.reason, QColor(Qt::white)}};
    for (const auto& line : lines) {
        SCOPED_TRACE(line.label->text().toStdString());
        const QRect place = on_screen(line.label);
        EXPECT_TRUE(box.contains(place));
        int expected = 0;
        for (const QString& text : line.label->text().split(u'\n'))
            expected += testsupport::outline_ink(text, line.label->font(), line.ink, ground);
        EXPECT_GT(testsupport::ink_of(shot, place, line.ink, ground), expected * 0.8) << "its text is drawn";
    }
    EXPECT_GT(note.heading->height(), 3 * note.reason->height() / 2) << "both lines of the label show";

    screen.Load_Background(0);  // the next song's video
    EXPECT_FALSE(screen.unplayableMsg->isVisible());
    screen.close();
}

}  // namespace
