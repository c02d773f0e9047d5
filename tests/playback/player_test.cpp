// The player singing the queue with the real mpv program (headless; heard on the private audio server
// where a test listens), on media made by ffmpeg.
#include "playback/player.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTcpServer>
#include <QTimer>
#include <QtTest/QSignalSpy>
#include <cstdint>
#include <cstdlib>

#include "core/database.h"
#include "core/lookups.h"
#include "core/module1.h"
#include "core/play_history.h"
#include "platform/modal.h"
#include "platform/screen.h"
#include "playback/small_control_main.h"
#include "support/catalog_rows.h"
#include "support/listener.h"
#include "support/media_fixture.h"
#include "support/menu_fixture.h"
#include "support/station_fixture.h"
#include "support/unreadable_file.h"

using playback::MediaPlayer;
using playback::player;
using testsupport::wait_until;

namespace {

// Whether the player shows the station's picture: over the whole window, and drawn, the picture.
bool shows_picture(player& p) {
    if (p.Image1->file().isEmpty() || p.Image1->size() != p.size() || p.Image1->isHidden()) return false;
    const QImage drawn = p.Image1->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage picture = QImage(p.Image1->file())
                               .scaled(drawn.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                               .convertToFormat(QImage::Format_RGB32);
    if (picture.isNull() || picture.size() != drawn.size()) return false;
    // Alike within what decoding at a smaller scale changes: a few points per pixel, in a sample.
    int64_t difference = 0;
    int64_t samples = 0;
    for (int y = 0; y < drawn.height(); y += 7) {
        for (int x = 0; x < drawn.width(); x += 7) {
            const QRgb a = drawn.pixel(x, y);
            const QRgb b = picture.pixel(x, y);
            difference +=
                std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
            ++samples;
        }
    }
    return difference <= 12 * samples;
}

class PlayerTest : public testsupport::StationTest {
  protected:
    void SetUp() override {
        StationTest::SetUp();
        // The tests write media files here, some through a bare QFile, which does not create a
        // missing folder.
        QDir().mkpath(path("media"));
        singer = add_singer("林雨晴", 0);
    }

    // Adds a song whose media is `media` and queues it.
    void queue(const QString& number, const QString& media) {
        add_song(number, 1, "歌" + number, singer, media);
        ASSERT_GE(core::queue_song(order_queue, number), 0);
    }
    QString song(const QString& name, double seconds = 1.2, int tracks = 3) {
        return testsupport::make_song_media(path("media"), name, seconds, tracks);
    }

    // Opens a player and records the media it starts playing, in order.
    void open_player() {
        p = std::make_unique<player>(order_queue);
        QObject::connect(p->wmp1, &MediaPlayer::PlayStateChange, [this](int state) {
            // A song starting, not one resuming after a pause.
            if (state == MediaPlayer::kPlaying && last_state != MediaPlayer::kPaused) {
                played << QDir(p->wmp1->URL()).dirName();
            }
            last_state = state;
        });
        p->show();
    }
    bool queue_empty() const { return order_queue.head().number.isEmpty(); }

    int16_t singer = 0;
    std::unique_ptr<player> p;
    QStringList played;
    // Starts as undefined, so the first song to reach playing counts as a start.
    int last_state = MediaPlayer::kUndefined;
};

TEST_F(PlayerTest, PlaysEverySongOfTheQueueOnceInOrderThenShowsThePicture) {
    queue("1", song("a.mpg"));
    queue("2", song("b.mpg"));
    queue("3", song("c.mpg"));
    open_player();
    // Both conditions are needed: the queue must be used up and the player idle before the picture
    // is looked for.
    ASSERT_TRUE(
        wait_until([&] { return queue_empty() && p->wmp1->playState() == MediaPlayer::kUndefined; }, 20000));
    EXPECT_EQ(played, QStringList({"a.mpg", "b.mpg", "c.mpg"}));
    EXPECT_TRUE(shows_picture(*p)) << "the picture stays after the last song";
    // Nothing restarts afterwards.
    wait_until([] { return false; }, 300);
    EXPECT_EQ(played.size(), 3);
}

// Two good songs follow the bad ones to expose a double skip: if junk.mpg were skipped twice,
// good.mpg would be dropped with it and be missing from `played`.
TEST_F(PlayerTest, MissingAndUnplayableFilesAreSkippedOnce) {
    queue("1", path("media/none.mpg"));
    queue("2", testsupport::make_not_media(path("media"), "junk.mpg"));
    queue("3", song("good.mpg"));
    queue("4", song("after.mpg"));
    open_player();
    ASSERT_TRUE(wait_until([&] { return queue_empty(); }, 20000));
    EXPECT_EQ(played, QStringList({"good.mpg", "after.mpg"})) << "each bad file skipped exactly once";
}

// The warnings the station logs while one lives (the station's log is its standard error).
class WarningLog {
  public:
    WarningLog() : previous_(qInstallMessageHandler(keep)) { current() = this; }
    ~WarningLog() {
        qInstallMessageHandler(previous_);
        current() = nullptr;
    }
    QStringList lines;

  private:
    static WarningLog*& current() {
        static WarningLog* log = nullptr;
        return log;
    }
    static void keep(QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (current() && type == QtWarningMsg) current()->lines << text;
    }
    QtMessageHandler previous_;
};

// What the player showed of a song that could not be played, seen in the pause after it.
struct SeenNote {
    bool seen = false;
    bool in_pause = false;      // shown while the player waited before the next song
    bool over_picture = false;  // on the picture, which filled the window
    QString heading, reason;
};

// Watches `p` for the note of a song that could not be played, from the event loop (the pause runs
// nested in it).
class NoteWatch {
  public:
    explicit NoteWatch(player& p) : p_(p) {
        QObject::connect(&timer_, &QTimer::timeout, [this] { look(); });
        timer_.start(1);
    }
    const SeenNote& seen() const { return seen_; }

  private:
    void look() {
        const playback::UnplayableNote* note = p_.unplayableMsg;
        if (seen_.seen || !note->isVisible()) return;
        seen_ = {true, p_.pausing(),
                 note->parentWidget() == p_.Image1 && !p_.Image1->file().isEmpty() &&
                     p_.Image1->geometry() == p_.rect() && p_.Image1->rect().contains(note->geometry()),
                 note->heading->text(), note->reason->text()};
    }
    player& p_;
    QTimer timer_;
    SeenNote seen_;
};

// A song whose file cannot be played (none there, one that cannot be read, one that is not media, an
// mpv that crashes on it) is named over the picture in the pause before the next song, with why; the
// log names its file; the next song plays; the play history has no play of it.
TEST_F(PlayerTest, ASongThatCannotPlayIsNamedOverThePictureAndTheNextSongPlays) {
    core::ensure_play_history(db_path());
    const QString unreadable = song("locked.mpg");
    const struct Case {
        const char* what;
        QString file;
        bool crashes;  // plays, and its mpv is killed
        QString reason;
    } cases[] = {
        {"missing", path("media/none.mpg"), false, "找不到歌曲檔案"},
        {"unreadable", unreadable, false, "歌曲檔案無法讀取"},
        {"not media", testsupport::make_not_media(path("media"), "junk.mpg"), false,
         "歌曲檔案損壞或格式不符"},
        {"crashing mpv", song("crash.mpg", 20), true, "歌曲檔案損壞或格式不符"},
    };
    const QString next = song("next.mpg");
    WarningLog log;
    QStringList sung;  // the songs the history should hold
    int number = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString bad = QString::number(++number);
        const QString good = QString::number(++number);
        queue(bad, c.file);
        queue(good, next);
        sung << good;
        p.reset();  // a player for each case, as the guests open it
        log.lines.clear();
        played.clear();
        const std::unique_ptr<testsupport::UnreadableFile> locked =
            c.file == unreadable ? std::make_unique<testsupport::UnreadableFile>(unreadable) : nullptr;
        if (locked) {
            ASSERT_TRUE(locked->unreadable()) << "the test's file can still be read";
        }
        open_player();
        const NoteWatch watch(*p);
        if (c.crashes) {
            ASSERT_TRUE(wait_until([&] { return p->wmp1->playState() == MediaPlayer::kPlaying; }, 10000));
            ASSERT_EQ(kill(static_cast<pid_t>(p->wmp1->engine_pid()), SIGKILL), 0);
        }
        ASSERT_TRUE(wait_until([&] { return played.contains("next.mpg"); }, 20000)) << "the next song plays";
        EXPECT_EQ(played.last(), "next.mpg");
        EXPECT_EQ(order_queue.head().number, good);
        EXPECT_FALSE(p->unplayableMsg->isVisible()) << "the note goes when the next song comes up";

        const SeenNote& seen = watch.seen();
        ASSERT_TRUE(seen.seen) << "the note showed";
        EXPECT_TRUE(seen.in_pause) << "in the pause before the next song";
        EXPECT_TRUE(seen.over_picture);
        EXPECT_EQ(seen.heading, "無法播放: 歌" + bad + "--林雨晴");
        EXPECT_EQ(seen.reason, c.reason);
        const QStringList about = log.lines.filter(c.file);
        ASSERT_EQ(about.size(), 1) << "the log names the file: " << log.lines.join('\n').toStdString();
        EXPECT_TRUE(about[0].contains(bad)) << about[0].toStdString();

        ASSERT_TRUE(wait_until([&] { return queue_empty(); }, 20000));
    }
    p.reset();
    ASSERT_TRUE(core::flush_play_history());
    EXPECT_EQ(
        testsupport::catalog_rows("SELECT play_song_num FROM play_history ORDER BY play_time, play_song_num"),
        sung)
        << "only the songs that played";
}

// When the song that cannot be played was the last, the note stays as long as the pause would have,
// and the picture stays after it.
TEST_F(PlayerTest, TheNoteOfTheLastSongGoesAfterThePauseAndThePictureStays) {
    queue("1", path("media/none.mpg"));
    open_player();
    const NoteWatch watch(*p);
    ASSERT_TRUE(wait_until([&] { return watch.seen().seen && !p->unplayableMsg->isVisible(); }, 10000));
    EXPECT_EQ(watch.seen().reason, "找不到歌曲檔案");
    EXPECT_TRUE(watch.seen().over_picture);
    EXPECT_TRUE(queue_empty());
    EXPECT_TRUE(shows_picture(*p)) << "the picture stays";
    EXPECT_EQ(p->wmp1->playState(), MediaPlayer::kUndefined);
    EXPECT_TRUE(played.isEmpty());
}

TEST_F(PlayerTest, ChosenAudioTrackAppliesAndCarriesOverToTheNextSong) {
    queue("1", song("three.mpg", 2.5));
    queue("2", song("next.mpg", 2.5));
    queue("3", song("mono.mpg", 1.2, 1));
    open_player();
    EXPECT_EQ(p->audio_track(), 2) << "the player starts on track 2";
    ASSERT_TRUE(wait_until([&] { return p->wmp1->playState() == MediaPlayer::kPlaying; }));
    ASSERT_TRUE(wait_until([&] { return p->wmp1->currentAudioLanguageIndex() == 2; }));
    EXPECT_EQ(p->hot_key('*'), core::kTrue);
    EXPECT_EQ(p->audio_track(), 3);
    EXPECT_TRUE(wait_until([&] { return p->wmp1->currentAudioLanguageIndex() == 3; }));

    ASSERT_TRUE(wait_until(
        [&] { return played.size() == 2 && p->wmp1->playState() == MediaPlayer::kPlaying; }, 10000));
    EXPECT_TRUE(wait_until([&] { return p->wmp1->currentAudioLanguageIndex() == 3; }))
        << "the track carries over";

    ASSERT_TRUE(wait_until([&] { return played.size() == 3; }, 10000));
    EXPECT_EQ(p->wmp1->audioLanguageCount(), 1);
    EXPECT_EQ(p->wmp1->playState(), MediaPlayer::kPlaying) << "media with one track keeps playing";
}

TEST_F(PlayerTest, AudioTrackHotKeyCycles) {
    open_player();  // an empty queue: nothing plays
    p->set_audio_track(2);
    QList<int> seen;
    for (int i = 0; i < 4; ++i) {
        p->hot_key('*');
        seen << p->audio_track();
    }
    EXPECT_EQ(seen, QList<int>({3, 1, 2, 3}));
    EXPECT_EQ(p->hot_key('5'), core::kFalse);
    EXPECT_EQ(p->hot_key('/'), core::kTrue) << "with no song '/' is still taken";
}

TEST_F(PlayerTest, StripActsOnlyInThePlayStatesItNeeds) {
    queue("1", song("long.mpg", 6));
    queue("2", song("second.mpg", 6));
    open_player();
    ASSERT_TRUE(wait_until([&] { return p->wmp1->playState() == MediaPlayer::kPlaying; }));
    playback::small_control_main strip(p.get());

    strip.key_press('6');
    EXPECT_EQ(p->wmp1->playState(), MediaPlayer::kPaused);
    EXPECT_EQ(strip.key_pause->text(), "6播放");
    strip.key_press('5');                     // skip while paused
    strip.key_press('7');                     // sing again while paused
    EXPECT_EQ(p->hot_key('/'), core::kTrue);  // '/' while paused
    EXPECT_EQ(order_queue.head().number, "1");
    EXPECT_EQ(p->wmp1->playState(), MediaPlayer::kPaused);

    {
        // The guests dismissed the strip that paused the song; a new strip resumes it.
        playback::small_control_main fresh(p.get());
        EXPECT_EQ(fresh.key_pause->text(), "6播放");
        fresh.key_press('5');
        fresh.key_press('7');
        EXPECT_EQ(p->wmp1->playState(), MediaPlayer::kPaused) << "skip and sing again still need it playing";
        fresh.key_press('6');
        EXPECT_EQ(p->wmp1->playState(), MediaPlayer::kPlaying);
        EXPECT_EQ(fresh.key_pause->text(), "6暫停");
        fresh.key_press('6');
        EXPECT_EQ(p->wmp1->playState(), MediaPlayer::kPaused);
    }
    EXPECT_EQ(order_queue.head().number, "1");

    strip.key_press('6');
    EXPECT_EQ(p->wmp1->playState(), MediaPlayer::kPlaying);
    EXPECT_EQ(strip.key_pause->text(), "6暫停");
    strip.key_press('\r');  // Enter presses no button
    EXPECT_EQ(p->wmp1->playState(), MediaPlayer::kPlaying);

    strip.key_press('7');  // sing again: the same song from the start
    ASSERT_TRUE(wait_until([&] { return p->wmp1->playState() == MediaPlayer::kPlaying; }));
    EXPECT_EQ(order_queue.head().number, "1");
    EXPECT_LT(p->wmp1->currentPosition(), 3.0);
    EXPECT_EQ(played, QStringList({"long.mpg", "long.mpg"}));

    strip.key_press('5');  // skip
    ASSERT_TRUE(wait_until([&] { return p->wmp1->playState() == MediaPlayer::kPlaying; }));
    EXPECT_EQ(order_queue.head().number, "2");
    EXPECT_EQ(played.last(), "second.mpg");
}

TEST_F(PlayerTest, SlashSkipsThePlayingSong) {
    queue("1", song("first.mpg", 6));
    queue("2", song("second.mpg", 6));
    open_player();
    ASSERT_TRUE(wait_until([&] { return p->wmp1->playState() == MediaPlayer::kPlaying; }));
    p->wmp1_KeyPress('/');
    ASSERT_TRUE(wait_until([&] { return played.size() == 2; }));
    EXPECT_EQ(played, QStringList({"first.mpg", "second.mpg"}));
    EXPECT_EQ(order_queue.size(), 1);
}

TEST_F(PlayerTest, WatchdogStartsASongOrderedWhileIdle) {
    open_player();
    wait_until([] { return false; }, 100);
    EXPECT_EQ(p->wmp1->playState(), MediaPlayer::kUndefined);
    EXPECT_TRUE(shows_picture(*p)) << "an empty queue shows the picture";
    queue("1", song("late.mpg", 3));
    ASSERT_TRUE(wait_until([&] { return p->wmp1->playState() == MediaPlayer::kPlaying; }));
    EXPECT_EQ(played, QStringList({"late.mpg"}));
    EXPECT_EQ(order_queue.head().number, "1") << "the ordered song is the one playing";
}

TEST_F(PlayerTest, ClosingKeepsTheUnfinishedSongAtTheHead) {
    queue("1", song("long.mpg", 6));
    queue("2", song("b.mpg"));
    open_player();
    ASSERT_TRUE(wait_until([&] { return p->wmp1->playState() == MediaPlayer::kPlaying; }));
    {
        playback::small_control_main strip(p.get());
        strip.show();
        strip.key_press('8');
        EXPECT_FALSE(strip.isVisible());
    }
    EXPECT_TRUE(p->closed());
    EXPECT_FALSE(p->isVisible());
    EXPECT_EQ(p->wmp1->playState(), MediaPlayer::kUndefined);
    EXPECT_EQ(order_queue.head().number, "1");
    EXPECT_EQ(order_queue.size(), 2);
}

TEST_F(PlayerTest, StripAskedForBetweenSongsOpensOnceTheNextSongPlays) {
    queue("1", song("first.mpg", 1.0));
    queue("2", song("second.mpg", 6));
    open_player();
    ASSERT_TRUE(wait_until([&] { return played.size() == 1; }));
    int strip_state = -1;
    QString strip_head;
    auto previous = platform::set_modal_hook([&](QWidget& window) {
        if (!qobject_cast<playback::small_control_main*>(&window)) return;
        strip_state = p->wmp1->playState();
        strip_head = order_queue.head().number;
    });
    // A key in the pause after the first song (the pause runs nested in the event loop: look from a timer).
    bool pressed_in_pause = false;
    bool opened_in_pause = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!p->pausing() || pressed_in_pause) return;
        pressed_in_pause = true;
        p->wmp1_KeyPress('1');
        opened_in_pause = strip_state != -1;
    });
    watch.start(1);
    ASSERT_TRUE(wait_until([&] { return strip_state != -1; }, 8000));
    EXPECT_TRUE(pressed_in_pause);
    EXPECT_FALSE(opened_in_pause) << "the strip does not open in the pause";
    platform::set_modal_hook(previous);
    EXPECT_EQ(strip_head, "2");
    EXPECT_NE(strip_state, MediaPlayer::kStopped) << "the next song was started before the strip opened";
}

