#include "web/phone_server.h"

#include <QFile>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QHttpServerResponse>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkInterface>
#include <QRandomGenerator>
#include <QTextStream>
#include <QUrlQuery>
#include <algorithm>
#include <array>

#include "core/lookups.h"
#include "core/module1.h"
#include "core/settings.h"
#include "platform/clock.h"
#include "web/same_secret.h"
#include "web/song_search.h"

namespace web {

namespace {

using Status = QHttpServerResponder::StatusCode;
using Method = QHttpServerRequest::Method;

constexpr int kTokenBytes = 18;      // 144 bits: 24 URL-safe characters, no padding
constexpr int kQueueShown = 200;     // queued songs listed to a phone
constexpr int kMaxOffset = 200'000;  // past every catalog's end
constexpr qsizetype kMaxOrderBody = 4096;

QByteArray make_token() {
    std::array<quint32, (kTokenBytes + 3) / 4> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    const QByteArray bytes(reinterpret_cast<const char*>(words.data()), kTokenBytes);
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// Headers of every answer: nothing cached, the token never sent on as a referrer, types as declared.
QHttpServerResponse with_headers(QHttpServerResponse response) {
    response.setHeader("Cache-Control", "no-store");
    response.setHeader("Referrer-Policy", "no-referrer");
    response.setHeader("X-Content-Type-Options", "nosniff");
    response.setHeader("Content-Security-Policy",
                       "default-src 'self'; img-src 'self' data:; frame-ancestors 'none'; base-uri 'none'");
    return response;
}

QHttpServerResponse json(const QJsonObject& body, Status status = Status::Ok) {
    return with_headers(QHttpServerResponse("application/json; charset=utf-8",
                                            QJsonDocument(body).toJson(QJsonDocument::Compact), status));
}

QHttpServerResponse message(const QString& text, Status status) {
    return json(QJsonObject{{QStringLiteral("message"), text}}, status);
}

QHttpServerResponse text(const QString& body, Status status) {
    return with_headers(QHttpServerResponse("text/plain; charset=utf-8", body.toUtf8(), status));
}

QHttpServerResponse page_file(const QString& name, const QByteArray& mime) {
    QFile file(QStringLiteral(":/web/") + name);
    if (!file.open(QIODevice::ReadOnly)) return text(QStringLiteral("找不到"), Status::NotFound);
    return with_headers(QHttpServerResponse(mime, file.readAll()));
}

QHttpServerResponse method_not_allowed(const QByteArray& allowed) {
    QHttpServerResponse response = text(QStringLiteral("不支援這種請求"), Status::MethodNotAllowed);
    response.setHeader("Allow", allowed);
    return response;
}

const QString kRefused = QStringLiteral("請用手機掃描點歌機螢幕上的 QR 碼");
const QString kBusy = QStringLiteral("點歌系統暫時無法回應, 請稍後再試");
const QString kNoSuchSong = QStringLiteral("沒這種歌!");
const QString kQueueFull = QStringLiteral("已點歌曲已滿 (%1 首), 請等唱完幾首再點").arg(core::kQueueSlots);
const QString kTooFast =
    QStringLiteral("點太快了! 每支手機一分鐘最多點 %1 首, 請稍後再點").arg(kOrdersPerMinute);
const QString kOrdered = QStringLiteral("成功點入");

}  // namespace

PhoneServer::PhoneServer(QObject* parent) : QAbstractHttpServer(parent), token_(make_token()) {
    clock_.start();
}

bool PhoneServer::start(const QHostAddress& address, quint16 port) {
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
    url.setPath(QStringLiteral("/t/") + QString::fromLatin1(token_) + QStringLiteral("/"));
    return url;
}

bool PhoneServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
    answer(request).write(makeResponder(request, socket));
    return true;
}

// Called only for requests handleRequest() leaves; it leaves none, but a refusal is the safe answer.
void PhoneServer::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) {
    text(kRefused, Status::Forbidden).write(makeResponder(request, socket));
}

