// The media player on real libmpv (headless: vo=null, and ao=null but where a test listens on the private
// audio server) playing real files made by ffmpeg.
#include "playback/media_player.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QSignalSpy>
#include <algorithm>
#include <memory>

#include "platform/clock.h"
#include "platform/paths.h"
#include "playback/mpv_library.h"
#include "support/listener.h"
#include "support/media_fixture.h"
#include "support/process_maps.h"

namespace {

using playback::MediaPlayer;
using testsupport::wait_until;

constexpr int kEndTimeoutMs = 10000;

bool reaches(const MediaPlayer& player, int state) {
    return wait_until([&] { return player.playState() == state; }, kEndTimeoutMs);
}

// Handles events for `ms`, so that a second report of one event has the time to arrive.
void settle(int ms = 500) {
    wait_until([] { return false; }, ms);
}

// The media hosts this process runs, one per player.
QList<pid_t> hosts() {
    return testsupport::child_processes(QStringLiteral("karaoke-media-host"));
}

// Whether this process or one of its media hosts holds `path` open.
bool holds_open(const QString& path) {
    if (testsupport::has_open(path)) return true;
    const QList<pid_t> running = hosts();
    return std::any_of(running.begin(), running.end(),
                       [&](pid_t host) { return testsupport::has_open(path, host); });
}

// Whether a library whose file name begins with `name` is mapped into a process (this one by default).
bool library_mapped(const QString& name, pid_t pid = 0) {
    const QSet<QString> files = testsupport::mapped_files(pid);
    return std::any_of(files.begin(), files.end(),
                       [&](const QString& file) { return QFileInfo(file).fileName().startsWith(name); });
}

int thread_count() {
    return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
}

QList<int> states_of(const QSignalSpy& changes) {
    QList<int> states;
    for (const QList<QVariant>& change : changes) states << change.at(0).toInt();
    return states;
}

class MediaPlayerTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { MediaPlayer::set_headless_default(true); }

    QString folder() const { return dir_.path(); }

    QTemporaryDir dir_;
};

// The playback benchmark reads each song's dropped frames from the file KARAOKE_PLAYBACK_STATS names:
// one line per media that ended or failed.
TEST_F(MediaPlayerTest, StatisticsFileGetsALinePerEndedOrFailedMedia) {
    const QString song = testsupport::make_song_media(folder(), "song.mpg", 1.0);
    const QString stats = QDir(folder()).filePath("stats");
    qputenv("KARAOKE_PLAYBACK_STATS", stats.toLocal8Bit());
    MediaPlayer player;
    qunsetenv("KARAOKE_PLAYBACK_STATS");
    player.setURL("file://" + song);
    ASSERT_TRUE(reaches(player, MediaPlayer::kPlaying));
    ASSERT_TRUE(wait_until([&] { return player.playState() == MediaPlayer::kStopped; }, kEndTimeoutMs));
    player.setURL("file://" + QDir(folder()).filePath("song.mpg.missing"));
    player.play();
    settle();
    QFile file(stats);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 1) << "a file that never reached libmpv has no frames to count";
    EXPECT_THAT(lines[0].toStdString(), testing::MatchesRegex("dropped [0-9]+ [0-9]+"));
}

// libmpv and the decoders it brings run in a media host per player: the station never maps them, and
// each host goes with its player, taking their memory along.
TEST_F(MediaPlayerTest, EachPlayerHasAMediaHostOfItsOwnThatGoesWithIt) {
    const QString song = testsupport::make_song_media(folder(), "song.mpg", 0.5);
    ASSERT_TRUE(hosts().isEmpty()) << "no player yet";
    const int threads_before = thread_count();
    for (int round = 0; round < 2; ++round) {  // the second round starts hosts anew
        auto first = std::make_unique<MediaPlayer>();
        auto second = std::make_unique<MediaPlayer>();
        const QList<pid_t> both = hosts();
        ASSERT_EQ(both.size(), 2) << "round " << round;
        QSignalSpy ends(second.get(), &MediaPlayer::EndOfStream);
        second->setURL("file://" + song);
        ASSERT_TRUE(wait_until([&] { return ends.count() > 0; }, kEndTimeoutMs)) << "round " << round;
        EXPECT_TRUE(library_mapped("libavcodec", both[0]) || library_mapped("libavcodec", both[1]));
        EXPECT_FALSE(library_mapped("libmpv"));
        EXPECT_FALSE(library_mapped("libavcodec"));
        EXPECT_FALSE(playback::mpv_library_loaded());

        first.reset();
        ASSERT_EQ(hosts().size(), 1) << "the first player's host went with it";
        second->setURL("file://" + song);
        ASSERT_TRUE(wait_until([&] { return ends.count() > 1; }, kEndTimeoutMs)) << "round " << round;
        second.reset();
        EXPECT_TRUE(hosts().isEmpty());
        EXPECT_EQ(thread_count(), threads_before) << "no thread outlives the players";
    }
}

