// PhoneServer: the small web page guests open on their phones to search the catalog, order songs and
// see the order queue, beside the keypad.
//
// Every address it answers lies under /t/<token>/, where the token is 144 random bits from the
// system's cryptographic source, made anew for each run and shown only in the QR code on the station's
// screen; any other request gets 403. Under the token it serves the page (from the resources under
// :/web) and three calls:
//   GET  api/search?by=title|singer|number&q=TEXT&offset=N  {songs: [{num, name, singer}], more}
//   GET  api/queue                                           {total, songs: [label, ...]}
//   POST api/order  {"num": NUMBER}                          {message, label}
//   GET  api/chart?kind=N, api/new                           the chart and the new songs (chart_api.h)
// Orders go through core::queue_song like the keypad's; each client address may order
// kOrdersPerMinute songs a minute of station time (platform::Clock). Answers never hold a media path.
//
// The server lives on the user-interface thread and answers there, between the station's other
// events, so the queue changes in one place. The token is never written anywhere else.
#pragma once

#include <QAbstractHttpServer>
#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QUrl>
#include <deque>
#include <memory>

class QHttpServerResponse;

namespace web {

inline constexpr int kOrdersPerMinute = 10;

class PhoneServer final : public QAbstractHttpServer {
    Q_OBJECT
  public:
    explicit PhoneServer(QObject* parent = nullptr);

    // Listens on `address` and `port` (0: any free port). Answers false when it cannot.
    bool start(const QHostAddress& address, quint16 port);
    quint16 port() const { return port_; }

    // The page's address, http://host:port/t/<token>/, with the host phones reach the station by
    // (host_for_phones); empty before start().
    QUrl page_url() const;

  protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

  private:
    QHttpServerResponse answer(const QHttpServerRequest& request);
    QHttpServerResponse search(const QHttpServerRequest& request);
    QHttpServerResponse queue();
    QHttpServerResponse order(const QHttpServerRequest& request);

    // Whether `client` may order one more song now; forgets orders older than a minute.
    bool may_order(const QString& client);

    QByteArray token_;  // URL-safe base64 of the random bits
    quint16 port_ = 0;
    QString host_;                                      // host_for_phones() of the listening address
    QElapsedTimer clock_;                               // real time since the server was made
    QHash<QString, std::deque<qint64>> recent_orders_;  // client address -> times of its orders (ms)
};

// The phone page as Setting.ini asks for it (WebPort, WebAddress; core::web_settings()): null when
// WebPort is 0, or when the server cannot listen (then a line on standard error says why).
std::unique_ptr<PhoneServer> start_phone_page();

// The address phones reach the station by when it listens on `listening`: that address itself, or for
// an address of every interface, the machine's first IPv4 address on the network (127.0.0.1 without
// one).
QString host_for_phones(const QHostAddress& listening);

}  // namespace web
