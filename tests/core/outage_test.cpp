// A venue's catalog server going away while a room sings, and coming back: each test runs a server of
// its own (scripts/pg-test-server.sh), stopped and started by the test.
#include <gtest/gtest.h>
#include <signal.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include "core/database.h"
#include "core/lookups.h"
#include "core/module1.h"
#include "platform/text_file.h"
#include "playback/media_player.h"
#include "support/media_fixture.h"
#include "support/station_fixture.h"

using namespace core;

namespace {

// A song playing on the real player (headless), with what it signals.
struct PlayingSong {
    playback::MediaPlayer player;
    QSignalSpy ends{&player, &playback::MediaPlayer::EndOfStream};
    QSignalSpy errors{&player, &playback::MediaPlayer::Error};
    bool starts(const QString& path) {
        player.setURL("file://" + path);
        return testsupport::wait_until([&] { return player.playState() == playback::MediaPlayer::kPlaying; });
    }
};

class ServerOutageTest : public ::testing::Test {
  protected:
    // 104001 (six seconds of media) playing on the real player, headless; null if it never played.
    std::unique_ptr<PlayingSong> play_first_song() {
        playback::MediaPlayer::set_headless_default(true);
        testsupport::make_song_media(dir_.path(), "104001.mpg", 6.0);
        auto song = std::make_unique<PlayingSong>();
        if (!song->starts(song_location_of("104001"))) return nullptr;
        return song;
    }

    void SetUp() override {
        if (!QFile::exists("/usr/lib/postgresql/15/bin/pg_ctl")) GTEST_SKIP() << "no PostgreSQL 15";
        if (testsupport::catalog_on_server())
            GTEST_SKIP() << "runs on the SQLite pass, with a server of its own";
        ASSERT_TRUE(dir_.isValid());
        ASSERT_TRUE(server("start"));
        close_pooled_connections();
        reset_module1();
        m1().db_path = location_;
        create_catalog(location_);
        execute_sql("INSERT INTO singer (singer_name, singer_sex) VALUES ('林雨晴', 0)", location_);
        for (const char* number : {"104001", "104002", "104003"}) {
            execute_sql(
                QStringLiteral("INSERT INTO song (song_num, song_kind, song_name, song_text_count, "
                               "song_singer_code, song_location) VALUES ('%1', 1, '月光小路', 4, 1, '%2')")
                    .arg(number, dir_.filePath(QStringLiteral("%1.mpg").arg(number))),
                location_);
        }
    }
    void TearDown() override {
        close_pooled_connections();
        if (!location_.isEmpty()) server("stop");
        reset_module1();
    }

    // Runs the test server script; on start, takes the connection string it prints.
    bool server(const QString& command) {
        QProcess script;
        script.start(PG_TEST_SERVER, {command, dir_.filePath("pg")});
        if (!script.waitForFinished(120000) || script.exitCode() != 0) {
            ADD_FAILURE() << script.readAllStandardError().toStdString();
            return false;
        }
        const QString out = QString::fromUtf8(script.readAllStandardOutput()).trimmed();
        if (command == "start") location_ = out.mid(out.indexOf('=') + 1);
        return true;
    }

    // The station's message when the catalog cannot be read, from a guest's action.
    static std::string error_of(const std::function<void()>& action) {
        try {
            action();
        } catch (const CatalogError& error) {
            return error.what();
        }
        return {};
    }

    // Stops (SIGSTOP) or continues (SIGCONT) the server and every process of it: a hung machine.
    bool signal_server(int signal) {
        QFile pid_file(dir_.filePath("pg/data/postmaster.pid"));
        if (!pid_file.open(QIODevice::ReadOnly)) return false;
        const QByteArray postmaster = pid_file.readLine().trimmed();
        QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(QString::fromLatin1(postmaster)));
        if (!children.open(QIODevice::ReadOnly)) return false;
        QList<QByteArray> pids = children.readAll().simplified().split(' ');
        pids.prepend(postmaster);
        for (const QByteArray& pid : pids) {
            if (!pid.isEmpty() && ::kill(pid.toInt(), signal) != 0) return false;
        }
        return true;
    }

