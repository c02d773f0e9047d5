// A venue's catalog server going away while a room sings, and coming back: each test runs a server of
// its own (scripts/pg-test-server.sh), stopped and started by the test.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "core/database.h"
#include "core/lookups.h"
#include "core/module1.h"
#include "playback/media_player.h"
#include "support/media_fixture.h"
#include "support/station_fixture.h"

using namespace core;

namespace {

class ServerOutageTest : public ::testing::Test {
  protected:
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

    QTemporaryDir dir_;
    QString location_;
};

TEST_F(ServerOutageTest, AGuestActionFailsWithOneClearMessageAndTheNextWorksOnceTheServerIsBack) {
    ASSERT_EQ(queue_song("104001"), 0);
    ASSERT_TRUE(server("stop"));
    for (const auto& action : std::vector<std::function<void()>>{
             [] { queue_song("104002"); },
             [] { load_songs_by_kind(1, 4); },
             [] { singer_name_of(1); },
             [] { execute_sql("DELETE FROM song WHERE song_num = '104003'", m1().db_path); },
         }) {
        const std::string message = error_of(action);
        EXPECT_NE(message.find("the catalog server cannot be reached"), std::string::npos) << message;
    }
    EXPECT_EQ(queue_length(), 1) << "the queue is as it was";
    EXPECT_EQ(m1().order_queue[0].label, "月光小路--林雨晴");

    ASSERT_TRUE(server("start"));
    EXPECT_EQ(queue_song("104002"), 1) << "no restart of the station";
    EXPECT_EQ(load_songs_by_kind(1, 4), kTrue);
    EXPECT_EQ(m1().song_table[2].number, "104003");
}

TEST_F(ServerOutageTest, AServerRestartedBetweenTwoActionsIsNotNoticed) {
    ASSERT_EQ(queue_song("104001"), 0);
    ASSERT_TRUE(server("stop"));
    ASSERT_TRUE(server("start"));
    // The pooled connection died with the old server: a change goes through on a new one.
    execute_sql("UPDATE song SET song_name = '等你回家' WHERE song_num = '104002'", m1().db_path);
    EXPECT_EQ(song_name_of("104002"), "等你回家");
    ASSERT_TRUE(server("stop"));
    ASSERT_TRUE(server("start"));
    EXPECT_EQ(queue_song("104002"), 1);
}

// The song playing goes on: nothing in playback waits on the catalog once a song has started.
TEST_F(ServerOutageTest, TheSongPlayingGoesOnWhileTheServerIsAway) {
    playback::MediaPlayer::set_headless_default(true);
    testsupport::make_song_media(dir_.path(), "104001.mpg", 6.0);
    playback::MediaPlayer player;
    QSignalSpy ends(&player, &playback::MediaPlayer::EndOfStream);
    QSignalSpy errors(&player, &playback::MediaPlayer::Error);
    player.setURL("file://" + song_location_of("104001"));
    ASSERT_TRUE(
        testsupport::wait_until([&] { return player.playState() == playback::MediaPlayer::kPlaying; }));

    ASSERT_TRUE(server("stop"));
    EXPECT_THROW(queue_song("104002"), CatalogError);
    testsupport::wait_until([] { return false; }, 500);
    EXPECT_EQ(player.playState(), playback::MediaPlayer::kPlaying);
    ASSERT_TRUE(server("start"));
    EXPECT_EQ(queue_song("104002"), 0);
    EXPECT_TRUE(testsupport::wait_until([&] { return ends.size() == 1; }, 30000))
        << "the song plays to its end";
    EXPECT_TRUE(errors.isEmpty());
}

}  // namespace
