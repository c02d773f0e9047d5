// A station folder with the phone page's server listening on the loopback address, and a small HTTP
// client that waits for each answer while the station's event loop keeps running (the server answers
// on it).
#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QString>
#include <QUrl>
#include <memory>

#include "support/media_fixture.h"
#include "support/station_fixture.h"
#include "web/phone_server.h"

namespace testsupport {

struct HttpAnswer {
    int status = 0;
    QByteArray content_type;
    QByteArray location;
    QByteArray body;
    QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
};

// `text` encoded for a query value: every byte but the unreserved ones as %XX.
inline QString query_value(const QString& text) {
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

class PhoneTest : public StationTest {
  protected:
    void SetUp() override {
        StationTest::SetUp();
        server = std::make_unique<web::PhoneServer>(order_queue);
        ASSERT_TRUE(server->start(QHostAddress::LocalHost, 0));
    }
    void TearDown() override {
        server.reset();
        StationTest::TearDown();
    }

    // `relative` resolved against the page's address (the token's folder); an absolute path ("/x")
    // leaves the token out.
    QUrl at(const QString& relative) const { return server->page_url().resolved(QUrl(relative)); }

    HttpAnswer send(const QUrl& url, const QByteArray& method = "GET", const QByteArray& body = {}) {
        QNetworkRequest request(url);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        if (!body.isEmpty()) request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        QNetworkReply* reply = network.sendCustomRequest(request, method, body);
        wait_until([reply] { return reply->isFinished(); }, 10000);
        HttpAnswer answer;
        answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        answer.content_type = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
        answer.location = reply->rawHeader("Location");
        answer.body = reply->readAll();
        reply->deleteLater();
        return answer;
    }
    HttpAnswer get(const QString& relative) { return send(at(relative)); }
    HttpAnswer order(const QString& number) {
        return send(at(QStringLiteral("api/order")), "POST",
                    QJsonDocument(QJsonObject{{QStringLiteral("num"), number}}).toJson());
    }
    HttpAnswer search(const QString& by, const QString& text, int offset = 0) {
        return get(QStringLiteral("api/search?by=%1&offset=%2&q=").arg(by).arg(offset) + query_value(text));
    }

    std::unique_ptr<web::PhoneServer> server;
    QNetworkAccessManager network;
};

}  // namespace testsupport
