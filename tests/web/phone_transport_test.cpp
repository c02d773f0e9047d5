// The phone page's server as a hostile or careless venue network meets it, over plain sockets on the
// loopback range: what it refuses before reading on, how long and how many connections it keeps, and
// how it answers orders sent one after another on one connection or sent again.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QRegularExpression>

#include "core/lookups.h"
#include "core/module1.h"
#include "web/phone_fixture.h"

namespace {

// One client connection from a loopback address of its own, non-blocking; the test's event loop keeps
// running while it waits (the server answers on it).
class RawClient {
  public:
    RawClient(const char* source, quint16 port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in from{};
        from.sin_family = AF_INET;
        inet_pton(AF_INET, source, &from.sin_addr);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
            (::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0 && errno != EINPROGRESS)) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~RawClient() {
        if (fd_ >= 0) ::close(fd_);
    }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool made() const { return fd_ >= 0; }

    // Sends what the socket takes now; answers the bytes taken.
    qint64 send_some(const QByteArray& bytes) {
        const ssize_t n = ::send(fd_, bytes.constData(), static_cast<size_t>(bytes.size()), MSG_NOSIGNAL);
        return n > 0 ? n : 0;
    }
    // Sends all of `bytes`, the event loop running, within `ms`.
    bool send_all(const QByteArray& bytes, int ms = 5000) {
        qsizetype sent = 0;
        testsupport::wait_until(
            [&] {
                sent += send_some(bytes.mid(sent));
                return sent == bytes.size();
            },
            ms);
        return sent == bytes.size();
    }
    // Reads what has come; false once the server has closed the connection.
    bool pump() {
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
            if (n > 0) {
                received.append(buffer, static_cast<qsizetype>(n));
                continue;
            }
            if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) closed = true;
            return !closed;
        }
    }
    bool wait_closed(int ms) {
        return testsupport::wait_until([this] { return !pump(); }, ms);
    }
    // Waits for `count` whole answers (head and body); answers whether they came.
    bool wait_answers(int count, int ms) {
        return testsupport::wait_until(
            [&] {
                pump();
                return static_cast<int>(answers().size()) >= count;
            },
            ms);
    }
    // The whole answers received: status and body of each.
    std::vector<std::pair<int, QByteArray>> answers() const {
        std::vector<std::pair<int, QByteArray>> out;
        qsizetype at = 0;
        static const QRegularExpression kLength(QStringLiteral("\r\nContent-Length: (\\d+)\r\n"),
                                                QRegularExpression::CaseInsensitiveOption);
        for (;;) {
            const qsizetype end = received.indexOf("\r\n\r\n", at);
            if (end < 0) break;
            const QString head = QString::fromLatin1(received.mid(at, end + 2 - at));
            const auto match = kLength.match(head);
            const qsizetype length = match.hasMatch() ? match.captured(1).toLongLong() : 0;
            if (received.size() < end + 4 + length) break;
            out.emplace_back(head.section(u' ', 1, 1).toInt(), received.mid(end + 4, length));
            at = end + 4 + length;
        }
        return out;
    }

    QByteArray received;
    bool closed = false;

  private:
    int fd_ = -1;
};

