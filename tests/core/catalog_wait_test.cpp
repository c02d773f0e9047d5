// A catalog that does not answer: a catalog file another program holds locked, and a catalog server
// that takes the connection and never answers (a network black hole, a hung machine). A guest's action
// ends within two seconds with the catalog message, the station's timers and painting go on meanwhile,
// a catalog call from a timer meanwhile is refused rather than run on the waiting connection, and the
// next action after the catalog is back works.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <cstring>

#include "core/database.h"
#include "core/host_lookup.h"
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

// A guest ordering a song `attempts` times, `pause_ms` apart, from a server that never answers: each
// order ends within 2 s with the catalog's message.
void expect_each_order_ends_with_the_message(int attempts, int pause_ms) {
    OrderQueue order_queue;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        const Outcome outcome = timed([&order_queue] { queue_song(order_queue, QStringLiteral("104001")); });
        EXPECT_NE(outcome.error.find(kUnreachable), std::string::npos) << outcome.error;
        EXPECT_LE(outcome.ms, 2000) << attempt;
        testsupport::wait_until([] { return false; }, pause_ms);
    }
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
    ASSERT_EQ(queue_song(order_queue, QStringLiteral("104001")), 0);  // the station's connection is open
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
             [this] { queue_song(order_queue, QStringLiteral("104002")); },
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
    EXPECT_EQ(order_queue.size(), 1);

    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_EQ(queue_song(order_queue, QStringLiteral("104002")), 1) << "the next action works";
    EXPECT_EQ(song_name_of(QStringLiteral("104002")), QStringLiteral("月夜小雨"));
}

TEST_F(LockedCatalogTest, ALockHeldBrieflyIsWaitedFor) {
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(db_path()).constData(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE; UPDATE song SET song_kind = song_kind", nullptr, nullptr,
                           nullptr),
              SQLITE_OK);
    QTimer::singleShot(300, [other] { sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr); });
    const Outcome outcome =
        timed([this] { EXPECT_EQ(queue_song(order_queue, QStringLiteral("104001")), 0); });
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
    OrderQueue order_queue;
};

TEST_F(SilentServerTest, AGuestActionEndsInTwoSecondsWithTheCatalogMessageAndTheScreenGoesOn) {
    Ticker ticker;
    expect_each_order_ends_with_the_message(2, 600);
    EXPECT_LE(ticker.longest_gap, 500);
    EXPECT_GT(ticker.ticks, 50);
}

TEST_F(SilentServerTest, AServerNamedByItsHostNameIsReachedAtTheAddressLookedUp) {
    // localhost's addresses are looked up by the station and given to libpq, which reaches the
    // listener through them (on ::1 nobody listens; 127.0.0.1 is tried next).
    ::fcntl(listener_, F_SETFL, O_NONBLOCK);
    m1().db_path =
        QString(location_).replace(QStringLiteral("host=127.0.0.1"), QStringLiteral("host=localhost"));
    const Outcome outcome = timed([this] { queue_song(order_queue, QStringLiteral("104001")); });
    EXPECT_NE(outcome.error.find(kUnreachable), std::string::npos) << outcome.error;
    const int reached = ::accept(listener_, nullptr, nullptr);
    EXPECT_GE(reached, 0) << "no connection came to 127.0.0.1";
    if (reached >= 0) ::close(reached);
}

