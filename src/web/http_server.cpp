/*
 * Serves HTTP over sockets by reacting to their signals, without blocking on a client. HttpServer
 * takes each socket, holds the limits per address and in total, and hands it to an HttpConnection.
 * That object gathers bytes in buffer_, parses the head, asks admit() before reading the body,
 * calls respond(), writes the answer and loops for the next request. A refused request goes
 * through refuse() and linger() instead. A connection ends in close(), which tells the server
 * through forget() so that its list and counts stay right.
 */
#include "web/http_server.h"

#include <sys/resource.h>
#include <sys/socket.h>

#include <QElapsedTimer>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <cstring>

namespace web {

namespace {

constexpr qint64 kSocketBuffer = 64 * 1024;    // what Qt may hold unread per connection
constexpr qint64 kMaxUnsentBytes = 64 * 1024;  // answers queued for a client that does not read
constexpr int kMaxCap = 1024;
constexpr int kLingerMs = 2000;
constexpr qint64 kLingerBytes = 1024 * 1024;

// A socket listening on IPv6 may report an IPv4 client in mapped form. Folding that back to IPv4
// gives the client one key in per_address_ whichever form it arrives in.
QHostAddress plain(const QHostAddress& address) {
    bool mapped = false;
    const quint32 v4 = address.toIPv4Address(&mapped);
    if (mapped && address.protocol() == QAbstractSocket::IPv6Protocol) return QHostAddress(v4);
    return address;
}

bool is_token_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

HttpResponse plain_answer(int status) {
    HttpResponse response;
    response.status = status;
    response.content_type = "text/plain; charset=utf-8";
    response.body = reason_phrase(status);
    return response;
}

}  // namespace

QByteArray reason_phrase(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 201:
            return "Created";
        case 301:
            return "Moved Permanently";
        case 400:
            return "Bad Request";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 408:
            return "Request Timeout";
        case 409:
            return "Conflict";
        case 411:
            return "Length Required";
        case 413:
            return "Content Too Large";
        case 429:
            return "Too Many Requests";
        case 431:
            return "Request Header Fields Too Large";
        case 500:
            return "Internal Server Error";
        case 501:
            return "Not Implemented";
        case 503:
            return "Service Unavailable";
        case 505:
            return "HTTP Version Not Supported";
        default:
            // A status not listed still gets a phrase, so the status line keeps its usual shape.
            return "Status";
    }
}

long raise_descriptor_limit() {
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) != 0) return 1024;
    // A process may raise its soft limit up to the hard one without privileges. files changes only
    // when that succeeds, so the value returned is the limit in force.
    if (files.rlim_cur < files.rlim_max) {
        rlimit raised = files;
        raised.rlim_cur = files.rlim_max;
        if (setrlimit(RLIMIT_NOFILE, &raised) == 0) files = raised;
    }
    // With no limit the answer is 4096, which listen() divides by 4 to reach kMaxCap exactly.
    return files.rlim_cur == RLIM_INFINITY ? kMaxCap * 4L : static_cast<long>(files.rlim_cur);
}

// ---------------------------------------------------------------------------------------------------

class HttpConnection : public QObject {
  public:
    HttpConnection(HttpServer& server, QTcpSocket* socket, const QHostAddress& peer)
        : server_(server), socket_(socket), peer_(peer) {
        // The socket becomes a child, so deleting the connection deletes it too.
        socket_->setParent(this);
        // Once this much lies unread Qt stops reading from the system, and TCP slows the client
        // down.
        socket_->setReadBufferSize(kSocketBuffer);
        deadline_.setSingleShot(true);
        deadline_.setInterval(kRequestMs);
        // One timer covers a whole request, the closing phase and the linger. Arriving bytes do
        // not restart it, so a client sending a byte at a time is still cut off.
        connect(&deadline_, &QTimer::timeout, this, [this] { close(); });
        connect(socket_, &QTcpSocket::readyRead, this, [this] { work(); });
        connect(socket_, &QTcpSocket::bytesWritten, this, [this] { work(); });
        connect(socket_, &QTcpSocket::disconnected, this, [this] { close(); });
        // An error that leaves the socket connected is ignored. When both this and disconnected
        // fire, gone_ makes the second close() do nothing.
        connect(socket_, &QTcpSocket::errorOccurred, this, [this] {
            if (socket_->state() != QAbstractSocket::ConnectedState) close();
        });
        waiting_since_.start();
        deadline_.start();
    }

