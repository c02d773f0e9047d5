#include "support/browser.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <array>

#include "support/media_fixture.h"

namespace testsupport {

Browser::Browser(const QSize& window) : window_(window) {
    // The DevTools protocol on a pipe (--remote-debugging-pipe): commands go to the browser's descriptor
    // 3, answers come from its descriptor 4, each a JSON text ending in a NUL byte.
    std::array<int, 2> to_browser{}, from_browser{};
    if (pipe2(to_browser.data(), O_CLOEXEC) != 0 || pipe2(from_browser.data(), O_CLOEXEC) != 0) return;
    // The browser's ends, above the numbers they take in the browser so that putting one in place cannot
    // close the other.
    const int browser_in = fcntl(to_browser[0], F_DUPFD_CLOEXEC, 10);
    const int browser_out = fcntl(from_browser[1], F_DUPFD_CLOEXEC, 10);
    ::close(to_browser[0]);
    ::close(from_browser[1]);
    commands_ = to_browser[1];
    answers_ = from_browser[0];
    fcntl(answers_, F_SETFL, fcntl(answers_, F_GETFL) | O_NONBLOCK);

    QStringList args = {QStringLiteral("--headless=new"),
                        QStringLiteral("--disable-gpu"),
                        QStringLiteral("--no-first-run"),
                        QStringLiteral("--disable-background-networking"),
                        QStringLiteral("--disable-component-update"),
                        QStringLiteral("--disable-sync"),
                        QStringLiteral("--disable-dev-shm-usage"),
                        QStringLiteral("--remote-debugging-pipe"),
                        QStringLiteral("--user-data-dir=") + profile_.path(),
                        QStringLiteral("--window-size=%1,%2").arg(window.width()).arg(window.height()),
                        QStringLiteral("about:blank")};
    if (geteuid() == 0) args << QStringLiteral("--no-sandbox");  // Chromium's sandbox refuses root
    process_.setChildProcessModifier([browser_in, browser_out] {
        dup2(browser_in, 3);
        dup2(browser_out, 4);
    });
    process_.setProcessChannelMode(QProcess::ForwardedOutputChannel);  // its D-Bus noise is harmless
    process_.setStandardErrorFile(QProcess::nullDevice());
    process_.start(QStringLiteral("/usr/bin/chromium"), args);
    ::close(browser_in);
    ::close(browser_out);
    if (!process_.waitForStarted(10000)) return;

    QElapsedTimer waited;
    waited.start();
    while (session_.isEmpty() && waited.elapsed() < 20000) {
        const QJsonArray targets = call(QStringLiteral("Target.getTargets"), {}, false)
                                       .value(QStringLiteral("targetInfos"))
                                       .toArray();
        for (const auto& target : targets) {
            if (target[QStringLiteral("type")].toString() != u"page") continue;
            session_ = call(QStringLiteral("Target.attachToTarget"),
                            {{QStringLiteral("targetId"), target[QStringLiteral("targetId")]},
                             {QStringLiteral("flatten"), true}},
                            false)
                           .value(QStringLiteral("sessionId"))
                           .toString();
            break;
        }
        if (session_.isEmpty()) wait_until([] { return false; }, 100);
    }
}

Browser::~Browser() {
    if (process_.state() != QProcess::NotRunning) {
        if (commands_ >= 0) call(QStringLiteral("Browser.close"), {}, false);
        if (!process_.waitForFinished(5000)) process_.kill();
        process_.waitForFinished(5000);
    }
    if (commands_ >= 0) ::close(commands_);
    if (answers_ >= 0) ::close(answers_);
}

QJsonObject Browser::call(const QString& method, const QJsonObject& params, bool to_page) {
    const int id = ++last_id_;
    QJsonObject message{
        {QStringLiteral("id"), id}, {QStringLiteral("method"), method}, {QStringLiteral("params"), params}};
    if (to_page) message[QStringLiteral("sessionId")] = session_;
    QByteArray bytes = QJsonDocument(message).toJson(QJsonDocument::Compact);
    bytes.append('\0');
    for (qsizetype sent = 0; sent < bytes.size();) {
        const ssize_t n =
            ::write(commands_, bytes.constData() + sent, static_cast<size_t>(bytes.size() - sent));
        if (n <= 0) {
            ADD_FAILURE() << "cannot write to the browser";
            return {};
        }
        sent += n;
    }
    QJsonObject answer;
    const bool answered = wait_until(
        [&] {
            read_available();
            for (qsizetype end; (end = buffer_.indexOf('\0')) >= 0;) {
                const QJsonObject got = QJsonDocument::fromJson(buffer_.left(end)).object();
                buffer_.remove(0, end + 1);
                if (got.value(QStringLiteral("id")).toInt() == id) {
                    answer = got;
                    return true;
                }
            }
            return false;
        },
        20000);
    EXPECT_TRUE(answered) << "no answer to " << method.toStdString();
    EXPECT_FALSE(answer.contains(QStringLiteral("error")))
        << method.toStdString() << ": " << QJsonDocument(answer).toJson().constData();
    return answer.value(QStringLiteral("result")).toObject();
}

void Browser::open_as_phone(const QUrl& url) {
    call(QStringLiteral("Emulation.setDeviceMetricsOverride"), {{QStringLiteral("width"), window_.width()},
                                                                {QStringLiteral("height"), window_.height()},
                                                                {QStringLiteral("deviceScaleFactor"), 1},
                                                                {QStringLiteral("mobile"), true}});
    call(QStringLiteral("Page.navigate"), {{QStringLiteral("url"), url.toString()}});
}

QJsonValue Browser::eval(const QString& expression) {
    return call(QStringLiteral("Runtime.evaluate"), {{QStringLiteral("expression"), expression},
                                                     {QStringLiteral("returnByValue"), true},
                                                     {QStringLiteral("awaitPromise"), true}})
        .value(QStringLiteral("result"))
        .toObject()
        .value(QStringLiteral("value"));
}

bool Browser::wait_for(const QString& expression, int timeout_ms) {
    return wait_until([&] { return eval(expression).toBool(); }, timeout_ms);
}

void Browser::tap(const QString& element) {
    const QJsonObject box =
        eval(QStringLiteral("(() => { const e = (%1); e.scrollIntoView({block: 'center'});"
                            " const r = e.getBoundingClientRect();"
                            " return {x: r.x + r.width / 2, y: r.y + r.height / 2}; })()")
                 .arg(element))
            .toObject();
    for (const char* type : {"mousePressed", "mouseReleased"}) {
        call(QStringLiteral("Input.dispatchMouseEvent"), {{QStringLiteral("type"), QString::fromLatin1(type)},
                                                          {QStringLiteral("x"), box[QStringLiteral("x")]},
                                                          {QStringLiteral("y"), box[QStringLiteral("y")]},
                                                          {QStringLiteral("button"), QStringLiteral("left")},
                                                          {QStringLiteral("clickCount"), 1}});
    }
}

QImage Browser::screenshot() {
    const QByteArray png = QByteArray::fromBase64(
        call(QStringLiteral("Page.captureScreenshot"), {{QStringLiteral("format"), QStringLiteral("png")}})
            .value(QStringLiteral("data"))
            .toString()
            .toLatin1());
    return QImage::fromData(png, "PNG").convertToFormat(QImage::Format_RGB32);
}

void Browser::read_available() {
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(answers_, chunk, sizeof chunk);
        if (n <= 0) return;
        buffer_.append(chunk, n);
    }
}

}  // namespace testsupport