QByteArray order_request(const QString& path, const QByteArray& number, const QByteArray& id,
                         const QByteArray& extra = {}) {
    const QByteArray body =
        "{\"num\":\"" + number + "\"" + (id.isEmpty() ? "" : ",\"id\":\"" + id + "\"") + "}";
    return "POST " + path.toLatin1() +
           "api/order HTTP/1.1\r\nHost: station\r\nContent-Type: application/json\r\n" + extra +
           "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

class PhoneTransportTest : public testsupport::PhoneTest {
  protected:
    void SetUp() override {
        PhoneTest::SetUp();
        const int16_t lin = add_singer(QStringLiteral("林雨晴"), 0);
        for (const char* number :
             {"104001", "104002", "104003", "104004", "104005", "104006", "104007", "104008"})
            add_song(QString::fromLatin1(number), 1, QStringLiteral("月光小路"), lin,
                     QStringLiteral("/media/ktv/%1.mpg").arg(QString::fromLatin1(number)));
        base = server->page_url().path();
    }
    QString base;  // /t/<token>/
};

TEST_F(PhoneTransportTest, ARequestItWillNotTakeIsRefusedWithItsStatusBeforeItIsReadAndClosed) {
    struct Case {
        const char* what;
        QByteArray head;
        int status;
    };
    const QByteArray token_path = base.toLatin1();
    const std::vector<Case> cases = {
        {"a huge body without the token",
         "POST /t/wrong/api/order HTTP/1.1\r\nContent-Length: 2147483648\r\n\r\n", 403},
        {"a huge body under a guessed path", "POST /api/order HTTP/1.1\r\nContent-Length: 2147483648\r\n\r\n",
         403},
        {"an order of more than 4 KB",
         "POST " + token_path + "api/order HTTP/1.1\r\nContent-Length: 4097\r\n\r\n", 413},
        {"an order announcing 2 GB",
         "POST " + token_path + "api/order HTTP/1.1\r\nContent-Length: 2147483648\r\n\r\n", 413},
        {"a body where the route takes none",
         "GET " + token_path + "api/queue HTTP/1.1\r\nContent-Length: 100\r\n\r\n", 413},
        {"a chunked body", "POST " + token_path + "api/order HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n",
         411},
        {"a broken length", "POST " + token_path + "api/order HTTP/1.1\r\nContent-Length: 12x\r\n\r\n", 400},
        {"two lengths",
         "POST " + token_path + "api/order HTTP/1.1\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\n", 400},
        {"a broken request line", "GET\r\n\r\n", 400},
        {"another protocol", "GET " + token_path + " HTTP/2.0\r\n\r\n", 505},
        {"a head above 16 KB", "GET " + token_path + " HTTP/1.1\r\nX-Long: " + QByteArray(17 * 1024, 'a'),
         431},
    };
    for (const Case& c : cases) {
        RawClient client("127.0.0.31", server->port());
        ASSERT_TRUE(client.made());
        ASSERT_TRUE(client.send_all(c.head)) << c.what;
        // The client goes on sending: the station answers, reads no more of it and lets it go long
        // before 64 MB have gone.
        const QByteArray filler(1 << 20, 'x');
        qint64 sent = 0;
        const bool closed = testsupport::wait_until(
            [&] {
                if (sent < (64 << 20)) sent += client.send_some(filler);
                return !client.pump();
            },
            5000);
        EXPECT_TRUE(closed) << c.what;
        EXPECT_LT(sent, 16 << 20) << c.what << ": the rest of the request was read on";
        ASSERT_FALSE(client.answers().empty()) << c.what << ": " << client.received.left(80).toStdString();
        EXPECT_EQ(client.answers().front().first, c.status) << c.what;
        EXPECT_TRUE(client.received.contains("\r\nConnection: close\r\n")) << c.what;
    }
    EXPECT_EQ(order_queue.size(), 0);

    // The same server still answers a phone at once.
    RawClient phone("127.0.0.32", server->port());
    ASSERT_TRUE(phone.send_all(order_request(base, "104001", "phone-order-0001")));
    ASSERT_TRUE(phone.wait_answers(1, 2000));
    EXPECT_EQ(phone.answers().front().first, 201);
}

TEST_F(PhoneTransportTest, PipelinedOrdersAreAnsweredInTheirOrderAndAnOrderSentAgainIsOrderedOnce) {
    RawClient phone("127.0.0.41", server->port());
    QByteArray requests;
    const QByteArray numbers[] = {"104001", "104002", "104003", "104004", "104005", "104006"};
    for (int i = 0; i < 6; ++i)
        requests += order_request(base, numbers[i], "pipe-order-" + QByteArray::number(i));
    requests += order_request(base, "104002", "pipe-order-1");  // the second again: its reply was lost
    requests += "GET " + base.toLatin1() + "api/queue HTTP/1.1\r\nHost: station\r\n\r\n";
    ASSERT_TRUE(phone.send_all(requests));
    ASSERT_TRUE(phone.wait_answers(8, 5000)) << phone.received.toStdString();
    const auto answers = phone.answers();
    ASSERT_EQ(answers.size(), 8u);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(answers[i].first, 201) << i;
        EXPECT_TRUE(QString::fromUtf8(answers[i].second).contains(order_queue.at(i).label)) << i;
    }
    EXPECT_EQ(answers[6].first, 201);
    EXPECT_EQ(answers[6].second, answers[1].second) << "the first answer to that id";
    EXPECT_TRUE(QString::fromUtf8(answers[7].second).contains(QStringLiteral("\"total\":6")))
        << answers[7].second.toStdString();
    ASSERT_EQ(order_queue.size(), 6);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(order_queue.at(i).number, QString::fromLatin1(numbers[i]));
    EXPECT_FALSE(phone.closed) << "HTTP/1.1 keeps the connection";

    // Sent again on another connection, from another address, a while later: still ordered once.
    RawClient again("127.0.0.42", server->port());
    ASSERT_TRUE(again.send_all(order_request(base, "104003", "pipe-order-2", "Connection: close\r\n")));
    ASSERT_TRUE(again.wait_closed(3000)) << "Connection: close is honoured";
    ASSERT_EQ(again.answers().size(), 1u);
    EXPECT_EQ(again.answers().front(), answers[2]);
    EXPECT_EQ(order_queue.size(), 6);

    // A malformed id is refused; an order without one is ordered as before.
    RawClient other("127.0.0.43", server->port());
    ASSERT_TRUE(other.send_all(order_request(base, "104007", "short") + order_request(base, "104007", {})));
    ASSERT_TRUE(other.wait_answers(2, 3000));
    EXPECT_EQ(other.answers()[0].first, 400);
    EXPECT_EQ(other.answers()[1].first, 201);
    EXPECT_EQ(order_queue.size(), 7);
}