    QTemporaryDir dir_;
    QString location_;
    OrderQueue order_queue;
};

TEST_F(ServerOutageTest, AGuestActionFailsWithOneClearMessageAndTheNextWorksOnceTheServerIsBack) {
    ASSERT_EQ(queue_song(order_queue, "104001"), 0);
    ASSERT_TRUE(server("stop"));
    for (const auto& action : std::vector<std::function<void()>>{
             [this] { queue_song(order_queue, "104002"); },
             [] { load_songs_by_kind(1, 4); },
             [] { singer_name_of(1); },
             [] { execute_sql("DELETE FROM song WHERE song_num = '104003'", m1().db_path); },
         }) {
        const std::string message = error_of(action);
        EXPECT_NE(message.find("the catalog server cannot be reached"), std::string::npos) << message;
    }
    EXPECT_EQ(order_queue.size(), 1) << "the queue is as it was";
    EXPECT_EQ(order_queue.head().label, "月光小路--林雨晴");

    ASSERT_TRUE(server("start"));
    EXPECT_EQ(queue_song(order_queue, "104002"), 1) << "no restart of the station";
    EXPECT_EQ(load_songs_by_kind(1, 4), kTrue);
    EXPECT_EQ(m1().song_table[2].number, "104003");
}

// A room switched on while the server is away waits on a screen of its own, trying again, and comes up
// by itself once the server is back: nobody has to answer a message in each room.
TEST_F(ServerOutageTest, ARoomSwitchedOnDuringAnOutageStartsOnceTheServerIsBack) {
    quint16 port = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    QTemporaryDir station_dir;
    platform::write_text_lines(
        station_dir.filePath(QStringLiteral("Setting.ini")),
        {QStringLiteral("Catalog = ") + location_, QStringLiteral("WebPort = %1").arg(port),
         QStringLiteral("WebAddress = 127.0.0.1")});
    const auto phone_page_answers = [port] {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        return socket.waitForConnected(200);
    };
    ASSERT_TRUE(server("stop"));
    QProcess station;
    station.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    station.start(KARAOKE_BINARY, {QStringLiteral("--station"), station_dir.path()});
    ASSERT_TRUE(station.waitForStarted());
    // Longer than a try waits and than the time between two tries: still there, the station not up.
    EXPECT_FALSE(station.waitForFinished(7000)) << "the room gave up: status " << station.exitCode();
    EXPECT_FALSE(phone_page_answers());

    ASSERT_TRUE(server("start"));
    EXPECT_TRUE(testsupport::wait_until(phone_page_answers, 30000)) << "the station came up";
    EXPECT_FALSE(station.waitForFinished(3000)) << "and went on: status " << station.exitCode();
    EXPECT_TRUE(phone_page_answers());
    station.kill();
    station.waitForFinished();
}

TEST_F(ServerOutageTest, AServerRestartedBetweenTwoActionsIsNotNoticed) {
    ASSERT_EQ(queue_song(order_queue, "104001"), 0);
    ASSERT_TRUE(server("stop"));
    ASSERT_TRUE(server("start"));
    // The pooled connection died with the old server: a change goes through on a new one.
    execute_sql("UPDATE song SET song_name = '等你回家' WHERE song_num = '104002'", m1().db_path);
    EXPECT_EQ(song_name_of("104002"), "等你回家");
    ASSERT_TRUE(server("stop"));
    ASSERT_TRUE(server("start"));
    EXPECT_EQ(queue_song(order_queue, "104002"), 1);
}