    const QHostAddress& peer() const { return peer_; }
    // Whether the connection waits for a request, and since when.
    bool waiting_for_request() const { return !dispatching_ && !closing_; }
    qint64 waited_ms() const { return waiting_since_.elapsed(); }

    // Closes at once, answer or not.
    void close() {
        if (gone_) return;
        gone_ = true;
        deadline_.stop();
        // Signals are cut before abort(), which would otherwise emit disconnected back into this
        // object.
        socket_->disconnect(this);
        socket_->abort();
        server_.forget(this);
        // Deferred, because close() can run inside one of the socket's own signals or while a
        // method of this object is still on the stack.
        deleteLater();
    }

  private:
    // Reads what the current stage may hold and answers every request that has come whole.
    void work() {
        if (lingering_) {
            linger();
            return;
        }
        // Loops because a client may send several requests without waiting; they are answered one
        // at a time, in order.
        while (!gone_ && !closing_ && !dispatching_) {
            if (socket_->bytesToWrite() > kMaxUnsentBytes) return;  // bytesWritten brings us back
            if (!head_) {
                if (!read_head()) return;
            }
            if (head_ && !read_body()) return;
            if (head_) dispatch();
        }
    }

    // Reads the head once it has come; false while it has not (or when the connection was answered).
    bool read_head() {
        // The buffer may already hold bytes that came with the previous request, so only the
        // remaining room is read.
        const qsizetype room = kMaxHeadBytes - buffer_.size();
        if (room > 0) buffer_ += socket_->read(room);
        // Blank lines before a request are allowed (a client's stray CRLF after a body).
        while (buffer_.startsWith("\r\n")) buffer_.remove(0, 2);
        const qsizetype end = buffer_.indexOf("\r\n\r\n");
        if (end < 0) {
            // A full buffer without the blank line means the head is too long. With less in it,
            // the next readyRead tries again.
            if (buffer_.size() >= kMaxHeadBytes) refuse(plain_answer(431));
            return false;
        }
        HttpRequest request;
        request.peer = peer_;
        const QList<QByteArray> lines = buffer_.left(end).split('\n');
        // Drops the head and its 4-byte terminator. What remains is the start of the body or of
        // the next request.
        buffer_.remove(0, end + 4);
        // Splitting at the line feed left a carriage return on each line; trimming takes it off.
        // The line must then give exactly three words, as in "GET /api/new HTTP/1.1".
        const QList<QByteArray> words = lines.first().trimmed().split(' ');
        if (words.size() != 3 || words[0].isEmpty() ||
            !std::all_of(words[0].begin(), words[0].end(), is_token_char) || !words[1].startsWith('/')) {
            refuse(plain_answer(400));
            return false;
        }
        if (words[2] == "HTTP/1.0") {
            close_after_ = true;
        } else if (words[2] != "HTTP/1.1") {
            refuse(plain_answer(505));
            return false;
        }
        request.method = words[0];
        request.url = QUrl::fromEncoded(words[1], QUrl::StrictMode);
        // A target such as "//name/x" starts with a slash, yet QUrl reads "name" as a host. Only a
        // plain path and query may pass.
        if (!request.url.isValid() || !request.url.host().isEmpty()) {
            refuse(plain_answer(400));
            return false;
        }
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray& line = lines[i];
            const qsizetype colon = line.indexOf(':');
            const QByteArray name = line.left(colon).toLower();
            // The test covers a missing colon (-1) and an empty name (0). A folded line starts
            // with a blank, which is no token character.
            if (colon <= 0 || !std::all_of(name.begin(), name.end(), is_token_char)) {
                refuse(plain_answer(400));  // a folded or broken header line
                return false;
            }
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (request.headers.contains(name)) {
                // Two different lengths would leave it unclear where the body ends and the next
                // request begins, so they are refused rather than joined.
                if (name == "content-length" && request.headers[name] != value) {
                    refuse(plain_answer(400));
                    return false;
                }
                request.headers[name] += ", " + value;
            } else {
                request.headers.insert(name, value);
            }
        }
        const QByteArray connection = request.header("connection").toLower();
        if (connection.contains("close")) close_after_ = true;
        // HTTP/1.0 closes after the answer by default and stays open only when the client asks for
        // it.
        if (words[2] == "HTTP/1.0" && connection.contains("keep-alive")) close_after_ = false;
        // Chunked bodies are not decoded here; the client is told to send a length instead.
        if (request.headers.contains("transfer-encoding")) {
            refuse(plain_answer(411));
            return false;
        }
        qint64 length = 0;
        if (request.headers.contains("content-length")) {
            // Repeated equal lengths were joined above, so "5, 5" is read as 5.
            const QByteArray text = request.header("content-length").split(',').first().trimmed();
            // Digits only, since toLongLong() would also accept a sign. A number too large for 64
            // bits clears ok in the conversion and is refused as well.
            bool ok = !text.isEmpty() &&
                      std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
            length = ok ? text.toLongLong(&ok) : 0;
            if (!ok) {
                refuse(plain_answer(400));
                return false;
            }
        }
        request.content_length = length;
        // Asked while the body is still unread, so a refused request costs no memory for it, and
        // the size limit can depend on the request.
        const Admission admission = server_.admit(request);
        if (admission.refusal) {
            refuse(*admission.refusal);
            return false;
        }
        if (length > admission.body_limit) {
            refuse(plain_answer(413));
            return false;
        }
        body_length_ = length;
        // A filled head_ is the mark that the connection is now waiting for a body; work() goes by
        // it.
        head_ = std::move(request);
        return true;
    }

    bool read_body() {
        // Part of the body may have come with the head. For a body of 10 with 14 bytes buffered,
        // missing is -4, nothing is read, and the last 4 bytes stay for the next request.
        const qsizetype missing = body_length_ - buffer_.size();
        if (missing > 0) buffer_ += socket_->read(missing);
        if (buffer_.size() < body_length_) return false;
        head_->body = buffer_.left(body_length_);
        buffer_.remove(0, body_length_);
        return true;
    }

    void dispatch() {
        HttpRequest request = std::move(*head_);
        head_.reset();
        // While this is set, work() starts no second request and take_connections() does not pick
        // this connection to make room.
        dispatching_ = true;
        // The time the station takes to answer is not held against the client.
        deadline_.stop();
        HttpResponse response = server_.respond(request);
        dispatching_ = false;
        // The connection may have been closed while respond() ran; then there is no socket to
        // answer on.
        if (gone_) return;
        send(response);
        if (close_after_) {
            closing_ = true;
            socket_->disconnectFromHost();  // after the answer has gone
            deadline_.start();              // a client that never reads it is let go all the same
            return;
        }
        // Counts the wait from the end of the last answer, which is what take_connections()
        // compares.
        waiting_since_.restart();
        deadline_.start();
    }

    // Answers a request the station will not read on, and closes after the answer. Closed at once, a
    // socket with the rest of the request unread would reset the connection and the client could lose
    // the answer: its sending side is shut once the answer has gone, and what the client still sends is
    // dropped unread, for kLingerMs or kLingerBytes at most.
    void refuse(const HttpResponse& response) {
        // Set before send(), which chooses the Connection header by it.
        close_after_ = true;
        send(response);
        closing_ = true;
        lingering_ = true;
        buffer_.clear();
        deadline_.start(kLingerMs);
        linger();
    }

    void linger() {
        if (gone_) return;
        // Shutting down earlier would cut off the part of the answer Qt still holds. Until then
        // bytesWritten leads back here through work().
        if (!shut_ && socket_->bytesToWrite() == 0) {
            socket_->flush();
            ::shutdown(static_cast<int>(socket_->socketDescriptor()), SHUT_WR);
            shut_ = true;
        }
        // At most 64 KiB go in one call. Sixteen full calls reach 1 MiB exactly, and the next byte
        // dropped closes the connection.
        dropped_ += socket_->skip(kSocketBuffer);
        if (dropped_ > kLingerBytes) close();
    }

    void send(const HttpResponse& response) {
        QByteArray out =
            "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reason_phrase(response.status) + "\r\n";
        if (!response.content_type.isEmpty()) out += "Content-Type: " + response.content_type + "\r\n";
        for (const auto& [name, value] : response.headers) out += name + ": " + value + "\r\n";
        // On a connection kept open, the length is how the client knows where this answer ends.
        out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
        out += close_after_ ? "Connection: close\r\n\r\n" : "Connection: keep-alive\r\n\r\n";
        out += response.body;
        socket_->write(out);
    }

    HttpServer& server_;
    QTcpSocket* socket_;
    QHostAddress peer_;
    QTimer deadline_;
    QElapsedTimer waiting_since_;
    QByteArray buffer_;
    std::optional<HttpRequest> head_;  // a request whose body is still coming
    qint64 body_length_ = 0;
    bool close_after_ = false;
    bool closing_ = false;
    bool lingering_ = false;  // refused: answered, dropping the rest
    bool shut_ = false;
    qint64 dropped_ = 0;
    bool dispatching_ = false;
    // Closed and waiting to be deleted.
    bool gone_ = false;
};