TEST_F(PlayerTest, FirstSongStartsOnceEvenIfTheWatchdogStartedItInThePause) {
    queue("1", song("only.mpg", 4));
    p = std::make_unique<player>(order_queue);
    int starts = 0;
    QObject::connect(p->wmp1, &MediaPlayer::PlayStateChange,
                     [&](int state) { starts += state == MediaPlayer::kTransitioning; });
    // The watchdog fires in the opening pause (as when the guests hold the strip open past 5 s).
    QTimer during_pause;
    QObject::connect(&during_pause, &QTimer::timeout, [&] {
        if (p->pausing()) {
            p->Timer1_Timer();
            during_pause.stop();
        }
    });
    during_pause.start(1);
    p->show();
    ASSERT_TRUE(wait_until([&] { return p->wmp1->playState() == MediaPlayer::kPlaying && !p->pausing(); }));
    wait_until([] { return false; }, 200);
    EXPECT_EQ(starts, 1);
}

TEST_F(PlayerTest, ACatalogErrorAtASongChangeLeavesThePlayerGoing) {
    queue("1", song("first.mpg", 1.0));
    queue("2", song("second.mpg", 3));
    open_player();
    ASSERT_TRUE(wait_until([&] { return played.size() == 1; }));
    p->Timer1.stop();
    p->Timer2.stop();
    // The catalog cannot be read while the next song is looked up.
    core::close_pooled_connections();
    ASSERT_TRUE(QFile::rename(db_path(), path("karaoke.mdb.away")));
    QFile broken(db_path());
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write(QByteArray(4096, 'x'));
    broken.close();
    EXPECT_THROW(p->play_next(), core::CatalogError);
    EXPECT_TRUE(p->Timer1.isActive() && p->Timer2.isActive()) << "the timers run again";
    // The watchdog tries again every five seconds; the guests were told once.
    p->Timer1.stop();
    for (int i = 0; i < 3; ++i) EXPECT_NO_THROW(p->Timer1_Timer()) << "try " << i + 1;
    p->Timer1.start();
    EXPECT_EQ(order_queue.head().number, "2") << "the song that could not start is still first";
    EXPECT_EQ(p->wmp1->playState(), MediaPlayer::kUndefined);
    // Once the catalog reads again, the watchdog starts it.
    core::close_pooled_connections();
    QFile::remove(db_path());
    ASSERT_TRUE(QFile::rename(path("karaoke.mdb.away"), db_path()));
    EXPECT_TRUE(wait_until([&] { return played.size() == 2; }, 5000));
    EXPECT_EQ(played.last(), "second.mpg");
}