// A server that hangs (stopped, or behind a network black hole) is waited for two seconds at most, the
// screen's timers going on meanwhile; the next action once it answers again works.
TEST_F(ServerOutageTest, AHungServerEndsAGuestActionInTwoSecondsAndTheNextWorksWhenItAnswers) {
    ASSERT_EQ(queue_song(order_queue, "104001"), 0);  // the room's connection is open
    ASSERT_TRUE(signal_server(SIGSTOP));
    const std::shared_ptr<void> resume(nullptr, [this](void*) { signal_server(SIGCONT); });
    QElapsedTimer since_tick;
    since_tick.start();
    qint64 longest_gap = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout,
                     [&] { longest_gap = std::max(longest_gap, since_tick.restart()); });
    // A timer's own catalog call while the first action waits: refused at once, never sent on the
    // waiting connection.
    int refused_meanwhile = 0;
    QTimer catalog_timer;
    QObject::connect(&catalog_timer, &QTimer::timeout, [&] {
        if (!error_of([] { singer_name_of(1); }).empty()) ++refused_meanwhile;
    });
    catalog_timer.start(50);
    QTimer::singleShot(1000, &catalog_timer, &QTimer::stop);
    ticker.start(20);
    for (const auto& action : std::vector<std::function<void()>>{
             [this] { queue_song(order_queue, "104002"); },  // on the open connection
             [] { load_songs_by_kind(1, 4); },               // on a new one, to the stopped server
         }) {
        QElapsedTimer took;
        took.start();
        const std::string message = error_of(action);
        EXPECT_NE(message.find("無法連線點歌資料庫伺服器"), std::string::npos) << message;
        EXPECT_LE(took.elapsed(), 2000);
        EXPECT_GE(took.elapsed(), 1000) << "it waited for the server before giving up";
        testsupport::wait_until([] { return false; }, 600);
    }
    EXPECT_LE(longest_gap, 500) << "the screen's timers went on";
    EXPECT_GT(refused_meanwhile, 0);
    EXPECT_EQ(order_queue.size(), 1);

    ASSERT_TRUE(signal_server(SIGCONT));
    EXPECT_EQ(queue_song(order_queue, "104002"), 1) << "the next action once the server answers";
    EXPECT_EQ(singer_name_of(1), "林雨晴");
}

// The song playing goes on: nothing in playback waits on the catalog once a song has started.
TEST_F(ServerOutageTest, TheSongPlayingGoesOnWhileTheServerIsAway) {
    const auto song = play_first_song();
    ASSERT_TRUE(song) << "104001 plays";
    playback::MediaPlayer& player = song->player;
    QSignalSpy& ends = song->ends;
    QSignalSpy& errors = song->errors;

    ASSERT_TRUE(server("stop"));
    EXPECT_THROW(queue_song(order_queue, "104002"), CatalogError);
    testsupport::wait_until([] { return false; }, 500);
    EXPECT_EQ(player.playState(), playback::MediaPlayer::kPlaying);
    ASSERT_TRUE(server("start"));
    EXPECT_EQ(queue_song(order_queue, "104002"), 0);
    EXPECT_TRUE(testsupport::wait_until([&] { return ends.size() == 1; }, 30000))
        << "the song plays to its end";
    EXPECT_TRUE(errors.isEmpty());
}

// A hung server (every process of it stopped): the guest's action gives up, the song goes on playing
// meanwhile, from where it was, and ends once, without an error.
TEST_F(ServerOutageTest, TheSongPlayingGoesOnWhileTheServerHangs) {
    const auto song = play_first_song();
    ASSERT_TRUE(song) << "104001 plays";
    playback::MediaPlayer& player = song->player;
    QSignalSpy& ends = song->ends;
    QSignalSpy& errors = song->errors;

    ASSERT_TRUE(signal_server(SIGSTOP));
    const std::shared_ptr<void> resume(nullptr, [this](void*) { signal_server(SIGCONT); });
    const double before = player.currentPosition();
    EXPECT_THROW(queue_song(order_queue, "104002"), CatalogError);
    testsupport::wait_until([] { return false; }, 500);
    EXPECT_EQ(player.playState(), playback::MediaPlayer::kPlaying);
    EXPECT_GT(player.currentPosition(), before + 1.5) << "the song went on while the action waited";
    ASSERT_TRUE(signal_server(SIGCONT));
    EXPECT_TRUE(testsupport::wait_until([&] { return ends.size() == 1; }, 30000))
        << "the song plays to its end";
    EXPECT_TRUE(errors.isEmpty());
}

}  // namespace