// A host that dies while it plays (a decoder crashing on a broken file) takes only that song down: it
// ends with one Error, and the next song plays on a new host at the volume the guests had set.
TEST_F(MediaPlayerTest, AHostThatDiesEndsItsSongWithOneErrorAndTheNextSongPlaysOnANewOne) {
    const QString song = testsupport::make_song_media(folder(), "song.mpg", 3.0);
    const QString next = testsupport::make_song_media(folder(), "next.mpg", 0.5);
    MediaPlayer player;
    player.setVolume(40);
    QSignalSpy errors(&player, &MediaPlayer::Error);
    QSignalSpy ends(&player, &MediaPlayer::EndOfStream);
    player.setURL("file://" + song);
    ASSERT_TRUE(reaches(player, MediaPlayer::kPlaying));
    const QList<pid_t> first = hosts();
    ASSERT_EQ(first.size(), 1);
    ASSERT_EQ(kill(first[0], SIGKILL), 0);

    ASSERT_TRUE(wait_until([&] { return errors.count() > 0; }, kEndTimeoutMs));
    EXPECT_EQ(player.playState(), MediaPlayer::kStopped);
    settle();
    EXPECT_EQ(errors.count(), 1);
    EXPECT_EQ(ends.count(), 0);

    player.setURL("file://" + next);
    ASSERT_TRUE(wait_until([&] { return ends.count() > 0; }, kEndTimeoutMs));
    EXPECT_EQ(errors.count(), 1);
    const QList<pid_t> second = hosts();
    ASSERT_EQ(second.size(), 1);
    EXPECT_NE(second[0], first[0]);
    EXPECT_EQ(player.volume(), 40);
}

TEST_F(MediaPlayerTest, SongPlaysToItsEndOnceAndThenReadsStopped) {
    const QString song = testsupport::make_song_media(folder(), "song.mpg", 1.0);
    MediaPlayer player;
    player.setAutoStart(false);
    QSignalSpy ends(&player, &MediaPlayer::EndOfStream);
    QSignalSpy errors(&player, &MediaPlayer::Error);
    QSignalSpy changes(&player, &MediaPlayer::PlayStateChange);
    int state_at_end = -1;
    QObject::connect(&player, &MediaPlayer::EndOfStream, [&] { state_at_end = player.playState(); });

    player.setURL("file://" + song);
    EXPECT_EQ(player.playState(), MediaPlayer::kReady);
    player.play();
    // The player's poll takes 1 as "move on" and its watchdog 0 or 10 as "start the head song": neither
    // may see the song that play() has just started.
    EXPECT_THAT(player.playState(), testing::Not(testing::AnyOf(0, 1, 10)));
    ASSERT_TRUE(reaches(player, MediaPlayer::kPlaying));

    ASSERT_TRUE(wait_until([&] { return ends.count() > 0; }, kEndTimeoutMs));
    settle();
    EXPECT_EQ(ends.count(), 1);
    EXPECT_EQ(ends.first().at(0).toInt(), 0);
    EXPECT_EQ(errors.count(), 0);
    EXPECT_EQ(state_at_end, MediaPlayer::kStopped);
    EXPECT_EQ(player.playState(), MediaPlayer::kStopped);
    EXPECT_EQ(states_of(changes).last(), MediaPlayer::kStopped);
    EXPECT_FALSE(holds_open(song));
}

