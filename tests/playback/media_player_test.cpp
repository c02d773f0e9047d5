// The media player on the real mpv program (headless: vo=null, and ao=null but where a test listens on the
// private audio server) playing real files made by ffmpeg.
#include "playback/media_player.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QSignalSpy>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <utility>

#include "no_mpv_on_path.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "playback/mpv/mpv_process.h"
#include "support/listener.h"
#include "support/media_fixture.h"
#include "support/process_maps.h"
#include "support/recording_fixture.h"
#include "support/unreadable_file.h"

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

// The mpv processes this process runs, one per player.
QList<pid_t> engines() {
    return testsupport::child_processes(QStringLiteral("mpv"));
}

// Whether this process or one of its mpv processes holds `path` open.
bool holds_open(const QString& path) {
    if (testsupport::has_open(path)) return true;
    const QList<pid_t> running = engines();
    return std::any_of(running.begin(), running.end(),
                       [&](pid_t engine) { return testsupport::has_open(path, engine); });
}

// mpv lets a file go within milliseconds of being told to: never before the call returns.
bool lets_go(const QString& path) {
    return wait_until([&] { return !holds_open(path); }, 2000);
}

// Children of this process that have exited and were never reaped.
int zombies() {
    int count = 0;
    const QString me = QString::number(getpid());
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly)) continue;
        const QByteArray line = stat.readAll();
        const QList<QByteArray> rest = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (rest.size() >= 2 && rest[0] == "Z" && QString::fromLatin1(rest[1]) == me) ++count;
    }
    return count;
}

int open_fd_count() {
    return static_cast<int>(
        QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size());
}

// Whether a library whose file name begins with `name` is mapped into a process (this one by default).
bool library_mapped(const QString& name, pid_t pid = 0) {
    const QSet<QString> files = testsupport::mapped_files(pid);
    return std::any_of(files.begin(), files.end(),
                       [&](const QString& file) { return QFileInfo(file).fileName().startsWith(name); });
}

