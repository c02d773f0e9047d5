// Headless Chromium (Debian's chromium) driven over its DevTools pipe, for tests of the phone page: the
// commands a test sends and the values of JavaScript it evaluates in the browser's one page, and a
// screenshot of the page. Waiting for an answer keeps the test's event loop running, so the station's
// server answers the browser meanwhile. Every run has a fresh profile.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QJsonObject>
#include <QJsonValue>
#include <QProcess>
#include <QSize>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>

namespace testsupport {

class Browser {
  public:
    // Starts the browser with a window of `window` pixels and attaches to its page; ready() tells
    // whether that worked within 20 seconds.
    explicit Browser(const QSize& window);
    ~Browser();
    Browser(const Browser&) = delete;
    Browser& operator=(const Browser&) = delete;

    bool ready() const { return !session_.isEmpty(); }

    // Sends one command (to the page unless `to_page` is false) and answers its result; a protocol
    // error or no answer within 20 seconds fails the test and answers an empty object.
    QJsonObject call(const QString& method, const QJsonObject& params = {}, bool to_page = true);

    // Shows `url` as a phone's browser does: the window's size as the phone's screen, at one device
    // pixel to a CSS pixel, with the phone's viewport rules. The caller waits for what it needs.
    void open_as_phone(const QUrl& url);

    // The value of a JavaScript expression in the page (promises awaited).
    QJsonValue eval(const QString& expression);

    // Waits until `expression` is true in the page.
    bool wait_for(const QString& expression, int timeout_ms = 10000);

    // A tap (a left click) in the middle of the element the JavaScript expression `element` gives,
    // scrolled into the middle of the screen first.
    void tap(const QString& element);

    // The page as it shows now (device pixels), in RGB32.
    QImage screenshot();

  private:
    // The bytes the browser has written so far, added to buffer_.
    void read_available();

    QTemporaryDir profile_;  // a fresh profile for every run
    QProcess process_;
    int commands_ = -1;  // the pipe to the browser's descriptor 3
    int answers_ = -1;   // the pipe from the browser's descriptor 4
    int last_id_ = 0;
    QByteArray buffer_;  // answers read but not yet taken, each ending in a NUL byte
    QString session_;    // the page's session, empty until attached
    QSize window_;       // the window's size, in pixels
};

}  // namespace testsupport
