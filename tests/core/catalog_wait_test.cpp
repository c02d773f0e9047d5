// A catalog that does not answer: a catalog file another program holds locked, and a catalog server
// that takes the connection and never answers (a network black hole, a hung machine). A guest's action
// ends within two seconds with the catalog message, the station's timers and painting go on meanwhile,
// a catalog call from a timer meanwhile is refused rather than run on the waiting connection, and the
// next action after the catalog is back works.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QTimer>

#include "core/database.h"
#include "core/lookups.h"
#include "core/module1.h"
#include "support/media_fixture.h"
#include "support/station_fixture.h"

using namespace core;

namespace {

const std::string kUnreachable = "無法連線點歌資料庫伺服器";

// Ticks every 20 ms while it lives and keeps the longest gap between two ticks; each tick may run a
// catalog call of its own, as the station's timers do.
class Ticker {
  public:
    explicit Ticker(std::function<void()> on_tick = {}) : on_tick_(std::move(on_tick)) {
        clock_.start();
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            longest_gap = std::max(longest_gap, clock_.restart());
            ++ticks;
            if (on_tick_) on_tick_();
        });
        timer_.start();
    }
    qint64 longest_gap = 0;
    int ticks = 0;

  private:
    std::function<void()> on_tick_;
    QElapsedTimer clock_;
    QTimer timer_;
};

struct Outcome {
    std::string error;  // empty: no error
    qint64 ms = 0;
};

Outcome timed(const std::function<void()>& action) {
    QElapsedTimer clock;
    clock.start();
    Outcome outcome;
    try {
        action();
    } catch (const CatalogError& error) {
        outcome.error = error.what();
    }
    outcome.ms = clock.elapsed();
    return outcome;
}

class LockedCatalogTest : public testsupport::StationTest {
  protected:
    void SetUp() override {
        StationTest::SetUp();
        if (testsupport::catalog_on_server()) GTEST_SKIP() << "about the SQLite catalog file";
        const int16_t singer = add_singer(QStringLiteral("林雨晴"), 0);
        add_song(QStringLiteral("104001"), 1, QStringLiteral("月光小路"), singer,
                 QStringLiteral("/m/104001.mpg"));
        add_song(QStringLiteral("104002"), 1, QStringLiteral("月夜小雨"), singer,
                 QStringLiteral("/m/104002.mpg"));
    }
};

TEST_F(LockedCatalogTest, AFileLockedByAnotherWriterEndsTheActionInTwoSecondsAndTheScreenGoesOn) {
    ASSERT_EQ(queue_song(QStringLiteral("104001")), 0);  // the station's connection is open
    // Another program takes the file and holds it.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(db_path()).constData(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE; UPDATE song SET song_kind = song_kind", nullptr, nullptr,
                           nullptr),
              SQLITE_OK);

    int refused_meanwhile = 0;
    Ticker ticker([&] {
        // A timer's own catalog call while the action waits: refused, never run on the waiting connection.
        try {
            singer_name_of(1);
        } catch (const CatalogError& error) {
            if (std::string(error.what()).find(kUnreachable) != std::string::npos) ++refused_meanwhile;
        }
    });
    for (const auto& action : std::vector<std::function<void()>>{
             [] { queue_song(QStringLiteral("104002")); },
             [] { load_songs_by_kind(1, 4); },
             [this] { execute_sql("DELETE FROM song WHERE song_num = '104002'", db_path()); },
         }) {
        const Outcome outcome = timed(action);
        EXPECT_NE(outcome.error.find(kUnreachable), std::string::npos) << outcome.error;
        EXPECT_LE(outcome.ms, 2000);
        EXPECT_GE(outcome.ms, 1000) << "it waited for the lock before giving up";
    }
    EXPECT_LE(ticker.longest_gap, 500) << "the station's timers went on while the action waited";
    EXPECT_GT(refused_meanwhile, 0);
    EXPECT_EQ(queue_length(), 1);

    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_EQ(queue_song(QStringLiteral("104002")), 1) << "the next action works";
    EXPECT_EQ(song_name_of(QStringLiteral("104002")), QStringLiteral("月夜小雨"));
}

TEST_F(LockedCatalogTest, ALockHeldBrieflyIsWaitedFor) {
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(db_path()).constData(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE; UPDATE song SET song_kind = song_kind", nullptr, nullptr,
                           nullptr),
              SQLITE_OK);
    QTimer::singleShot(300, [other] { sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr); });
    const Outcome outcome = timed([] { EXPECT_EQ(queue_song(QStringLiteral("104001")), 0); });
    EXPECT_EQ(outcome.error, "");
    sqlite3_close(other);
}

// A server that takes connections and never says a word: a listening socket nobody accepts on.
class SilentServerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
        ASSERT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(::listen(listener_, 16), 0);
        socklen_t size = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
        location_ =
            QStringLiteral("host=127.0.0.1 port=%1 dbname=karaoke user=karaoke").arg(ntohs(address.sin_port));
        close_pooled_connections();
        reset_module1();
        m1().db_path = location_;
    }
    void TearDown() override {
        close_pooled_connections();
        reset_module1();
        if (listener_ >= 0) ::close(listener_);
    }
    int listener_ = -1;
    QString location_;
};

TEST_F(SilentServerTest, AGuestActionEndsInTwoSecondsWithTheCatalogMessageAndTheScreenGoesOn) {
    Ticker ticker;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const Outcome outcome = timed([] { queue_song(QStringLiteral("104001")); });
        EXPECT_NE(outcome.error.find(kUnreachable), std::string::npos) << outcome.error;
        EXPECT_LE(outcome.ms, 2000) << attempt;
        testsupport::wait_until([] { return false; }, 600);
    }
    EXPECT_LE(ticker.longest_gap, 500);
    EXPECT_GT(ticker.ticks, 50);
}

}  // namespace