QHttpServerResponse PhoneServer::answer(const QHttpServerRequest& request) {
    // The path as it came, still encoded: a token is URL-safe text, so any encoding in it is a wrong one.
    const QString path = request.url().path(QUrl::FullyEncoded);
    const QStringList parts = path.split(u'/');  // "", "t", token, ...
    if (parts.size() < 3 || !parts[0].isEmpty() || parts[1] != u"t" ||
        !same_secret(parts[2].toLatin1(), token_))
        return text(kRefused, Status::Forbidden);

    if (parts.size() == 3) {  // the token address without its closing slash: the page's files are relative
        QHttpServerResponse response = with_headers(QHttpServerResponse(Status::MovedPermanently));
        response.setHeader("Location", "/t/" + token_ + "/");
        return response;
    }
    const QString rest = parts.mid(3).join(u'/');
    struct Route {
        const char16_t* path;
        Method method;
    };
    static constexpr std::array kRoutes{
        Route{u"", Method::Get},           Route{u"index.html", Method::Get},
        Route{u"app.js", Method::Get},     Route{u"style.css", Method::Get},
        Route{u"api/search", Method::Get}, Route{u"api/queue", Method::Get},
        Route{u"api/order", Method::Post},
    };
    const auto route = std::find_if(kRoutes.begin(), kRoutes.end(),
                                    [&rest](const Route& r) { return rest == QStringView(r.path); });
    if (route == kRoutes.end()) return text(QStringLiteral("找不到"), Status::NotFound);
    if (request.method() != route->method)
        return method_not_allowed(route->method == Method::Get ? QByteArray("GET") : QByteArray("POST"));

    try {
        if (rest.isEmpty() || rest == u"index.html")
            return page_file(QStringLiteral("index.html"), "text/html; charset=utf-8");
        if (rest == u"app.js") return page_file(QStringLiteral("app.js"), "text/javascript; charset=utf-8");
        if (rest == u"style.css") return page_file(QStringLiteral("style.css"), "text/css; charset=utf-8");
        if (rest == u"api/search") return search(request);
        if (rest == u"api/queue") return queue();
        return order(request);
    } catch (const std::exception&) {
        // The engine's message may name files of the station: the phone hears only that it failed.
        return message(kBusy, Status::InternalServerError);
    }
}

QHttpServerResponse PhoneServer::search(const QHttpServerRequest& request) {
    const QUrlQuery query = request.query();
    const QString by = query.queryItemValue(QStringLiteral("by"), QUrl::FullyDecoded);
    const SearchBy kind = by == u"singer"   ? SearchBy::Singer
                          : by == u"number" ? SearchBy::Number
                                            : SearchBy::Title;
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

QHttpServerResponse PhoneServer::queue() {
    const int total = core::queue_length();
    QJsonArray songs;
    for (int i = 0; i < std::min(total, kQueueShown); ++i) songs.append(core::m1().order_queue[i].label);
    return json({{QStringLiteral("total"), total}, {QStringLiteral("songs"), songs}});
}

QHttpServerResponse PhoneServer::order(const QHttpServerRequest& request) {
    const QByteArray body = request.body();
    if (body.size() > kMaxOrderBody) return message(kNoSuchSong, Status::PayloadTooLarge);
    const QJsonValue number = QJsonDocument::fromJson(body).object().value(QStringLiteral("num"));
    if (!number.isString() || number.toString().isEmpty()) return message(kNoSuchSong, Status::BadRequest);
    const QString client = request.remoteAddress().toString();
    if (!may_order(client)) return message(kTooFast, Status::TooManyRequests);
    if (core::queue_length() >= core::kQueueSlots) return message(kQueueFull, Status::Conflict);
    const int slot = core::queue_song(number.toString());
    if (slot < 0) return message(kNoSuchSong, Status::NotFound);
    recent_orders_[client].push_back(clock_.elapsed());
    return json({{QStringLiteral("message"), kOrdered},
                 {QStringLiteral("label"), core::m1().order_queue[slot].label}},
                Status::Created);
}

bool PhoneServer::may_order(const QString& client) {
    const qint64 now = clock_.elapsed();
    const qint64 minute = platform::Clock::real_ms(60'000);
    for (auto it = recent_orders_.begin(); it != recent_orders_.end();) {
        std::deque<qint64>& times = it.value();
        while (!times.empty() && now - times.front() >= minute) times.pop_front();
        it = times.empty() ? recent_orders_.erase(it) : std::next(it);
    }
    const auto found = recent_orders_.constFind(client);
    return found == recent_orders_.cend() || static_cast<int>(found->size()) < kOrdersPerMinute;
}

QString host_for_phones(const QHostAddress& listening) {
    if (listening != QHostAddress::Any && listening != QHostAddress::AnyIPv4 &&
        listening != QHostAddress::AnyIPv6)
        return listening.toString();
    for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
        const auto flags = interface.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp) || !flags.testFlag(QNetworkInterface::IsRunning) ||
            flags.testFlag(QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry& entry : interface.addressEntries()) {
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol) return entry.ip().toString();
        }
    }
    return QStringLiteral("127.0.0.1");
}

std::unique_ptr<PhoneServer> start_phone_page() {
    const core::WebSettings& settings = core::web_settings();
    if (settings.port <= 0) return nullptr;
    QHostAddress address(QHostAddress::Any);
    if (!settings.address.isEmpty() && !address.setAddress(settings.address)) {
        QTextStream(stderr) << "phone page: WebAddress " << settings.address << " is not an IP address\n";
        return nullptr;
    }
    auto server = std::make_unique<PhoneServer>();
    if (!server->start(address, static_cast<quint16>(settings.port))) {
        QTextStream(stderr) << "phone page: cannot listen on " << address.toString() << " port "
                            << settings.port << '\n';
        return nullptr;
    }
    return server;
}

}  // namespace web