TEST_F(PhoneTransportTest, Http10ClosesAfterItsAnswerAndAnIdleOrHalfSentConnectionIsClosedAfterTenSeconds) {
    RawClient old("127.0.0.51", server->port());
    ASSERT_TRUE(old.send_all("GET " + base.toLatin1() + "api/queue HTTP/1.0\r\n\r\n"));
    ASSERT_TRUE(old.wait_closed(3000));
    ASSERT_EQ(old.answers().size(), 1u);
    EXPECT_EQ(old.answers().front().first, 200);

    RawClient idle("127.0.0.52", server->port());
    RawClient half("127.0.0.53", server->port());
    RawClient slow("127.0.0.54", server->port());
    ASSERT_TRUE(half.send_all("GET " + base.toLatin1() + "api/queue HTTP/1.1\r\nHost: sta"));
    ASSERT_TRUE(
        slow.send_all("POST " + base.toLatin1() + "api/order HTTP/1.1\r\nContent-Length: 40\r\n\r\n{\"nu"));
    QElapsedTimer waited;
    waited.start();
    qint64 last_byte = 0;
    // A byte now and then does not keep a request open past its time.
    const bool all_closed = testsupport::wait_until(
        [&] {
            if (waited.elapsed() - last_byte >= 2000) {
                slow.send_some("m");
                last_byte = waited.elapsed();
            }
            const bool a = !idle.pump(), b = !half.pump(), c = !slow.pump();
            return a && b && c;
        },
        14000);
    EXPECT_TRUE(all_closed);
    EXPECT_GE(waited.elapsed(), web::kRequestMs - 500);
    EXPECT_TRUE(idle.answers().empty() && half.answers().empty() && slow.answers().empty());
    EXPECT_EQ(server->connection_count(), 0);
}

TEST_F(PhoneTransportTest, ThousandsOfHalfOpenConnectionsLeaveAPhoneOrderingAtOnce) {
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    EXPECT_EQ(files.rlim_cur, files.rlim_max) << "the server raised the soft limit to the hard one";
    if (files.rlim_cur < 7000) GTEST_SKIP() << "needs 7,000 open files; the hard limit is " << files.rlim_max;

    // 5,000 half-sent requests from one address and 1,000 from ten others.
    std::vector<std::unique_ptr<RawClient>> attackers;
    for (int i = 0; i < 6000; ++i) {
        const std::string source = i < 5000 ? "127.0.0.1" : "127.0.1." + std::to_string(1 + i % 10);
        attackers.push_back(std::make_unique<RawClient>(source.c_str(), server->port()));
        if (i % 100 == 99) testsupport::wait_until([] { return false; }, 5);  // the server accepts
    }
    testsupport::wait_until(
        [&] {
            for (auto& a : attackers) {
                if (a->made() && a->received.isEmpty() && !a->closed) a->send_some("GET /t/");
            }
            return true;
        },
        100);
    testsupport::wait_until([] { return false; }, 300);
    EXPECT_LE(server->connection_count(), web::kPerAddress * 11) << "each address holds a few";

    RawClient phone("127.0.0.60", server->port());
    ASSERT_TRUE(phone.made());
    QElapsedTimer answered;
    answered.start();
    ASSERT_TRUE(phone.send_all(order_request(base, "104008", "phone-under-attack"), 1000));
    ASSERT_TRUE(phone.wait_answers(1, 1000)) << "no answer within a second";
    EXPECT_EQ(phone.answers().front().first, 201);
    EXPECT_EQ(order_queue.head().number, QStringLiteral("104008"));
    // The station keeps taking and closing the attackers' connections: still a few for each address.
    testsupport::wait_until([] { return false; }, 500);
    EXPECT_LE(server->connection_count(), web::kPerAddress * 11 + 1);
    int closed = 0;
    for (auto& a : attackers) closed += a->pump() ? 0 : 1;
    EXPECT_GT(closed, 0);
}

}  // namespace