// ---------------------------------------------------------------------------------------------------

HttpServer::HttpServer(QObject* parent) : QObject(parent) {
    connect(&listener_, &QTcpServer::newConnection, this, [this] { take_connections(); });
}

HttpServer::~HttpServer() {
    listener_.close();
    // A copy, because each close() calls forget(), which erases from connections_ and would upset
    // a loop over it.
    const std::vector<HttpConnection*> open = connections_;
    for (HttpConnection* connection : open) connection->close();
}

quint16 HttpServer::listen(const QHostAddress& address, quint16 port) {
    const long files = raise_descriptor_limit();
    // A quarter of the descriptors, leaving the rest to the program: 1024 gives 256, 40 gives the
    // floor of 16, and 20000 is held to 1024.
    cap_ = static_cast<int>(std::clamp(files / 4, 16L, static_cast<long>(kMaxCap)));
    // Connections are taken at once and closed past an address's few: a long queue of them waiting to
    // be taken costs nothing.
    listener_.setListenBacklogSize(1024);
    // 0 means failure. When port is 0 the system picks one, and serverPort() tells which.
    if (!listener_.listen(address, port)) return 0;
    return listener_.serverPort();
}

void HttpServer::take_connections() {
    // One signal may stand for several waiting sockets, so all are taken.
    while (QTcpSocket* socket = listener_.nextPendingConnection()) {
        const QHostAddress peer = plain(socket->peerAddress());
        // Checked before the total, so an address already at its limit cannot push out somebody
        // else's connection.
        if (per_address_.value(peer) >= kPerAddress) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        if (static_cast<int>(connections_.size()) >= cap_) {
            // Room for the newcomer: the connection that has waited longest for its request goes.
            HttpConnection* oldest = nullptr;
            for (HttpConnection* connection : connections_) {
                if (connection->waiting_for_request() &&
                    (!oldest || connection->waited_ms() > oldest->waited_ms()))
                    oldest = connection;
            }
            // All the others are being answered or are closing, so the newcomer is turned away.
            if (!oldest) {
                socket->abort();
                socket->deleteLater();
                continue;
            }
            // forget() runs inside this call, so the list is one shorter before the newcomer is
            // added and the total stays within cap_.
            oldest->close();
        }
        auto* connection = new HttpConnection(*this, socket, peer);
        connection->setParent(this);
        connections_.push_back(connection);
        // Paired with the push above; forget() undoes both together.
        ++per_address_[peer];
    }
}

void HttpServer::forget(HttpConnection* connection) {
    const auto found = std::find(connections_.begin(), connections_.end(), connection);
    // A connection not in the list is not counted down a second time.
    if (found == connections_.end()) return;
    connections_.erase(found);
    const QHostAddress& peer = connection->peer();
    // An address with no connections left is removed, so the table does not grow with each address
    // ever seen. The peer reference still holds, as the connection is deleted later.
    if (--per_address_[peer] <= 0) per_address_.remove(peer);
}

}  // namespace web