// What the lookup gives libpq, with the system's resolver: localhost comes from the hosts file, a name
// under .invalid has no address anywhere.
TEST(HostLookupTest, HostNamesBecomeAddressesAndEverythingElseStaysAsItIs) {
    const auto wait = [](int fd) {
        pollfd ready{fd, POLLIN, 0};
        return ::poll(&ready, 1, 10000) > 0;
    };
    using engine::look_up_servers;
    for (const char* nothing_to_look_up :
         {"dbname=karaoke", "host=/run/postgresql dbname=karaoke", "host=127.0.0.1 port=5432", "host=::1",
          "host=localhost hostaddr=127.0.0.1", "host=/a,10.0.0.2", "not a connection string = ="})
        EXPECT_FALSE(look_up_servers(nothing_to_look_up, wait)) << nothing_to_look_up;

    const auto one = look_up_servers("host=localhost port=5432 dbname=karaoke", wait);
    ASSERT_TRUE(one);
    const QList<QByteArray> addresses = one->addresses.split(',');
    EXPECT_TRUE(addresses.contains("127.0.0.1")) << one->addresses.constData();
    EXPECT_EQ(one->hosts, QList<QByteArray>(addresses.size(), "localhost").join(','));
    EXPECT_EQ(one->ports, "") << "the string's one port serves every address";

    // A list of hosts with a port each: the ports follow their hosts; a socket folder keeps its place;
    // a name without an address is left out.
    const auto list = look_up_servers(
        "postgresql://no-such-host.invalid:5431,%2Frun%2Fpg:5433,localhost:5434/karaoke", wait);
    ASSERT_TRUE(list);
    const QList<QByteArray> hosts = list->hosts.split(',');
    const QList<QByteArray> ports = list->ports.split(',');
    ASSERT_EQ(hosts.size(), addresses.size() + 1);
    ASSERT_EQ(ports.size(), hosts.size());
    EXPECT_EQ(hosts[0], "/run/pg");
    EXPECT_EQ(ports[0], "5433");
    EXPECT_EQ(list->addresses.split(',')[0], "");
    for (qsizetype i = 1; i < hosts.size(); ++i) {
        EXPECT_EQ(hosts[i], "localhost");
        EXPECT_EQ(ports[i], "5434");
    }

    try {
        look_up_servers("host=no-such-host.invalid dbname=karaoke", wait);
        ADD_FAILURE() << "a name without an address answered";
    } catch (const engine::LookupFailure& failure) {
        EXPECT_FALSE(failure.timed_out);
        EXPECT_TRUE(failure.reason.contains(QStringLiteral("no-such-host.invalid")))
            << failure.reason.toStdString();
    }
}

// A name server that never answers, as a broken venue network has one: the test runs in a mount
// namespace of its own whose resolv.conf names a UDP socket nobody reads. Needs root (CAP_SYS_ADMIN).
class SilentNameServerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the test a resolv.conf of its own";
        QFile nsswitch(QStringLiteral("/etc/nsswitch.conf"));
        if (nsswitch.open(QIODevice::ReadOnly) && !nsswitch.readAll().contains(" dns"))
            GTEST_SKIP() << "host names are not looked up in the DNS here";
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            GTEST_SKIP() << "no mount namespace: " << std::strerror(errno);
        silent_ = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(53);
        // A loopback address of this process's own, so that tests running at once do not meet.
        const auto pid = static_cast<unsigned>(::getpid());
        const std::string server = "127." + std::to_string(1 + ((pid >> 16) & 127)) + "." +
                                   std::to_string((pid >> 8) & 255) + "." + std::to_string(pid & 255);
        inet_pton(AF_INET, server.c_str(), &address.sin_addr);
        ASSERT_EQ(::bind(silent_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0)
            << std::strerror(errno);
        ASSERT_TRUE(resolv_dir_.isValid());
        const QString resolv = resolv_dir_.filePath(QStringLiteral("resolv.conf"));
        QFile file(resolv);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(("nameserver " + server + "\noptions timeout:5 attempts:2\n").c_str());
        file.close();
        ASSERT_EQ(
            ::mount(QFile::encodeName(resolv).constData(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr), 0)
            << std::strerror(errno);
        close_pooled_connections();
        reset_module1();
        m1().db_path = QStringLiteral("host=catalog.venue.test port=5432 dbname=karaoke user=karaoke");
    }
    void TearDown() override {
        close_pooled_connections();
        reset_module1();
        if (silent_ >= 0) ::close(silent_);
    }
    int silent_ = -1;
    QTemporaryDir resolv_dir_;
};

TEST_F(SilentNameServerTest, AGuestActionEndsInTwoSecondsWithTheCatalogMessageAndTheScreenGoesOn) {
    Ticker ticker;
    expect_each_order_ends_with_the_message(3, 300);
    EXPECT_LE(ticker.longest_gap, 500);
    // The name server really was asked (and kept silent).
    pollfd asked{silent_, POLLIN, 0};
    EXPECT_EQ(::poll(&asked, 1, 0), 1);
}

}  // namespace
