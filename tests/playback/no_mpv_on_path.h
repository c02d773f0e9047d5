// For as long as it lives: no mpv program can be found (PATH names an empty folder), and what the
// station writes to its log is kept for the test instead.
#pragma once

#include <QByteArray>
#include <QStringList>
#include <QTemporaryDir>
#include <QtGlobal>

namespace testsupport {

class NoMpvOnPath {
  public:
    NoMpvOnPath() : path_(qgetenv("PATH")) {
        qputenv("PATH", nothing_.path().toLocal8Bit());
        kept_ = &messages_;
        previous_ = qInstallMessageHandler(keep);
    }
    ~NoMpvOnPath() {
        qInstallMessageHandler(previous_);
        kept_ = nullptr;
        qputenv("PATH", path_);
    }
    NoMpvOnPath(const NoMpvOnPath&) = delete;
    NoMpvOnPath& operator=(const NoMpvOnPath&) = delete;

    // What was logged so far, one entry a message.
    const QStringList& messages() const { return messages_; }

  private:
    static void keep(QtMsgType, const QMessageLogContext&, const QString& text) {
        if (kept_) kept_->append(text);
    }

    static inline QStringList* kept_ = nullptr;
    QTemporaryDir nothing_;
    QByteArray path_;
    QStringList messages_;
    QtMessageHandler previous_ = nullptr;
};

}  // namespace testsupport