TEST_F(PlayerTest, StripParksThePointerOnItsDismissKey) {
    p = std::make_unique<player>(order_queue);
    playback::small_control_main strip(p.get());
    // With the default settings the strip is at (47, 13) px, half the screen wide.
    EXPECT_EQ(strip.pos(), QPoint(47, 13));
    EXPECT_NEAR(strip.width(), 512, 2);
    const QRect exit = strip.key_exit->geometry().translated(strip.pos());
    EXPECT_TRUE(exit.contains(platform::last_cursor_pos())) << "the pointer lands inside 0沒事";
    strip.key_press('0');
    EXPECT_EQ(platform::last_cursor_pos(), QPoint(1024, 768)) << "0沒事 parks it in the bottom-right corner";
    EXPECT_FALSE(strip.isVisible());
}

TEST_F(PlayerTest, SongIsHeardOnTrackTwoAndStarMovesItToTrackThree) {
    testsupport::Listener listener;
    if (!listener.available()) GTEST_SKIP() << listener.why_not().toStdString();
    queue("1", song("tones.mpg", 12));  // tracks of 440, 660 and 880 Hz
    MediaPlayer::set_headless_sound_default(true);
    open_player();
    MediaPlayer::set_headless_sound_default(false);
    ASSERT_TRUE(p->wmp1->heard());
    ASSERT_TRUE(wait_until(
        [&] {
            return p->wmp1->playState() == MediaPlayer::kPlaying && p->wmp1->currentAudioLanguageIndex() == 2;
        },
        10000));
    wait_until([] { return false; }, 500);  // the sound of track 1 from before the choice has gone
    const QByteArray two = listener.record(800);
    EXPECT_GT(testsupport::Listener::tone_share(two, 0, 660), 0.6) << "track 2 is heard";
    EXPECT_LT(testsupport::Listener::tone_share(two, 0, 440), 0.2);
    EXPECT_LT(testsupport::Listener::tone_share(two, 0, 880), 0.2);

    EXPECT_EQ(p->hot_key('*'), core::kTrue);
    ASSERT_TRUE(wait_until([&] { return p->wmp1->currentAudioLanguageIndex() == 3; }));
    wait_until([] { return false; }, 500);
    const QByteArray three = listener.record(800);
    EXPECT_GT(testsupport::Listener::tone_share(three, 0, 880), 0.6) << "after '*' track 3 is heard";
    EXPECT_LT(testsupport::Listener::tone_share(three, 0, 660), 0.2);
    EXPECT_EQ(p->wmp1->playState(), MediaPlayer::kPlaying);
}