int thread_count() {
    return static_cast<int>(
        QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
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
    ASSERT_EQ(lines.size(), 1) << "a file that never reached mpv has no frames to count";
    EXPECT_THAT(lines[0].toStdString(), testing::MatchesRegex("dropped [0-9]+ [0-9]+"));
}

// Each player runs an mpv of its own, which goes with it: the station itself maps none of the decoders.
TEST_F(MediaPlayerTest, EachPlayerHasAnMpvOfItsOwnThatGoesWithIt) {
    const QString song = testsupport::make_song_media(folder(), "song.mpg", 0.5);
    ASSERT_TRUE(engines().isEmpty()) << "no player yet";
    const int threads_before = thread_count();
    for (int round = 0; round < 2; ++round) {  // the second round starts them anew
        SCOPED_TRACE(round);
        auto first = std::make_unique<MediaPlayer>();
        auto second = std::make_unique<MediaPlayer>();
        const QList<pid_t> both = engines();
        ASSERT_EQ(both.size(), 2);
        EXPECT_THAT(both, testing::UnorderedElementsAre(first->engine_pid(), second->engine_pid()));
        QSignalSpy ends(second.get(), &MediaPlayer::EndOfStream);
        second->setURL("file://" + song);
        ASSERT_TRUE(wait_until([&] { return ends.count() > 0; }, kEndTimeoutMs));
        EXPECT_TRUE(library_mapped("libavcodec", static_cast<pid_t>(second->engine_pid())));
        EXPECT_FALSE(library_mapped("libmpv"));
        EXPECT_FALSE(library_mapped("libavcodec"));

        const qint64 first_pid = first->engine_pid();
        first.reset();
        EXPECT_TRUE(wait_until([&] { return kill(static_cast<pid_t>(first_pid), 0) != 0; }))
            << "the first player's mpv went with it, and was reaped";
        second->setURL("file://" + song);
        ASSERT_TRUE(wait_until([&] { return ends.count() > 1; }, kEndTimeoutMs));
        second.reset();
        EXPECT_TRUE(wait_until([&] { return engines().isEmpty() && zombies() == 0; }));
        EXPECT_EQ(thread_count(), threads_before) << "no thread outlives the players";
    }
}

// An mpv that dies while it plays (a decoder crashing on a broken file) or stops answering takes only
// that song down: it ends with one Error, and the next song plays on a new mpv at the volume the guests
// had set.
TEST_F(MediaPlayerTest, AnMpvThatDiesOrHangsEndsItsSongWithOneErrorAndANewOnePlaysTheNext) {
    const QString song = testsupport::make_song_media(folder(), "song.mpg", 30.0);
    const QString next = testsupport::make_song_media(folder(), "next.mpg", 0.5);
    for (const int signal : {SIGKILL, SIGSTOP}) {
        SCOPED_TRACE(strsignal(signal));
        MediaPlayer player;
        player.setVolume(40);
        QSignalSpy errors(&player, &MediaPlayer::Error);
        QSignalSpy ends(&player, &MediaPlayer::EndOfStream);
        player.setURL("file://" + song);
        ASSERT_TRUE(reaches(player, MediaPlayer::kPlaying));
        const auto first = static_cast<pid_t>(player.engine_pid());
        ASSERT_GT(first, 0);
        ASSERT_EQ(kill(first, signal), 0);

        ASSERT_TRUE(wait_until([&] { return errors.count() > 0; }, 3 * kEndTimeoutMs));
        EXPECT_EQ(player.playState(), MediaPlayer::kStopped);
        EXPECT_EQ(player.failure(), MediaPlayer::Failure::kUnplayable);
        EXPECT_THAT(player.failure_text().toStdString(), testing::HasSubstr(song.toStdString()));
        EXPECT_TRUE(wait_until([&] { return kill(first, 0) != 0; })) << "killed and reaped";
        settle();
        EXPECT_EQ(errors.count(), 1);
        EXPECT_EQ(ends.count(), 0);

        player.setURL("file://" + next);
        ASSERT_TRUE(wait_until([&] { return ends.count() > 0; }, kEndTimeoutMs));
        EXPECT_EQ(errors.count(), 1);
        const auto second = static_cast<pid_t>(player.engine_pid());
        EXPECT_NE(second, first);
        EXPECT_EQ(engines(), QList<pid_t>{second});
        QFile command_line(QStringLiteral("/proc/%1/cmdline").arg(second));
        ASSERT_TRUE(command_line.open(QIODevice::ReadOnly));
        EXPECT_THAT(command_line.readAll().split('\0'), testing::Contains(QByteArray("--volume=40")));
        EXPECT_EQ(player.volume(), 40);
    }
}

// Twenty crashes in a row leave nothing behind: no zombie, no open file, no thread.
TEST_F(MediaPlayerTest, TwentyKilledMpvsLeaveNoZombieNoFileAndNoThread) {
    const QString song = testsupport::make_song_media(folder(), "song.mpg", 30.0);
    MediaPlayer player;
    QSignalSpy errors(&player, &MediaPlayer::Error);
    auto kill_one = [&](int round) {
        player.setURL("file://" + song);
        ASSERT_TRUE(reaches(player, MediaPlayer::kPlaying)) << "round " << round;
        ASSERT_EQ(kill(static_cast<pid_t>(player.engine_pid()), SIGKILL), 0);
        ASSERT_TRUE(wait_until([&] { return errors.count() == round + 1; }, kEndTimeoutMs))
            << "round " << round;
    };
    kill_one(0);  // what the first start makes once (the guard script's file) is there from now on
    ASSERT_TRUE(wait_until([] { return zombies() == 0; }));
    const int fds = open_fd_count();
    const int threads = thread_count();
    for (int round = 1; round <= 20; ++round) {
        kill_one(round);
        if (HasFatalFailure()) return;
    }
    EXPECT_TRUE(wait_until([] { return zombies() == 0; }));
    EXPECT_EQ(open_fd_count(), fds);
    EXPECT_EQ(thread_count(), threads);
    EXPECT_EQ(errors.count(), 21);
}

TEST_F(MediaPlayerTest, AMissingMpvProgramSaysSoOnceAndEverySongEndsWithError) {
    const QString song = testsupport::make_song_media(folder(), "song.mpg", 1.0);
    QStringList messages;
    {
        testsupport::NoMpvOnPath no_mpv;
        MediaPlayer first;
        MediaPlayer second;
        for (MediaPlayer* player : {&first, &second, &first}) {
            QSignalSpy errors(player, &MediaPlayer::Error);
            player->setURL("file://" + song);
            EXPECT_TRUE(wait_until([&] { return errors.count() > 0; }));
            settle(200);
            EXPECT_EQ(errors.count(), 1);
            EXPECT_EQ(player->playState(), MediaPlayer::kStopped);
            EXPECT_EQ(player->failure(), MediaPlayer::Failure::kNoEngine)
                << "the song's file is not at fault";
        }
        messages = no_mpv.messages();
    }
    ASSERT_EQ(messages.size(), 1) << messages.join('\n').toStdString();
    EXPECT_THAT(messages[0].toStdString(), testing::HasSubstr("mpv"));
}

// Fifty songs later the station itself still maps none of what plays them: no decoder, no libmpv and
// no graphics driver.
TEST_F(MediaPlayerTest, AfterFiftySongsTheStationMapsNoDecoderNorGraphicsLibrary) {
    const QString song = testsupport::make_song_media(folder(), "short.mpg", 0.2);
    MediaPlayer player;
    QSignalSpy ends(&player, &MediaPlayer::EndOfStream);
    for (int i = 0; i < 50; ++i) {
        player.setURL("file://" + song);
        ASSERT_TRUE(wait_until([&] { return ends.count() == i + 1; }, kEndTimeoutMs)) << "song " << i;
    }
    const QStringList foreign = {"libavcodec", "libavformat", "libavutil", "libswscale", "libswresample",
                                 "libmpv",     "libgallium",  "libglapi",  "libLLVM"};
    for (const QString& file : testsupport::mapped_files()) {
        const QString name = QFileInfo(file).fileName();
        for (const QString& prefix : foreign) EXPECT_FALSE(name.startsWith(prefix)) << file.toStdString();
        EXPECT_FALSE(name.endsWith(QLatin1String("_dri.so"))) << file.toStdString();
    }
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
    EXPECT_TRUE(lets_go(song));
}

// Each kind of file that cannot be played raises one Error and no end, and says why: in kind for the
// guests' note, in words naming the file for the log.
TEST_F(MediaPlayerTest, UnplayableFileRaisesOneErrorAndNoEndAndSaysWhy) {
    using Failure = MediaPlayer::Failure;
    const QString unreadable = testsupport::make_song_media(folder(), "locked.mpg", 1.0);
    QDir(folder()).mkdir("folder.mpg");
    const QString windows = "D:\\KTV\\" + QDir(folder()).dirName() + ".mpg";  // a drive not mapped yet
    const struct Case {
        QString location;
        Failure failure;
        QStringList said;  // in what the log is told
    } cases[] = {
        {QDir(folder()).filePath("missing.mpg"), Failure::kMissing, {"missing.mpg", "no such file"}},
        {unreadable, Failure::kUnreadable, {unreadable, "cannot be read"}},
        {testsupport::make_not_media(folder(), "noise.mpg"), Failure::kUnplayable, {"noise.mpg", "mpv: "}},
        {QDir(folder()).filePath("folder.mpg"), Failure::kUnplayable, {"folder.mpg", "not a regular file"}},
        {windows, Failure::kMissing, {windows, platform::local_path(windows), "no such file"}},
        {"media/song.mpg", Failure::kMissing, {"media/song.mpg", "not the full path"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.location.toStdString());
        const std::unique_ptr<testsupport::UnreadableFile> locked =
            c.location == unreadable ? std::make_unique<testsupport::UnreadableFile>(unreadable) : nullptr;
        if (locked) {
            ASSERT_TRUE(locked->unreadable()) << "the test's file can still be read";
        }
        MediaPlayer player;
        QSignalSpy ends(&player, &MediaPlayer::EndOfStream);
        QSignalSpy errors(&player, &MediaPlayer::Error);
        QSignalSpy changes(&player, &MediaPlayer::PlayStateChange);
        int state_at_error = -1;
        Failure failure_at_error = Failure::kNone;
        QObject::connect(&player, &MediaPlayer::Error, [&] {
            state_at_error = player.playState();
            failure_at_error = player.failure();
        });

        EXPECT_EQ(player.failure(), Failure::kNone);
        player.setURL("file://" + c.location);
        player.play();
        ASSERT_TRUE(wait_until([&] { return errors.count() > 0; }, kEndTimeoutMs));
        settle();
        EXPECT_EQ(errors.count(), 1);
        EXPECT_EQ(ends.count(), 0);
        EXPECT_EQ(state_at_error, MediaPlayer::kStopped);
        EXPECT_EQ(player.playState(), MediaPlayer::kStopped);
        EXPECT_THAT(states_of(changes), testing::Not(testing::Contains(MediaPlayer::kPlaying)));
        EXPECT_EQ(failure_at_error, c.failure);
        for (const QString& words : c.said) {
            EXPECT_THAT(player.failure_text().toStdString(), testing::HasSubstr(words.toStdString()));
        }
        player.stop();
        EXPECT_EQ(player.failure(), Failure::kNone) << "the failure goes with its media";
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

namespace {

uint32_t crc32_of(const QByteArray& data) {
    uint32_t crc = 0xffffffffu;
    for (const char c : data) {
        crc ^= static_cast<unsigned char>(c);
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// `folder`/`name`: a zip archive holding `member`, deflated (so that no media engine finds the media in
// it by its bytes), under the name "inner.mpg".
QString make_zip(const QString& folder, const QString& name, const QString& member) {
    QFile in(member);
    if (!in.open(QIODevice::ReadOnly)) return {};
    const QByteArray data = in.readAll();
    // qCompress: a 4-byte length, then zlib's 2-byte header, the deflated data and a 4-byte checksum.
    const QByteArray zlib = qCompress(data, 9);
    const QByteArray deflated = zlib.mid(6, zlib.size() - 10);
    const QByteArray file_name = "inner.mpg";
    QByteArray zip;
    // The zip's headers field by field, one header to a line.
    // clang-format off
    auto u16 = [&](uint32_t v) { zip.append(char(v & 0xff)).append(char((v >> 8) & 0xff)); };
    auto u32 = [&](uint32_t v) { u16(v & 0xffff); u16(v >> 16); };
    const uint32_t crc = crc32_of(data);
    const auto size = static_cast<uint32_t>(data.size());
    const auto packed = static_cast<uint32_t>(deflated.size());
    u32(0x04034b50); u16(20); u16(0); u16(8); u16(0); u16(0x21); u32(crc); u32(packed); u32(size);
    u16(static_cast<uint32_t>(file_name.size())); u16(0);
    zip += file_name;
    zip += deflated;
    const auto directory = static_cast<uint32_t>(zip.size());
    u32(0x02014b50); u16(20); u16(20); u16(0); u16(8); u16(0); u16(0x21); u32(crc); u32(packed); u32(size);
    u16(static_cast<uint32_t>(file_name.size())); u16(0); u16(0); u16(0); u16(0); u32(0); u32(0);
    zip += file_name;
    const auto directory_size = static_cast<uint32_t>(zip.size()) - directory;
    u32(0x06054b50); u16(0); u16(0); u16(1); u16(1); u32(directory_size); u32(directory); u16(0);
    // clang-format on
    QString path = QDir(folder).filePath(name);
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(zip) != zip.size()) return {};
    return path;
}

}  // namespace

// Files that mpv would take for a list of other files, though they are not text: a playlist in UTF-16
// (mpv reads it, and would play what it lists: the guard script refuses that) and a zip archive. Either
// fails with one Error, and the file it names or holds never plays.
TEST_F(MediaPlayerTest, AListOfFilesThatIsNotTextFailsAndWhatItNamesNeverPlays) {
    const QString inner = testsupport::make_song_media(folder(), "inner.mpg", 1.0);
    const QString playlist = QDir(folder()).filePath("utf16.mpg");
    {
        QFile file(playlist);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        const QString text = "#EXTM3U\n" + inner + "\n";
        QByteArray utf16("\xff\xfe", 2);  // little-endian, with its byte order mark
        for (const QChar c : text) utf16.append(char(c.unicode() & 0xff)).append(char(c.unicode() >> 8));
        ASSERT_EQ(file.write(utf16), utf16.size());
    }
    for (const QString& list : {playlist, make_zip(folder(), "archive.mpg", inner)}) {
        SCOPED_TRACE(list.toStdString());
        ASSERT_FALSE(list.isEmpty());
        MediaPlayer player;
        QSignalSpy errors(&player, &MediaPlayer::Error);
        QSignalSpy ends(&player, &MediaPlayer::EndOfStream);
        QSignalSpy changes(&player, &MediaPlayer::PlayStateChange);
        player.setURL("file://" + list);
        ASSERT_TRUE(wait_until([&] { return errors.count() > 0; }, kEndTimeoutMs));
        // The listed song would be opened at once, and would have played to its end by now.
        EXPECT_FALSE(wait_until([&] { return holds_open(inner); }, 1500)) << "mpv opened what it lists";
        EXPECT_EQ(errors.count(), 1);
        EXPECT_EQ(ends.count(), 0);
        EXPECT_THAT(states_of(changes), testing::Not(testing::Contains(MediaPlayer::kPlaying)));
        EXPECT_EQ(player.playState(), MediaPlayer::kStopped);
        // The same mpv plays the next song.
        const qint64 engine = player.engine_pid();
        player.setURL("file://" + inner);
        EXPECT_TRUE(wait_until([&] { return ends.count() == 1; }, kEndTimeoutMs));
        EXPECT_EQ(player.engine_pid(), engine);
    }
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
    settle(150);  // positions mpv reported before the pause reached it may still be on their way
    const double paused_at = player.currentPosition();
    settle(300);
    EXPECT_NEAR(player.currentPosition(), paused_at, 0.05);
    player.play();
    EXPECT_EQ(player.playState(), MediaPlayer::kPlaying);
    EXPECT_GE(player.currentPosition(), paused_at - 0.05);
    EXPECT_TRUE(wait_until([&] { return player.currentPosition() > paused_at + 0.1; }));

    player.stop();
    EXPECT_EQ(player.playState(), MediaPlayer::kStopped);
    EXPECT_TRUE(lets_go(song));
    player.pause();
    EXPECT_EQ(player.playState(), MediaPlayer::kStopped);

    player.play();
    ASSERT_TRUE(reaches(player, MediaPlayer::kPlaying));
    EXPECT_LT(player.currentPosition(), paused_at);  // from the beginning again
    changes.clear();
    player.close();
    EXPECT_EQ(player.playState(), MediaPlayer::kUndefined);
    EXPECT_TRUE(lets_go(song));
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
    EXPECT_TRUE(lets_go(song));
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
        EXPECT_TRUE(lets_go(song));
        ASSERT_EQ(QProcess::execute("pactl", {"suspend-sink", listener.sink(), "0"}), 0);
    }
}

}  // namespace

// mpv opens no file the station did not announce to the guard script, whoever asks: a second, playable
// song handed to mpv behind the player's back, queued after the song ("append-play") or in its place
// ("replace"), is refused before it is opened. Queued after it, the song plays to its end as if nothing
// happened; in its place, the song ends with one Error and the other file does not take its place. Once
// the player announces that file, it plays.
TEST_F(MediaPlayerTest, TheGuardRefusesAFileThePlayerDidNotAnnounce) {
    const QString song = testsupport::make_song_media(folder(), "song.mpg", 1.5);
    const QString other = testsupport::make_song_media(folder(), "other.mpg", 1.0);
    struct Case {
        const char* mode;
        bool song_ends;  // the player's song plays to its end
    };
    for (const Case& c : {Case{"append-play", true}, Case{"replace", false}}) {
        SCOPED_TRACE(c.mode);
        MediaPlayer player;
        QSignalSpy errors(&player, &MediaPlayer::Error);
        QSignalSpy ends(&player, &MediaPlayer::EndOfStream);
        player.setURL("file://" + song);
        ASSERT_TRUE(reaches(player, MediaPlayer::kPlaying));
        playback::MpvProcess* engine = player.engine_for_tests();
        ASSERT_NE(engine, nullptr);

        // mpv's events as they come, with the playlist entry each names (0 where none).
        int64_t request = 0;
        int64_t other_entry = 0;
        QList<std::pair<QString, int64_t>> events;
        QString other_end;
        QObject::connect(engine, &playback::MpvProcess::message, [&](const QJsonObject& message) {
            const QString event = message.value("event").toString();
            const int64_t entry = message.value("playlist_entry_id").toInteger();
            if (event.isEmpty()) {
                if (request != 0 && message.value("request_id").toInteger() == request)
                    other_entry = message.value("data").toObject().value("playlist_entry_id").toInteger();
                return;
            }
            if (event == "property-change") return;
            events.append({event, entry});
            if (event == "end-file" && entry != 0 && entry == other_entry)
                other_end = message.value("reason").toString();
        });
        request = engine->send(QJsonArray{"loadfile", other, c.mode});
        bool opened = false;
        ASSERT_TRUE(wait_until(
            [&] {
                opened = opened || holds_open(other);
                return !other_end.isEmpty();
            },
            kEndTimeoutMs))
            << "mpv never ended the file it was handed";
        settle();
        ASSERT_GT(other_entry, 0) << "mpv took the file into its playlist";
        EXPECT_FALSE(opened) << "mpv opened the file nobody announced";
        EXPECT_EQ(other_end, "stop") << "the guard stops the entry as it is about to be opened";
        // Between the refused entry's start and its end mpv neither loaded nor played anything.
        const auto start =
            std::find(events.begin(), events.end(), std::pair<QString, int64_t>{"start-file", other_entry});
        const auto end =
            std::find(events.begin(), events.end(), std::pair<QString, int64_t>{"end-file", other_entry});
        ASSERT_TRUE(start != events.end() && end != events.end() && start < end);
        for (auto e = start + 1; e != end; ++e) {
            EXPECT_NE(e->first, "file-loaded");
            EXPECT_NE(e->first, "playback-restart");
        }
        if (c.song_ends) {
            ASSERT_TRUE(wait_until([&] { return ends.count() > 0; }, kEndTimeoutMs));
        }
        settle();
        EXPECT_EQ(ends.count(), c.song_ends ? 1 : 0);
        EXPECT_EQ(errors.count(), c.song_ends ? 0 : 1);
        EXPECT_EQ(player.playState(), MediaPlayer::kStopped);
        EXPECT_EQ(player.URL(), "file://" + song) << "the player's song is still the one it has";
        EXPECT_EQ(player.currentPosition(), 0);

        // Announced by the player, the same file plays on the same mpv.
        const qint64 pid = player.engine_pid();
        player.setURL("file://" + other);
        ASSERT_TRUE(reaches(player, MediaPlayer::kPlaying));
        EXPECT_TRUE(holds_open(other));
        ASSERT_TRUE(wait_until([&] { return ends.count() == (c.song_ends ? 2 : 1); }, kEndTimeoutMs));
        EXPECT_EQ(errors.count(), c.song_ends ? 0 : 1);
        EXPECT_EQ(player.engine_pid(), pid);
    }
}

// An mpv still ending when the program ends (the grace it has to quit has not run out) is killed and
// reaped while the application object is destroyed, not freed after it among its leftovers: run in a
// process of its own, which ends at once after its one test. The engine ignores SIGTERM and its
// socket's closing, as a hung mpv would.
TEST(MpvProcessEndTest, AnEngineStillEndingWhenTheProgramEndsIsReapedWithTheApplication) {
    if (qEnvironmentVariableIsSet("KARAOKE_ENDING_ENGINE_CHILD")) {
        QString why;
        auto* engine = playback::MpvProcess::start(
            QStringLiteral("bash"), {QStringLiteral("-c"), QStringLiteral("trap '' TERM; exec sleep 30")},
            nullptr, &why);
        ASSERT_NE(engine, nullptr) << why.toStdString();
        std::printf("engine pid %lld\n", static_cast<long long>(engine->pid()));
        std::fflush(stdout);
        delete engine;  // its grace is two seconds: the program is over long before
        return;
    }
    QProcessEnvironment child;
    child.insert(QStringLiteral("KARAOKE_ENDING_ENGINE_CHILD"), QStringLiteral("1"));
    const std::string output = testsupport::run_child_test(
        QStringLiteral("MpvProcessEndTest.AnEngineStillEndingWhenTheProgramEndsIsReapedWithTheApplication"),
        child);
    EXPECT_EQ(output.find("Destroyed while process"), std::string::npos) << output;
    const QRegularExpressionMatch pid =
        QRegularExpression(QStringLiteral("engine pid (\\d+)")).match(QString::fromStdString(output));
    ASSERT_TRUE(pid.hasMatch()) << output;
    EXPECT_NE(kill(static_cast<pid_t>(pid.captured(1).toLongLong()), 0), 0)
        << "the engine outlived the program";
}
