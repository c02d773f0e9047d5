// The preview window, on the headless player: it plays from the start each time it is shown and is
// silent the moment it is closed.
#include "playback/small_view.h"

#include <gtest/gtest.h>

#include <QDir>

#include "support/listener.h"
#include "support/media_fixture.h"
#include "support/station_fixture.h"

using playback::MediaPlayer;
using playback::small_view;
using testsupport::wait_until;

namespace {

class SmallViewTest : public testsupport::StationTest {};

TEST_F(SmallViewTest, PlaysFromTheStartEachTimeAndStopsAndClosesTheMediaWhenClosed) {
    QDir().mkpath(path("media"));
    const QString file = testsupport::make_song_media(path("media"), "preview.mpg", 6, 1);
    for (int opening = 0; opening < 2; ++opening) {
        small_view view;
        view.file_to_watch = file;
        view.setWindowTitle("瀏覽新進的歌曲檔");
        EXPECT_FALSE(view.WMP_SMALL->autoStart());
        EXPECT_EQ(view.WMP_SMALL->playState(), MediaPlayer::kUndefined) << "nothing plays before it is shown";
        view.show();
        ASSERT_TRUE(wait_until([&] { return view.WMP_SMALL->playState() == MediaPlayer::kPlaying; }, 10000));
        EXPECT_EQ(view.WMP_SMALL->URL(), "file://" + file);
        EXPECT_LT(view.WMP_SMALL->currentPosition(), 1.0)
            << "opening " << opening << " starts at the beginning";
        ASSERT_TRUE(wait_until([&] { return view.WMP_SMALL->currentPosition() > 1.5; }, 10000));
        view.close();
        EXPECT_EQ(view.WMP_SMALL->playState(), MediaPlayer::kUndefined) << "stopped and closed at once";
        EXPECT_TRUE(view.WMP_SMALL->URL().isEmpty());
    }
}

TEST_F(SmallViewTest, ThePreviewIsHeardOnTheAudioServerAndSilentOnceClosed) {
    testsupport::Listener listener;
    if (!listener.available()) GTEST_SKIP() << listener.why_not().toStdString();
    QDir().mkpath(path("media"));
    // One audio track: a 440 Hz tone.
    const QString file = testsupport::make_song_media(path("media"), "heard.mpg", 8, 1);
    MediaPlayer::set_headless_sound_default(true);
    struct Restore {
        ~Restore() { MediaPlayer::set_headless_sound_default(false); }
    } restore;
    small_view view;
    view.file_to_watch = file;
    view.show();
    ASSERT_TRUE(wait_until([&] { return view.WMP_SMALL->currentPosition() > 0.5; }, 10000));
    const QByteArray playing = listener.record(1500);
    EXPECT_GT(testsupport::Listener::tone_share(playing, 0, 440), 0.5);
    view.close();
    const QByteArray closed = listener.record(800);
    EXPECT_LT(testsupport::Listener::rms(closed, 0), 50) << "silent once the preview is closed";
}

TEST_F(SmallViewTest, ShowingItAgainStartsTheFileOver) {
    QDir().mkpath(path("media"));
    const QString file = testsupport::make_song_media(path("media"), "again.mpg", 6, 1);
    small_view view;
    view.file_to_watch = file;
    view.show();
    ASSERT_TRUE(wait_until([&] { return view.WMP_SMALL->currentPosition() > 1.5; }, 10000));
    view.hide();
    EXPECT_EQ(view.WMP_SMALL->playState(), MediaPlayer::kUndefined);
    view.show();
    ASSERT_TRUE(wait_until([&] { return view.WMP_SMALL->playState() == MediaPlayer::kPlaying; }, 10000));
    EXPECT_LT(view.WMP_SMALL->currentPosition(), 1.0);
}

TEST_F(SmallViewTest, IsHalfTheScreenWithThePlayerCentredAtTheTop) {
    small_view view;
    EXPECT_EQ(view.size(), QSize(512, 384));
    EXPECT_EQ(view.WMP_SMALL->geometry(), QRect((512 - 409) / 2, 0, 409, 307));
    EXPECT_EQ(view.pos(), QPoint(256, 192));
}

TEST_F(SmallViewTest, AFileThatIsNotThereLeavesThePlayerWithoutPictureAndSaysNothing) {
    small_view view;
    view.file_to_watch = path("media/missing.mpg");
    view.show();
    ASSERT_TRUE(wait_until([&] { return view.WMP_SMALL->playState() == MediaPlayer::kStopped; }, 5000));
    view.close();
    EXPECT_EQ(view.WMP_SMALL->playState(), MediaPlayer::kUndefined);
}

}  // namespace