TEST_F(MediaPlayerTest, UnplayableFileRaisesOneErrorAndNoEnd) {
    const QString cases[] = {
        QDir(folder()).filePath("missing.mpg"),
        testsupport::make_not_media(folder(), "noise.mpg"),
    };
    for (const QString& path : cases) {
        SCOPED_TRACE(path.toStdString());
        MediaPlayer player;
        QSignalSpy ends(&player, &MediaPlayer::EndOfStream);
        QSignalSpy errors(&player, &MediaPlayer::Error);
        QSignalSpy changes(&player, &MediaPlayer::PlayStateChange);
        int state_at_error = -1;
        QObject::connect(&player, &MediaPlayer::Error, [&] { state_at_error = player.playState(); });

        player.setURL("file://" + path);
        player.play();
        ASSERT_TRUE(wait_until([&] { return errors.count() > 0; }, kEndTimeoutMs));
        settle();
        EXPECT_EQ(errors.count(), 1);
        EXPECT_EQ(ends.count(), 0);
        EXPECT_EQ(state_at_error, MediaPlayer::kStopped);
        EXPECT_EQ(player.playState(), MediaPlayer::kStopped);
        EXPECT_THAT(states_of(changes), testing::Not(testing::Contains(MediaPlayer::kPlaying)));
    }
}

// The queue of the player screen, as it drives the component: a poll that moves on when the state reads
// 1, a watchdog that starts the head song when it reads 0 or 10, and EndOfStream and Error moving on
// too, with a pause between songs. Every song must start exactly once, whatever way it ends.
TEST_F(MediaPlayerTest, QueueOfSongsStartsEachSongOnceWhateverEndsIt) {
    const QStringList songs = {
        testsupport::make_song_media(folder(), "first.mpg", 1.0),
        QDir(folder()).filePath("missing.mpg"),
        testsupport::make_not_media(folder(), "noise.mpg"),
        testsupport::make_audio_media(folder(), "last.wav", 0.8),
    };
    MediaPlayer player;
    player.setAutoStart(false);
    QStringList queue = songs;
    QStringList started;
    QTimer poll;
    QTimer watchdog;
    platform::Clock::set_interval(poll, 100);
    platform::Clock::set_interval(watchdog, 5000);

    auto start_head = [&] {
        started << queue.first();
        player.setURL("file://" + queue.first());
        player.play();
    };
    auto play_next = [&] {
        poll.stop();
        watchdog.stop();
        player.stop();
        if (!queue.isEmpty()) queue.removeFirst();
        if (queue.isEmpty()) {
            player.close();
        } else {
            platform::Clock::wait(3);
            start_head();
        }
        poll.start();
        watchdog.start();
    };
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (player.playState() == MediaPlayer::kStopped) play_next();
    });
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        const int state = player.playState();
        if ((state == MediaPlayer::kUndefined || state == MediaPlayer::kReady) && !queue.isEmpty())
            start_head();
    });
    QObject::connect(&player, &MediaPlayer::EndOfStream, play_next);
    QObject::connect(&player, &MediaPlayer::Error, play_next);

    start_head();
    poll.start();
    watchdog.start();
    ASSERT_TRUE(wait_until([&] { return queue.isEmpty(); }, 4 * kEndTimeoutMs));
    settle();
    EXPECT_EQ(started, songs);
    EXPECT_EQ(player.playState(), MediaPlayer::kUndefined);
}

TEST_F(MediaPlayerTest, PauseResumesWherePausedAndStopAndCloseReleaseTheFile) {
    const QString song = testsupport::make_song_media(folder(), "song.mpg", 2.0);
    MediaPlayer player;
    QSignalSpy changes(&player, &MediaPlayer::PlayStateChange);
    player.setURL("file://" + song);
    ASSERT_TRUE(reaches(player, MediaPlayer::kPlaying));
    ASSERT_TRUE(wait_until([&] { return player.currentPosition() > 0.4; }));
    EXPECT_TRUE(holds_open(song));

    player.pause();
    EXPECT_EQ(player.playState(), MediaPlayer::kPaused);
    const double paused_at = player.currentPosition();
    settle(300);
    EXPECT_NEAR(player.currentPosition(), paused_at, 0.05);
    player.play();
    EXPECT_EQ(player.playState(), MediaPlayer::kPlaying);
    EXPECT_GE(player.currentPosition(), paused_at - 0.05);
    EXPECT_TRUE(wait_until([&] { return player.currentPosition() > paused_at + 0.1; }));

    player.stop();
    EXPECT_EQ(player.playState(), MediaPlayer::kStopped);
    EXPECT_FALSE(holds_open(song));
    player.pause();
    EXPECT_EQ(player.playState(), MediaPlayer::kStopped);

    player.play();
    ASSERT_TRUE(reaches(player, MediaPlayer::kPlaying));
    EXPECT_LT(player.currentPosition(), paused_at);  // from the beginning again
    changes.clear();
    player.close();
    EXPECT_EQ(player.playState(), MediaPlayer::kUndefined);
    EXPECT_FALSE(holds_open(song));
    EXPECT_TRUE(player.URL().isEmpty());
    settle(300);
    // Never "stopped" on the way: the player's poll would take it as the end of the song.
    EXPECT_EQ(states_of(changes), QList<int>{MediaPlayer::kUndefined});
}

