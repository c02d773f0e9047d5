/*
 * Serves the guests' phone page and its calls on top of HttpServer. A request passes route_of()
 * twice, first in admit() when only its head has come and again in respond() once it is whole,
 * because nothing is kept between the two. From there a page file is read, the catalog or queue is
 * turned into JSON, or order() puts a song into the shared queue. Orders leave two traces, the
 * times for each client address that limit the rate and the answers for each order id that make a
 * resend harmless, both measured on clock_. page_url() is empty until start() has succeeded.
 */
#include "web/phone_server.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkInterface>
#include <QRandomGenerator>
#include <QTextStream>
#include <QUrlQuery>
#include <algorithm>
#include <array>

#include "core/install_paths.h"
#include "core/lookups.h"
#include "core/module1.h"
#include "core/settings.h"
#include "platform/clock.h"
#include "web/chart_api.h"
#include "web/same_secret.h"
#include "web/song_search.h"

namespace web {

namespace {

// Unscoped, so that a value converts to the plain int that HttpResponse::status holds.
enum Status : int {
    Ok = 200,
    Created = 201,
    MovedPermanently = 301,
    BadRequest = 400,
    Forbidden = 403,
    NotFound = 404,
    MethodNotAllowed = 405,
    Conflict = 409,
    PayloadTooLarge = 413,
    TooManyRequests = 429,
    InternalServerError = 500,
};

constexpr int kTokenBytes = 18;      // 144 bits: 24 URL-safe characters, no padding
constexpr int kQueueShown = 200;     // queued songs listed to a phone
constexpr int kMaxOffset = 200'000;  // past every catalog's end

QByteArray make_token() {
    // Rounded up to whole 32-bit words: 18 bytes need (18 + 3) / 4 = 5 words, or 20 bytes, of
    // which the first 18 are encoded.
    std::array<quint32, (kTokenBytes + 3) / 4> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    const QByteArray bytes(reinterpret_cast<const char*>(words.data()), kTokenBytes);
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// Headers of every answer: nothing cached, the token never sent on as a referrer, types as declared.
HttpResponse with_headers(HttpResponse response) {
    response.with("Cache-Control", "no-store")
        .with("Referrer-Policy", "no-referrer")
        .with("X-Content-Type-Options", "nosniff")
        .with("Content-Security-Policy",
              "default-src 'self'; img-src 'self' data:; frame-ancestors 'none'; base-uri 'none'");
    return response;
}

// Adds the common headers once. with() appends and never replaces, so a caller that needs another
// header, such as Allow, adds it to the finished answer.
HttpResponse answer_of(const QByteArray& type, const QByteArray& body, int status = Status::Ok) {
    HttpResponse response;
    response.status = status;
    response.content_type = type;
    response.body = body;
    return with_headers(std::move(response));
}

HttpResponse json(const QJsonObject& body, int status = Status::Ok) {
    return answer_of("application/json; charset=utf-8", QJsonDocument(body).toJson(QJsonDocument::Compact),
                     status);
}

HttpResponse message(const QString& text, int status) {
    return json(QJsonObject{{QStringLiteral("message"), text}}, status);
}

HttpResponse text(const QString& body, int status) {
    return answer_of("text/plain; charset=utf-8", body.toUtf8(), status);
}

// `name` comes from respond()'s own literals, not from the request, so a phone cannot choose which
// file is opened. The file is read afresh for each request.
HttpResponse page_file(const QString& name, const QByteArray& mime) {
    QFile file(core::data_file(QStringLiteral("web/") + name, QStringLiteral(":/web/") + name));
    if (!file.open(QIODevice::ReadOnly)) return text(QStringLiteral("找不到"), Status::NotFound);
    return answer_of(mime, file.readAll());
}

HttpResponse method_not_allowed(const QByteArray& allowed) {
    HttpResponse response = text(QStringLiteral("不支援這種請求"), Status::MethodNotAllowed);
    response.with("Allow", allowed);
    return response;
}

// An order id as the page makes them.
bool is_order_id(const QString& id) {
    // The id becomes a key that is kept for a while, so its length is bounded. The ranges below
    // are ASCII only; QChar's own letter test would let other scripts in.
    if (id.size() < 8 || id.size() > 64) return false;
    return std::all_of(id.begin(), id.end(), [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
               c == u'-' || c == u'_';
    });
}

struct Route {
    const char16_t* path;
    const char* method;
};
// One method for each path: route_of() takes the first entry whose path matches, so a second entry
// for the same path would never be reached. A new route also needs its own branch in respond(),
// where whatever is left over is treated as an order, and admit() gives it no body unless changed.
constexpr std::array kRoutes{
    Route{u"", "GET"},           Route{u"index.html", "GET"}, Route{u"app.js", "GET"},
    Route{u"style.css", "GET"},  Route{u"api/search", "GET"}, Route{u"api/queue", "GET"},
    Route{u"api/order", "POST"}, Route{u"api/chart", "GET"},  Route{u"api/new", "GET"},
};

const QString kRefused = QStringLiteral("請用手機掃描點歌機螢幕上的 QR 碼");
const QString kBusy = QStringLiteral("點歌系統暫時無法回應, 請稍後再試");
// Also the answer to a malformed or oversized order; the status tells the cases apart (400, 404 or
// 413).
const QString kNoSuchSong = QStringLiteral("沒這種歌!");
const QString kQueueFull = QStringLiteral("已點歌曲已滿 (%1 首), 請等唱完幾首再點").arg(core::kQueueSlots);
const QString kTooFast =
    QStringLiteral("點太快了! 每支手機一分鐘最多點 %1 首, 請稍後再點").arg(kOrdersPerMinute);
const QString kOrdered = QStringLiteral("成功點入");

}  // namespace

PhoneServer::PhoneServer(core::OrderQueue& queue, QObject* parent)
    : HttpServer(parent), queue_(queue), token_(make_token()) {
    // Order times are readings of this timer, which has no meaningful elapsed time until it is
    // started.
    clock_.start();
}

bool PhoneServer::start(const QHostAddress& address, quint16 port) {
    // With `port` 0 this is the port the system picked, which page_url() must show. On failure it
    // stays 0, which keeps page_url() empty.
    port_ = listen(address, port);
    if (port_ == 0) return false;
    host_ = host_for_phones(address);
    return true;
}

QUrl PhoneServer::page_url() const {
    if (port_ == 0) return {};
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(host_);
    url.setPort(port_);
    // The closing slash lets the browser resolve the page's relative files under the token, and
    // saves the redirect in route_of().
    url.setPath(QStringLiteral("/t/") + QString::fromLatin1(token_) + QStringLiteral("/"));
    return url;
}

std::optional<QString> PhoneServer::route_of(const HttpRequest& request, HttpResponse& refusal) const {
    // The path as it came, still encoded: a token is URL-safe text, so any encoding in it is a wrong one.
    const QString path = request.url.path(QUrl::FullyEncoded);
    // "/t/abc/api/queue" gives "", "t", "abc", "api", "queue", and the parts from the fourth on
    // are joined to "api/queue". "/t/abc/" gives four parts with an empty last one, which is the
    // page itself; "/t/abc" gives only three.
    const QStringList parts = path.split(u'/');  // "", "t", token, ...
    // The count is tested first, so that parts[1] and parts[2] exist. The token is tested before
    // the route table, so a client without it gets the same 403 for known and unknown paths.
    if (parts.size() < 3 || !parts[0].isEmpty() || parts[1] != u"t" ||
        !same_secret(parts[2].toLatin1(), token_)) {
        refusal = text(kRefused, Status::Forbidden);
        return std::nullopt;
    }
    if (parts.size() == 3) {  // the token address without its closing slash: the page's files are relative
        refusal = with_headers(HttpResponse{Status::MovedPermanently, {}, {}, {}});
        // A path without a host keeps the phone on whatever address it reached the station by.
        refusal.with("Location", "/t/" + token_ + "/");
        return std::nullopt;
    }
    const QString rest = parts.mid(3).join(u'/');
    // NOLINTNEXTLINE(readability-qualified-auto): an array's iterator, a pointer only in libstdc++
    const auto route = std::find_if(kRoutes.begin(), kRoutes.end(),
                                    [&rest](const Route& r) { return rest == QStringView(r.path); });
    if (route == kRoutes.end()) {
        refusal = text(QStringLiteral("找不到"), Status::NotFound);
        return std::nullopt;
    }
    // Tested after the path, so an unknown path is 404 and a known one with the wrong method is
    // 405 with the right method in Allow. The match is exact: HEAD is refused on the GET routes.
    if (request.method != route->method) {
        refusal = method_not_allowed(route->method);
        return std::nullopt;
    }
    return rest;
}

Admission PhoneServer::admit(const HttpRequest& head) {
    HttpResponse refusal;
    const std::optional<QString> route = route_of(head, refusal);
    if (!route) return {std::move(refusal), 0};
    const qint64 limit = *route == u"api/order" ? kMaxOrderBody : 0;
    // A body of exactly kMaxOrderBody bytes is still taken, and a GET that announces a length of 0
    // passes, since 0 is not above 0. An order is refused in JSON like order()'s other answers,
    // the other routes in plain text.
    if (head.content_length > limit) {
        if (limit == 0) return {text(QStringLiteral("這種請求沒有內容"), Status::PayloadTooLarge), 0};
        return {message(kNoSuchSong, Status::PayloadTooLarge), 0};
    }
    return {std::nullopt, limit};
}

HttpResponse PhoneServer::respond(const HttpRequest& request) {
    HttpResponse refusal;
    const std::optional<QString> route = route_of(request, refusal);
    if (!route) return refusal;
    const QString& rest = *route;
    try {
        if (rest.isEmpty() || rest == u"index.html")
            return page_file(QStringLiteral("index.html"), "text/html; charset=utf-8");
        if (rest == u"app.js") return page_file(QStringLiteral("app.js"), "text/javascript; charset=utf-8");
        if (rest == u"style.css") return page_file(QStringLiteral("style.css"), "text/css; charset=utf-8");
        if (rest == u"api/search") return search(request);
        if (rest == u"api/queue") return queue();
        if (rest == u"api/chart") return json(chart_answer(QUrlQuery(request.url)));
        if (rest == u"api/new") return json(new_songs_answer());
        // route_of() lets through only paths in kRoutes, so api/order is the one left here.
        return order(request);
    } catch (const std::exception&) {
        // The engine's message may name files of the station: the phone hears only that it failed.
        return message(kBusy, Status::InternalServerError);
    }
}

HttpResponse PhoneServer::search(const HttpRequest& request) {
    const QUrlQuery query(request.url);
    // Fully decoded, because the default form leaves some sequences encoded: a typed percent sign
    // would arrive as "%25".
    const QString by = query.queryItemValue(QStringLiteral("by"), QUrl::FullyDecoded);
    // A missing or unknown `by` searches the titles.
    const SearchBy kind = by == u"singer"   ? SearchBy::Singer
                          : by == u"number" ? SearchBy::Number
                                            : SearchBy::Title;
    // toInt() gives 0 for missing or unreadable text, and the clamp bounds the rest: "-5" becomes
    // 0 and "250000" becomes 200,000.
    const int offset = std::clamp(query.queryItemValue(QStringLiteral("offset")).toInt(), 0, kMaxOffset);
    const SearchPage page =
        search_songs(kind, query.queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded), offset);
    QJsonArray songs;
    for (const FoundSong& song : page.songs) {
        songs.append(QJsonObject{{QStringLiteral("num"), song.number},
                                 {QStringLiteral("name"), song.title},
                                 {QStringLiteral("singer"), song.singer}});
    }
    return json({{QStringLiteral("songs"), songs}, {QStringLiteral("more"), page.more}});
}

HttpResponse PhoneServer::queue() {
    // The total counts the whole queue even when the list is cut: with 250 songs queued a phone
    // gets total 250 and 200 labels.
    const int total = queue_.size();
    QJsonArray songs;
    for (int i = 0; i < std::min(total, kQueueShown); ++i) songs.append(queue_.at(i).label);
    return json({{QStringLiteral("total"), total}, {QStringLiteral("songs"), songs}});
}

// The order of the checks matters. A repeated id is answered before the rate and the full queue
// are looked at, so a resent order gets its first success even if the limit was reached meanwhile.
// Only an order that was placed is counted and remembered, so a refused one costs nothing and may
// be tried again under the same id.
HttpResponse PhoneServer::order(const HttpRequest& request) {
    const QByteArray& body = request.body;
    if (body.size() > kMaxOrderBody) return message(kNoSuchSong, Status::PayloadTooLarge);
    // Broken JSON, or JSON that is not an object, gives an empty object here and so fails the test
    // of `num` below. `num` must be a JSON string; a bare number is refused.
    const QJsonObject fields = QJsonDocument::fromJson(body).object();
    const QJsonValue number = fields.value(QStringLiteral("num"));
    if (!number.isString() || number.toString().isEmpty()) return message(kNoSuchSong, Status::BadRequest);
    const QJsonValue id_value = fields.value(QStringLiteral("id"));
    const QString id = id_value.toString();
    // An order without an id is accepted but not remembered, so sending it again orders again. An
    // id that is present but not a string reads as empty text and is refused.
    if (!id_value.isUndefined() && !is_order_id(id)) return message(kNoSuchSong, Status::BadRequest);

    const qint64 now = clock_.elapsed();
    // Ids are appended with the reading of a clock that never runs backwards, so the front is the
    // oldest and the loop can stop at the first one worth keeping.
    while (!ordered_ids_.empty() && (static_cast<int>(ordered_ids_.size()) > kRememberedOrders ||
                                     now - ordered_.value(ordered_ids_.front()).at_ms >= kOrderIdMs)) {
        ordered_.remove(ordered_ids_.front());
        ordered_ids_.pop_front();
    }
    // An order sent again (its answer was lost on the way): the first answer, and nothing ordered.
    if (const auto found = ordered_.constFind(id); !id.isEmpty() && found != ordered_.cend())
        return found->answer;

    // Phones that reach the station through one shared address share one allowance.
    const QString client = request.peer.toString();
    if (!may_order(client)) return message(kTooFast, Status::TooManyRequests);
    // Tested before queue_song(), because a negative slot is reported below as an unknown song; a
    // full queue gets its own message and status.
    if (queue_.full()) return message(kQueueFull, Status::Conflict);
    const int slot = core::queue_song(queue_, number.toString());
    if (slot < 0) return message(kNoSuchSong, Status::NotFound);
    // may_order() only looks; the order is counted here, once the song is in the queue.
    recent_orders_[client].push_back(now);
    HttpResponse answer =
        json({{QStringLiteral("message"), kOrdered}, {QStringLiteral("label"), queue_.at(slot).label}},
             Status::Created);
    if (!id.isEmpty()) {
        // The map and the deque must hold the same ids. This id cannot be in either, since a known
        // one has returned above, so the deque gets no duplicates.
        ordered_.insert(id, Ordered{now, answer});
        ordered_ids_.push_back(id);
    }
    return answer;
}

// A sliding window, not a fixed minute: after ten orders the next is allowed once the oldest of
// them is a minute old.
bool PhoneServer::may_order(const QString& client) {
    const qint64 now = clock_.elapsed();
    // The minute is one of station time while clock_ counts real time, so it is converted before
    // the two are compared.
    const qint64 minute = platform::Clock::real_ms(60'000);
    // Every client's times are pruned, not just this one's; otherwise addresses that never order
    // again would stay in the map. erase() already hands out the next entry, so the iterator is
    // advanced only when nothing was erased.
    for (auto it = recent_orders_.begin(); it != recent_orders_.end();) {
        std::deque<qint64>& times = it.value();
        while (!times.empty() && now - times.front() >= minute) times.pop_front();
        it = times.empty() ? recent_orders_.erase(it) : std::next(it);
    }
    // A lookup that inserts nothing: a client whose order then fails leaves no empty entry behind.
    const auto found = recent_orders_.constFind(client);
    return found == recent_orders_.cend() || static_cast<int>(found->size()) < kOrdersPerMinute;
}

QString host_for_phones(const QHostAddress& listening) {
    // NOLINTNEXTLINE(misc-redundant-expression): three different special addresses, not one
    if (listening != QHostAddress::Any && listening != QHostAddress::AnyIPv4 &&
        listening != QHostAddress::AnyIPv6)
        return listening.toString();
    for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
        const auto flags = interface.flags();
        // Loopback and interfaces without a working link are passed over, as a phone could not
        // reach the station there.
        if (!flags.testFlag(QNetworkInterface::IsUp) || !flags.testFlag(QNetworkInterface::IsRunning) ||
            flags.testFlag(QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry& entry : interface.addressEntries()) {
            // The first match in the system's own order wins; on a machine with several networks,
            // WebAddress can name another.
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol) return entry.ip().toString();
        }
    }
    return QStringLiteral("127.0.0.1");
}

std::unique_ptr<PhoneServer> start_phone_page(core::OrderQueue& queue, const core::WebSettings& settings) {
    if (settings.port <= 0) return nullptr;
    // Stays the address of every interface when no WebAddress is set.
    QHostAddress address(QHostAddress::Any);
    // setAddress() reads literal addresses only and looks no names up, so a host name ends here
    // with a line on standard error.
    if (!settings.address.isEmpty() && !address.setAddress(settings.address)) {
        QTextStream(stderr) << "phone page: WebAddress " << settings.address << " is not an IP address\n";
        return nullptr;
    }
    // Made without a QObject parent, so the returned pointer is the only owner.
    auto server = std::make_unique<PhoneServer>(queue);
    if (!server->start(address, static_cast<quint16>(settings.port))) {
        QTextStream(stderr) << "phone page: cannot listen on " << address.toString() << " port "
                            << settings.port << '\n';
        return nullptr;
    }
    return server;
}

}  // namespace web