// Every one of these names something other than one media file. Each is skipped once, and nothing it
// names or lists is opened, fetched or played.
TEST_F(PlayerTest, OnlyARegularMediaFileIsPlayedAsASong) {
    // This is a real, playable song, so a location that led to it would show up as an extra name
    // in `played` or as an open file.
    const QString listed = song("listed.mpg", 3);  // what every list below names
    QDir().mkpath(path("media/folder"));
    const QString inside = song("folder/inside.mpg", 3);
    QTcpServer web;
    ASSERT_TRUE(web.listen(QHostAddress::LocalHost));
    const QString url = QStringLiteral("http://127.0.0.1:%1/listed.mpg").arg(web.serverPort());
    auto write = [&](const QString& name, const QByteArray& content) {
        QFile file(path("media/" + name));
        // EXPECT is used because ASSERT returns without a value, which a lambda returning a file
        // name does not allow.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(content) == content.size());
        return file.fileName();
    };
    const QByteArray l = listed.toUtf8();
    // FF FE is the byte order mark of little-endian UTF-16. The loop appends the two bytes of each
    // QChar as they lie in memory, which matches the mark on a little-endian machine.
    QByteArray utf16("\xff\xfe", 2);
    for (const QChar c : "#EXTM3U\n" + listed + "\n")
        utf16 += QByteArray(reinterpret_cast<const char*>(&c), 2);
    ASSERT_TRUE(QFile::link("/dev/zero", path("media/device.mpg")));
    // -j leaves out the folder names, so the archive holds listed.mpg at its top. The rename after
    // it gives the archive the ending of a song.
    ASSERT_EQ(QProcess::execute("zip", {"-q", "-j", path("media/archive.zip"), listed}), 0);
    ASSERT_TRUE(QFile::rename(path("media/archive.zip"), path("media/archive.mpg")));

    const QStringList locations = {
        path("media/folder"),
        "",
        write("list.m3u", "#EXTM3U\n" + l + "\n"),
        write("list.pls", "[playlist]\nFile1=" + l + "\nNumberOfEntries=1\n"),
        write("sheet.cue", "FILE \"listed.mpg\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"),
        write("list.txt", l + "\n"),
        write("playlist.mpg", "#EXTM3U\n" + l + "\n"),  // a playlist by its content only
        write("plain-list.mpg", l + "\n"),
        write("edl.mpg", "# mpv EDL v0\n" + l + "\n"),
        write("concat.mpg", "ffconcat version 1.0\nfile '" + l + "'\n"),
        write("utf16.mpg", utf16),
        path("media/archive.mpg"),  // a zip archive holding a song
        "/dev/zero",
        path("media/device.mpg"),  // a link to a device
        url,
        "av://lavfi:sine=frequency=440",
        "lavfi://sine=frequency=440",
        "edl://" + listed,
        "media/listed.mpg",  // relative to wherever the station runs
    };
    // The 19 locations take the numbers 1 to 19 and last.mpg takes 20. It proves that the player
    // got past them all and can still play.
    int number = 1;
    for (const QString& location : locations) queue(QString::number(number++), location);
    queue(QString::number(number), song("last.mpg"));

    open_player();
    // The spies attach after show(), so a count equal to the number of locations also needs that
    // no skip happened during the opening itself.
    QSignalSpy errors(p->wmp1, &MediaPlayer::Error);
    QSignalSpy ends(p->wmp1, &MediaPlayer::EndOfStream);
    QStringList opened;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        for (const QString& file : {listed, inside}) {
            const QString target = QFileInfo(file).canonicalFilePath();
            // Each entry in /proc/self/fd links to something this process holds open. QDir::System
            // keeps entries such as sockets and pipes, whose targets are not files on disk. The
            // links hold resolved paths, hence the canonical path on the other side.
            for (const QFileInfo& fd : QDir("/proc/self/fd").entryInfoList(QDir::Files | QDir::System)) {
                if (fd.symLinkTarget() == target && !opened.contains(file)) opened << file;
            }
        }
    });
    look.start(2);
    ASSERT_TRUE(wait_until([&] { return queue_empty(); }, 60000));
    wait_until([] { return false; }, 500);
    EXPECT_EQ(played, QStringList({"last.mpg"}));
    EXPECT_EQ(errors.count(), locations.size()) << "each location skipped once";
    // One song reached its end, last.mpg; a skipped location counts as an error and not as an end.
    EXPECT_EQ(ends.count(), 1);
    EXPECT_EQ(opened, QStringList()) << "no file a location lists or holds is opened";
    EXPECT_FALSE(web.waitForNewConnection(0)) << "no address is fetched";
}