TEST_F(MediaPlayerTest, AutoStartDecidesWhetherSettingTheUrlPlays) {
    const QString song = testsupport::make_song_media(folder(), "song.mpg", 1.5);
    MediaPlayer player;
    EXPECT_TRUE(player.autoStart());
    player.setURL("file://" + song);
    EXPECT_TRUE(reaches(player, MediaPlayer::kPlaying));

    player.setAutoStart(false);
    player.setURL("file://" + song);
    EXPECT_EQ(player.playState(), MediaPlayer::kReady);
    settle(300);
    EXPECT_EQ(player.playState(), MediaPlayer::kReady);
    EXPECT_FALSE(holds_open(song));
    player.play();
    EXPECT_TRUE(reaches(player, MediaPlayer::kPlaying));
}

TEST_F(MediaPlayerTest, AudioTrackChoiceStaysWithinTheTracksOfTheSong) {
    const QString three = testsupport::make_song_media(folder(), "three.mpg", 1.5, 3);
    const QString one = testsupport::make_song_media(folder(), "one.mpg", 1.5, 1);
    MediaPlayer player;
    EXPECT_EQ(player.audioLanguageCount(), 0);
    EXPECT_FALSE(player.setCurrentAudioLanguageIndex(1));

    player.setURL("file://" + three);
    ASSERT_TRUE(reaches(player, MediaPlayer::kPlaying));
    EXPECT_EQ(player.audioLanguageCount(), 3);
    EXPECT_EQ(player.currentAudioLanguageIndex(), 1);
    EXPECT_TRUE(player.setCurrentAudioLanguageIndex(2));
    EXPECT_EQ(player.currentAudioLanguageIndex(), 2);
    EXPECT_FALSE(player.setCurrentAudioLanguageIndex(4));
    EXPECT_FALSE(player.setCurrentAudioLanguageIndex(0));
    EXPECT_EQ(player.currentAudioLanguageIndex(), 2);

    // The next song has one track; the choice of track 2 must not leave it without sound.
    player.setURL("file://" + one);
    ASSERT_TRUE(reaches(player, MediaPlayer::kPlaying));
    EXPECT_EQ(player.audioLanguageCount(), 1);
    EXPECT_EQ(player.currentAudioLanguageIndex(), 1);
}

TEST_F(MediaPlayerTest, VolumeIsClampedToZeroToHundred) {
    MediaPlayer player;
    const struct {
        int set;
        int reads;
    } cases[] = {{55, 55}, {150, 100}, {-5, 0}, {100, 100}, {0, 0}};
    for (const auto& c : cases) {
        player.setVolume(c.set);
        EXPECT_EQ(player.volume(), c.reads) << "set " << c.set;
    }
}

