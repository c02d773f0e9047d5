// The preview window, on the headless player: it plays from the start each time it is shown, closes by
// its button and by keys, and is silent the moment it is closed.
#include "playback/small_view.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTest>
#include <functional>

#include "platform/modal.h"
#include "support/listener.h"
#include "support/media_fixture.h"
#include "support/station_fixture.h"
#include "support/x_input.h"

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

TEST_F(SmallViewTest, IsHalfTheScreenWithThePlayerCentredAtTheTopAndItsCloseButtonBelow) {
    small_view view;
    EXPECT_EQ(view.size(), QSize(512, 384));
    EXPECT_EQ(view.WMP_SMALL->geometry(), QRect((512 - 409) / 2, 0, 409, 307));
    EXPECT_EQ(view.pos(), QPoint(256, 192));
    EXPECT_EQ(view.close_view->text(), "關閉 (Esc)");
    const QRect button = view.close_view->geometry();
    EXPECT_TRUE(view.rect().contains(button));
    EXPECT_GE(button.top(), view.WMP_SMALL->geometry().bottom() + 1)
        << "below the player, not over the video";
    EXPECT_EQ(button.center().x(), view.rect().center().x());
    EXPECT_GE(button.width(),
              QFontMetrics(view.close_view->font()).horizontalAdvance(view.close_view->text()));
    EXPECT_TRUE(view.close_view->isDefault());
}

// Each way out ends the modal wait of the opener and leaves the player silent and closed, whichever of
// the window's parts has the keyboard.
TEST_F(SmallViewTest, ClosesByItsButtonByEscAndByEnterWhereverTheKeyboardIs) {
    QDir().mkpath(path("media"));
    const QString file = testsupport::make_song_media(path("media"), "closing.mpg", 20, 1);
    const struct {
        const char* way;
        std::function<void(small_view&)> close;
    } ways[] = {
        {"its button", [](small_view& view) { QTest::mouseClick(view.close_view, Qt::LeftButton); }},
        {"Esc on the button", [](small_view& view) { QTest::keyClick(view.close_view, Qt::Key_Escape); }},
        {"Enter on the button", [](small_view& view) { QTest::keyClick(view.close_view, Qt::Key_Return); }},
        {"Esc on the player",
         [](small_view& view) {
             view.WMP_SMALL->setFocus();
             QTest::keyClick(view.WMP_SMALL, Qt::Key_Escape);
         }},
        {"Enter on the player",
         [](small_view& view) {
             view.WMP_SMALL->setFocus();
             QTest::keyClick(view.WMP_SMALL, Qt::Key_Enter, Qt::KeypadModifier);
         }},
    };
    for (const auto& [way, close] : ways) {
        small_view view;
        view.file_to_watch = file;
        const testsupport::ModalWatch watch(
            [&] { return view.isVisible() && view.WMP_SMALL->playState() == MediaPlayer::kPlaying; },
            [&, way = way, close = close] {
                EXPECT_EQ(view.focusWidget(), view.close_view)
                    << way << ": the keyboard starts on the button";
                close(view);
            });
        platform::show_modal(view);
        EXPECT_TRUE(watch.acted()) << way;
        EXPECT_FALSE(watch.gave_up()) << way << " closes the preview";
        EXPECT_FALSE(view.isVisible()) << way;
        EXPECT_EQ(view.WMP_SMALL->playState(), MediaPlayer::kUndefined)
            << way << ": stopped and closed at once";
    }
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
