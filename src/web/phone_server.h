// PhoneServer: the small web page guests open on their phones to search the catalog, order songs and
// see the order queue, beside the keypad.
//
// Every address it answers lies under /t/<token>/, where the token is 144 random bits from the
// system's cryptographic source, made anew for each run and shown only in the QR code on the station's
// screen; any other request gets 403. Under the token it serves the page (from the resources under
// :/web) and three calls:
//   GET  api/search?by=title|singer|number&q=TEXT&offset=N  {songs: [{num, name, singer}], more}
//   GET  api/queue                                           {total, songs: [label, ...]}
//   POST api/order  {"num": NUMBER, "id": ORDER_ID}          {message, label}
//   GET  api/chart?kind=N, api/new                           the chart and the new songs (chart_api.h)
// Orders go through core::queue_song into the station's order queue like the keypad's; each client address
// may order kOrdersPerMinute songs a minute of station time (platform::Clock). The page gives each order an
// id of its own (8 to 64 letters, digits, "-" or "_"): an order whose id was ordered already is answered as
// the first time, and not ordered again (the last kRememberedOrders ids, for kOrderIdMs). Answers never
// hold a media path.
//
// The transport is HttpServer: a request without the token, or with a body where its route takes none
// (only an order has one, of kMaxOrderBody bytes at most), is refused as soon as its head has come.
//
// The server lives on the user-interface thread and answers there, between the station's other
// events, so the queue changes in one place. The token is never written anywhere else.
#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QUrl>
#include <deque>
#include <memory>

#include "core/order_queue.h"
#include "core/settings.h"
#include "web/http_server.h"

namespace web {

inline constexpr int kOrdersPerMinute = 10;
inline constexpr qint64 kMaxOrderBody = 4096;
inline constexpr int kRememberedOrders = 4096;
inline constexpr qint64 kOrderIdMs = 30 * 60 * 1000;  // real time

class PhoneServer final : public HttpServer {
    Q_OBJECT
  public:
    // `queue` is the station's order queue; it outlives the server.
    explicit PhoneServer(core::OrderQueue& queue, QObject* parent = nullptr);

    // Listens on `address` and `port` (0: any free port). Answers false when it cannot.
    bool start(const QHostAddress& address, quint16 port);
    quint16 port() const { return port_; }

    // The page's address, http://host:port/t/<token>/, with the host phones reach the station by
    // (host_for_phones); empty before start().
    QUrl page_url() const;

    // The order ids remembered now (each order the page sends carries one).
    int remembered_orders() const { return static_cast<int>(ordered_.size()); }

  protected:
    Admission admit(const HttpRequest& head) override;
    HttpResponse respond(const HttpRequest& request) override;

  private:
    // The path under the token ("" for the page itself), or a refusal.
    std::optional<QString> route_of(const HttpRequest& request, HttpResponse& refusal) const;
    HttpResponse answer(const HttpRequest& request);
    HttpResponse search(const HttpRequest& request);
    HttpResponse queue();
    HttpResponse order(const HttpRequest& request);

    // Whether `client` may order one more song now; forgets orders older than a minute.
    bool may_order(const QString& client);

    core::OrderQueue& queue_;
    QByteArray token_;  // URL-safe base64 of the random bits
    quint16 port_ = 0;
    QString host_;                                      // host_for_phones() of the listening address
    QElapsedTimer clock_;                               // real time since the server was made
    QHash<QString, std::deque<qint64>> recent_orders_;  // client address -> times of its orders (ms)
    struct Ordered {
        qint64 at_ms = 0;
        HttpResponse answer;
    };
    QHash<QString, Ordered> ordered_;  // order id -> its first answer
    std::deque<QString> ordered_ids_;  // the same ids, oldest first
};

// The phone page as Setting.ini asks for it (WebPort, WebAddress): null when WebPort is 0, or when the
// server cannot listen (then a line on standard error says why).
std::unique_ptr<PhoneServer> start_phone_page(core::OrderQueue& queue, const core::WebSettings& settings);

// The address phones reach the station by when it listens on `listening`: that address itself, or for
// an address of every interface, the machine's first IPv4 address on the network (127.0.0.1 without
// one).
QString host_for_phones(const QHostAddress& listening);

}  // namespace web