TEST_F(MediaPlayerTest, AddressesWithAwkwardCharactersPlay) {
    QDir(folder()).mkpath("drive_d/KTV");
    platform::drive_map().map_drive('D', QDir(folder()).filePath("drive_d"));
    const struct {
        QString file;  // made in the test folder
        QString url;   // as the station hands it over
    } cases[] = {
        {"with space #1.mpg", "file://" + QDir(folder()).filePath("with space #1.mpg")},
        {"100% 情歌.mpg", "file://" + QDir(folder()).filePath("100% 情歌.mpg")},
        {"plain path.mpg", QDir(folder()).filePath("plain path.mpg")},
        {"drive_d/KTV/001.mpg", "file://D:\\KTV\\001.mpg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        testsupport::make_song_media(folder(), c.file, 1.0);
        MediaPlayer player;
        QSignalSpy errors(&player, &MediaPlayer::Error);
        player.setURL(c.url);
        EXPECT_TRUE(reaches(player, MediaPlayer::kPlaying));
        EXPECT_EQ(errors.count(), 0);
    }
    platform::drive_map().map_drive('D', {});
}

TEST_F(MediaPlayerTest, KeysAndClicksAreRaisedAsEvents) {
    MediaPlayer player;
    player.resize(320, 240);
    QSignalSpy keys(&player, &MediaPlayer::KeyPress);
    QSignalSpy clicks(&player, &MediaPlayer::Click);

    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QString text;
        int code;  // 0: no KeyPress
    } key_cases[] = {
        {Qt::Key_7, Qt::KeypadModifier, "7", 55},      {Qt::Key_Return, Qt::NoModifier, "\r", 13},
        {Qt::Key_Enter, Qt::KeypadModifier, "\r", 13}, {Qt::Key_Asterisk, Qt::KeypadModifier, "*", 42},
        {Qt::Key_Slash, Qt::NoModifier, "/", 47},      {Qt::Key_F1, Qt::NoModifier, "", 0},
    };
    for (const auto& c : key_cases) {
        keys.clear();
        QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers, c.text);
        QCoreApplication::sendEvent(&player, &press);
        if (c.code == 0) {
            EXPECT_EQ(keys.count(), 0) << "key " << c.key;
        } else {
            ASSERT_EQ(keys.count(), 1) << "key " << c.key;
            EXPECT_EQ(keys.first().at(0).toInt(), c.code);
        }
    }

    const struct {
        Qt::MouseButton button;
        Qt::KeyboardModifiers modifiers;
        QList<QVariant> raised;
    } click_cases[] = {
        {Qt::LeftButton, Qt::NoModifier, {1, 0, 10, 20}},
        {Qt::RightButton, Qt::ShiftModifier | Qt::ControlModifier, {2, 3, 10, 20}},
    };
    for (const auto& c : click_cases) {
        clicks.clear();
        const QPointF at(10, 20);
        QMouseEvent release(QEvent::MouseButtonRelease, at, player.mapToGlobal(at), c.button, Qt::NoButton,
                            c.modifiers);
        QCoreApplication::sendEvent(&player, &release);
        ASSERT_EQ(clicks.count(), 1);
        EXPECT_EQ(clicks.first(), c.raised);
    }
}

TEST_F(MediaPlayerTest, WidgetModeOnTheOffscreenPlatformPlaysHeadless) {
    const QString song = testsupport::make_song_media(folder(), "song.mpg", 1.0);
    MediaPlayer::set_headless_default(false);
    MediaPlayer player;
    MediaPlayer::set_headless_default(true);
    player.resize(320, 240);
    player.show();
    EXPECT_TRUE(player.headless());
    player.setURL("file://" + song);
    EXPECT_TRUE(reaches(player, MediaPlayer::kPlaying));
}

// A song whose sound stops being taken (the sound device hangs) stalls with no end ever coming. The
// player tries to free it twice, then gives up; stalled at its own end, it has ended.
TEST_F(MediaPlayerTest, StalledSongGivesUpAfterTwoTriesAndAtItsEndHasEnded) {
    testsupport::Listener listener;
    if (!listener.available()) GTEST_SKIP() << listener.why_not().toStdString();
    const struct {
        double stall_at;  // seconds into the 6-second song
        int errors;
        int ends;
    } cases[] = {{1.0, 1, 0}, {5.3, 0, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stall_at);
        const QString song = testsupport::make_song_media(folder(), "s.mpg", 6.0);
        MediaPlayer::set_headless_sound_default(true);
        MediaPlayer player;
        MediaPlayer::set_headless_sound_default(false);
        QSignalSpy ends(&player, &MediaPlayer::EndOfStream);
        QSignalSpy errors(&player, &MediaPlayer::Error);
        player.setURL("file://" + song);
        ASSERT_TRUE(wait_until([&] { return player.currentPosition() > c.stall_at; }, kEndTimeoutMs));
        ASSERT_EQ(QProcess::execute("pactl", {"suspend-sink", listener.sink(), "1"}), 0);
        EXPECT_TRUE(wait_until([&] { return ends.count() + errors.count() > 0; }, 3 * kEndTimeoutMs));
        settle(2500);  // longer than the stall check needs to try again
        EXPECT_EQ(errors.count(), c.errors);
        EXPECT_EQ(ends.count(), c.ends);
        EXPECT_EQ(player.playState(), MediaPlayer::kStopped);
        EXPECT_FALSE(holds_open(song));
        ASSERT_EQ(QProcess::execute("pactl", {"suspend-sink", listener.sink(), "0"}), 0);
    }
}

}  // namespace