TEST_F(PlayerTest, ClosingInThePauseBetweenSongsStartsNoSong) {
    queue("1", song("first.mpg", 1.0));
    queue("2", song("second.mpg", 3));
    open_player();
    ASSERT_TRUE(wait_until([&] { return played.size() == 1; }));
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (p->pausing() && !p->closed()) p->close();
    });
    watch.start(1);
    ASSERT_TRUE(wait_until([&] { return p->closed(); }, 8000));
    wait_until([] { return false; }, 500);
    EXPECT_EQ(played, QStringList({"first.mpg"}));
    EXPECT_EQ(p->wmp1->playState(), MediaPlayer::kUndefined);
    EXPECT_EQ(order_queue.head().number, "2") << "the next song waits for the next opening";
}

// Two tracks are the music alone and the music with the vocal: "*" goes from one to the other, and
// the choice 3 ("3右" on the mixer panel) plays the second.
TEST_F(PlayerTest, StarTogglesTheTwoTracksOfASongWithTwo) {
    queue("1", song("two.mpg", 6, 2));
    open_player();
    ASSERT_TRUE(wait_until([&] { return p->wmp1->playState() == MediaPlayer::kPlaying; }));
    ASSERT_EQ(p->wmp1->audioLanguageCount(), 2);
    EXPECT_TRUE(wait_until([&] { return p->wmp1->currentAudioLanguageIndex() == 2; }))
        << "choice 2 on opening";
    const struct Step {
        int choice;  // 0: the "*" key
        int track, index;
    } steps[] = {{0, 1, 1}, {0, 2, 2}, {3, 3, 2}, {0, 1, 1}, {3, 3, 2}, {2, 2, 2}, {0, 1, 1}};
    for (const Step& step : steps) {
        if (step.choice == 0) {
            EXPECT_EQ(p->hot_key('*'), core::kTrue);
        } else {
            p->set_audio_track(step.choice);
        }
        EXPECT_EQ(p->audio_track(), step.track);
        EXPECT_TRUE(wait_until([&] { return p->wmp1->currentAudioLanguageIndex() == step.index; }))
            << "choice " << step.track;
    }
    EXPECT_EQ(p->wmp1->playState(), MediaPlayer::kPlaying);
}

class SingFromMainMenuTest : public testsupport::MenuTest {};

TEST_F(SingFromMainMenuTest, SixOpensThePlayerAndTheTopMenuReturnsWhenItCloses) {
    QDir().mkpath(path("media"));
    const int16_t singer = add_singer("歌手", 1);
    add_song("104001", 1, "月光小路", singer, testsupport::make_song_media(path("media"), "s.mpg", 1.0));
    core::queue_song(order_queue, "104001");
    press("1");  // leave the top menu first
    bool played = false;
    auto previous = platform::set_modal_hook([&](QWidget& window) {
        auto* singing = qobject_cast<player*>(&window);
        ASSERT_NE(singing, nullptr);
        EXPECT_FALSE(screen->Timer1.isActive());
        played = wait_until([&] { return singing->wmp1->playState() == MediaPlayer::kPlaying; });
        singing->close();
    });
    press(
        "9"
        "6");
    platform::set_modal_hook(previous);
    EXPECT_TRUE(played);
    EXPECT_EQ(screen->menu_state, "0");
    EXPECT_TRUE(screen->Timer1.isActive());
    EXPECT_EQ(lines().first(), "   主目錄");
}

}  // namespace
