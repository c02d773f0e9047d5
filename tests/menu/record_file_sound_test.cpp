// A recording played from the recordings browser ("7.錄音檔") is heard: the main screen's hidden player
// plays it on the real sound output of the private audio server that test.sh starts.
#include <gtest/gtest.h>

#include <QDir>
#include <memory>

#include "core/module1.h"
#include "platform/paths.h"
#include "playback/media_player.h"
#include "support/listener.h"
#include "support/media_fixture.h"
#include "support/menu_fixture.h"

using playback::MediaPlayer;
using testsupport::Listener;

namespace {

class RecordingSoundTest : public testsupport::MenuTest {
  protected:
    void SetUp() override {
        listener = std::make_unique<Listener>();        // before the main screen makes its player
        MediaPlayer::set_headless_sound_default(true);  // for the player the recordings browser makes
        MenuTest::SetUp();
        folder = platform::local_path("C:\\Record");
        QDir().mkpath(folder);
    }
    void TearDown() override {
        MenuTest::TearDown();
        MediaPlayer::set_headless_sound_default(false);
        listener.reset();
    }
    std::unique_ptr<Listener> listener;
    QString folder;
};

TEST_F(RecordingSoundTest, PlayedRecordingIsHeardUntilItIsStopped) {
    if (!listener->available()) GTEST_SKIP() << listener->why_not().toStdString();
    testsupport::make_audio_media(folder, "20261222120000月光小路--林雨晴.wav", 6.0);  // 440 Hz
    press(
        "7"
        "1\n"
        "1\n");
    EXPECT_EQ(label(), "播放中");
    ASSERT_NE(screen->wmpMain, nullptr);
    ASSERT_TRUE(screen->wmpMain->heard());
    ASSERT_TRUE(testsupport::wait_until([&] { return screen->wmpMain->currentPosition() > 0.3; }, 10000));
    const QByteArray playing = listener->record(800);
    EXPECT_GT(Listener::tone_share(playing, 0, 440), 0.6) << "left";
    EXPECT_GT(Listener::tone_share(playing, 1, 440), 0.6) << "right";

    press("2\n");
    EXPECT_EQ(label(), "停止");
    testsupport::wait_until([] { return false; }, 300);  // what the server had buffered has played
    const QByteArray stopped = listener->record(500);
    EXPECT_LT(Listener::rms(stopped, 0), 50) << "silent once stopped";
}

}  // namespace
