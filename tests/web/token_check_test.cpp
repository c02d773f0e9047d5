// The phone page's token check: only the whole token, to its last character and its exact length,
// lets a request in. Checked on the comparison itself and on requests sent as raw bytes through a TCP
// socket to the listening server, so the test holds whatever HTTP code the server runs on.
#include <gtest/gtest.h>

#include <QTcpSocket>

#include "support/media_fixture.h"
#include "support/station_fixture.h"
#include "web/phone_server.h"
#include "web/same_secret.h"

namespace {

// `text` with the character at `at` changed to another URL-safe one.
QByteArray with_changed_char(QByteArray text, qsizetype at) {
    text[at] = text[at] == 'A' ? 'B' : 'A';
    return text;
}

TEST(SameSecretTest, OnlyTheWholeSecretToItsLastCharacterAndLengthMatches) {
    const QByteArray secret = "Zq3-vN8_kP0wXr5tYb7uLm2c";  // 24 characters, as the server's tokens
    ASSERT_EQ(secret.size(), 24);
    EXPECT_TRUE(web::same_secret(secret, secret));
    EXPECT_TRUE(web::same_secret(QByteArray(secret), secret)) << "a copy, not the same buffer";

    for (qsizetype at = 0; at < secret.size(); ++at)
        EXPECT_FALSE(web::same_secret(with_changed_char(secret, at), secret)) << "wrong at " << at;
    for (qsizetype length = 0; length < secret.size(); ++length)
        EXPECT_FALSE(web::same_secret(secret.left(length), secret)) << "only the first " << length;
    const QByteArray longer[] = {secret + "x", secret + secret, secret + QByteArray(1, '\0'),
                                 secret + QByteArray(40, 'A')};
    for (const QByteArray& given : longer)
        EXPECT_FALSE(web::same_secret(given, secret)) << given.size() << " characters";
    EXPECT_FALSE(web::same_secret(secret, secret.left(23))) << "the secret is not a prefix of what came";
}

// The status of a GET of `path` on 127.0.0.1:`port`, sent as plain bytes; 0 when no answer came.
int status_of_get(quint16 port, const QByteArray& path) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!testsupport::wait_until([&socket] { return socket.state() == QAbstractSocket::ConnectedState; }))
        return 0;
    socket.write("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) +
                 "\r\nConnection: close\r\n\r\n");
    QByteArray answer;
    testsupport::wait_until(
        [&] {
            answer += socket.readAll();
            return answer.contains("\r\n\r\n") || socket.state() == QAbstractSocket::UnconnectedState;
        },
        10000);
    // "HTTP/1.1 200 OK"
    const QList<QByteArray> status_line = answer.left(answer.indexOf("\r\n")).split(' ');
    return status_line.size() >= 2 && status_line[0].startsWith("HTTP/1.") ? status_line[1].toInt() : 0;
}

class TokenCheckTest : public testsupport::StationTest {};

TEST_F(TokenCheckTest, ARequestGetsInOnlyWithTheWholeTokenOfItsExactLength) {
    web::PhoneServer server{order_queue};
    ASSERT_TRUE(server.start(QHostAddress::LocalHost, 0));
    const QByteArray token = server.page_url().path().section(u'/', 2, 2).toLatin1();
    ASSERT_EQ(token.size(), 24);
    const auto queue_at = [](const QByteArray& given) { return "/t/" + given + "/api/queue"; };

    EXPECT_EQ(status_of_get(server.port(), queue_at(token)), 200) << "the right token gets in";
    const struct {
        const char* what;
        QByteArray given;
    } refused[] = {
        {"wrong in its last character", with_changed_char(token, token.size() - 1)},
        {"wrong in its ninth character", with_changed_char(token, 8)},
        {"its first 23 characters", token.left(23)},
        {"its first 8 characters", token.left(8)},
        {"one character more", token + "A"},
        {"the token twice", token + token},
    };
    for (const auto& request : refused)
        EXPECT_EQ(status_of_get(server.port(), queue_at(request.given)), 403) << request.what;
}

}  // namespace
