// HttpServer: the station's small HTTP/1.1 server on QTcpServer, made to stand a hostile venue network.
//
// Nothing is read that the station has not agreed to hold: a request's head (request line and headers)
// may take kMaxHeadBytes, and once it is read the owner (admit()) either refuses it, or names how many
// body bytes the route takes; a refusal, a head too long or a body above the route's limit is answered
// at once, before any more of the request is read, and the connection closed. Reads go through a
// bounded socket buffer, and a client that does not read its answers is not given more.
//
// Connections are bounded in time and number: each request must arrive whole within kRequestMs of the
// connection's start or of the previous answer (an idle or half-sent connection is closed then); an
// HTTP/1.0 request or `Connection: close` closes the connection after its answer; each client address
// holds at most kPerAddress connections (a new one beyond that is closed at once), and the whole server
// at most a quarter of the descriptor limit (1,024 at most): past that, the connection that has waited
// longest for its request is closed to make room. listen() raises the soft descriptor limit to the hard
// one.
//
// Requests sent one after another on a connection (pipelined) are answered in their order, one at a
// time. Bodies in chunked transfer coding are refused (411); every request with a body has a
// Content-Length.
//
// On the user-interface thread; the owner answers there, between the station's other events.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QTcpServer>
#include <QUrl>
#include <optional>
#include <utility>
#include <vector>

namespace web {

inline constexpr qsizetype kMaxHeadBytes = 16 * 1024;
inline constexpr int kRequestMs = 10'000;  // real time
inline constexpr int kPerAddress = 8;      // a phone's browser opens up to six

struct HttpRequest {
    QByteArray method;                      // as sent: GET, POST, ...
    QUrl url;                               // the request target, path and query, still encoded
    QHostAddress peer;                      // the client's address (IPv4 for an IPv4-mapped one)
    QHash<QByteArray, QByteArray> headers;  // names in lower case
    qint64 content_length = 0;              // as the head announces it
    QByteArray body;
    QByteArray header(const QByteArray& lower_name) const { return headers.value(lower_name); }
};

struct HttpResponse {
    int status = 200;
    QByteArray content_type;  // empty: no Content-Type
    QByteArray body;
    std::vector<std::pair<QByteArray, QByteArray>> headers;
    HttpResponse& with(const QByteArray& name, const QByteArray& value) {
        headers.emplace_back(name, value);
        return *this;
    }
};

// What the owner says of a request whose head has come: a refusal answered at once, or the body bytes
// the route takes (0: none).
struct Admission {
    std::optional<HttpResponse> refusal;
    qint64 body_limit = 0;
};

class HttpConnection;

class HttpServer : public QObject {
    Q_OBJECT
  public:
    explicit HttpServer(QObject* parent = nullptr);
    ~HttpServer() override;

    // Listens on `address` and `port` (0: any free port); answers the port, 0 when it cannot.
    quint16 listen(const QHostAddress& address, quint16 port);

    int connection_count() const { return static_cast<int>(connections_.size()); }
    int connection_cap() const { return cap_; }

  protected:
    virtual Admission admit(const HttpRequest& head) = 0;
    virtual HttpResponse respond(const HttpRequest& request) = 0;

  private:
    friend class HttpConnection;
    void take_connections();
    void forget(HttpConnection* connection);

    QTcpServer listener_;
    std::vector<HttpConnection*> connections_;
    QHash<QHostAddress, int> per_address_;
    int cap_ = 256;
};

// Raises the soft limit of open descriptors to the hard one; answers the soft limit in force.
long raise_descriptor_limit();

// The reason phrase of `status`.
QByteArray reason_phrase(int status);

}  // namespace web
