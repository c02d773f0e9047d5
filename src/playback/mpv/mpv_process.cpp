#include "playback/mpv/mpv_process.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonDocument>
#include <QList>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <cerrno>
#include <utility>

namespace playback {

namespace {

// mpv's end of the socket pair, as it is numbered in mpv (--input-ipc-client=fd://3).
constexpr int kMpvSocketFd = 3;
// How long the application's end waits for a killed mpv to be gone.
constexpr int kEndWaitMs = 2000;

qint64 now_ms() {
    return QDateTime::currentMSecsSinceEpoch();
}

// The mpv processes being ended that have not exited yet.
QList<QPointer<QProcess>>& lingering() {
    static QList<QPointer<QProcess>> processes;
    return processes;
}

// Run as the application object is destroyed, while its event dispatcher still stands: the mpvs still
// ending are killed and reaped then, rather than freed later among the application's children, after
// the dispatcher their notifiers are registered with has gone.
void end_lingering() {
    for (const QPointer<QProcess>& process : std::exchange(lingering(), {})) {
        if (!process) continue;
        process->disconnect();
        process->kill();
        process->waitForFinished(kEndWaitMs);
        delete process.data();
    }
}

// The QProcess of an mpv that is being ended: killed if it has not exited after `grace_ms` and freed
// once it has, without anyone waiting for it.
void reap(QProcess* process, int grace_ms) {
    if (process->state() == QProcess::NotRunning) {
        process->deleteLater();
        return;
    }
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        delete process;  // kills and reaps it
        return;
    }
    process->setParent(app);
    static const bool ended_with_the_application = (qAddPostRoutine(end_lingering), true);
    (void)ended_with_the_application;
    lingering().removeIf([](const QPointer<QProcess>& gone) { return gone.isNull(); });
    lingering().append(process);
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    if (grace_ms <= 0) {
        process->kill();
        return;
    }
    const QPointer<QProcess> guarded(process);
    QTimer::singleShot(grace_ms, app, [guarded] {
        if (guarded && guarded->state() != QProcess::NotRunning) guarded->kill();
    });
}

}  // namespace

MpvProcess* MpvProcess::start(const QString& program, const QStringList& arguments, QObject* parent,
                              QString* why) {
    const QString path = QStandardPaths::findExecutable(program);
    if (path.isEmpty()) {
        *why = QStringLiteral("no program \"%1\" on PATH").arg(program);
        return nullptr;
    }
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, ends) != 0) {
        *why = QStringLiteral("no socket pair: %1").arg(QString::fromLocal8Bit(strerror(errno)));
        return nullptr;
    }
    // mpv's end blocks as a socket it reads commands from should; the station's end never does.
    fcntl(ends[1], F_SETFL, fcntl(ends[1], F_GETFL) & ~O_NONBLOCK);
    auto* self = new MpvProcess(parent, ends[0]);
    self->process_ = new QProcess;
    QProcess& process = *self->process_;
    process.setProgram(path);
    process.setArguments(arguments +
                         QStringList{QStringLiteral("--input-ipc-client=fd://%1").arg(kMpvSocketFd)});
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    const int child_end = ends[1];
    process.setChildProcessModifier([child_end] {
        // In the child, between fork and exec: only async-signal-safe calls.
        if (child_end == kMpvSocketFd) {
            fcntl(kMpvSocketFd, F_SETFD, 0);
        } else {
            dup2(child_end, kMpvSocketFd);  // the copy is not closed on exec
        }
    });
    QObject::connect(&process, &QProcess::finished, self, [self] { self->fail(); });
    QObject::connect(&process, &QProcess::errorOccurred, self, [self](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart || error == QProcess::Crashed) self->fail();
    });
    process.start();
    close(child_end);
    return self;
}

MpvProcess::MpvProcess(QObject* parent, int socket) : QObject(parent), socket_(socket) {
    reader_ = std::make_unique<QSocketNotifier>(socket_, QSocketNotifier::Read);
    connect(reader_.get(), &QSocketNotifier::activated, this, &MpvProcess::read_ready);
    writer_ = std::make_unique<QSocketNotifier>(socket_, QSocketNotifier::Write);
    writer_->setEnabled(false);
    connect(writer_.get(), &QSocketNotifier::activated, this, &MpvProcess::write_pending);
    answer_check_.setInterval(500);
    connect(&answer_check_, &QTimer::timeout, this, &MpvProcess::check_answers);
}

MpvProcess::~MpvProcess() {
    reader_.reset();
    writer_.reset();
    if (socket_ >= 0) {
        if (!gone_) {
            const QByteArray quit = "{\"command\":[\"quit\"]}\n";
            [[maybe_unused]] const ssize_t sent = ::send(
                socket_, quit.constData(), static_cast<size_t>(quit.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
        }
        close(socket_);  // mpv quits when its IPC connection closes, too
    }
    if (process_) reap(process_, gone_ ? 0 : kQuitGraceMs);
}

qint64 MpvProcess::pid() const {
    return process_ && !gone_ ? process_->processId() : 0;
}

int64_t MpvProcess::send(const QJsonArray& command) {
    const int64_t id = next_request_++;
    if (gone_) return id;
    const QJsonObject request{{QStringLiteral("command"), command},
                              {QStringLiteral("request_id"), static_cast<qint64>(id)}};
    out_ += QJsonDocument(request).toJson(QJsonDocument::Compact);
    out_ += '\n';
    awaited_.emplace(id, now_ms());
    if (!answer_check_.isActive()) answer_check_.start();
    write_pending();
    return id;
}

void MpvProcess::ping() {
    if (awaited_.empty()) send(QJsonArray{QStringLiteral("get_property"), QStringLiteral("pid")});
}

void MpvProcess::write_pending() {
    while (!gone_ && !out_.isEmpty()) {
        const ssize_t sent =
            ::send(socket_, out_.constData(), static_cast<size_t>(out_.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0) {
            out_.remove(0, sent);
            continue;
        }
        if (sent < 0 && errno == EINTR) continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // mpv reads no more for now: the rest goes when it does, unless it never does.
            if (out_.size() > kMaxPendingBytes) {
                fail();
                return;
            }
            writer_->setEnabled(true);
            return;
        }
        fail();  // the connection is broken
        return;
    }
    if (writer_) writer_->setEnabled(false);
}

void MpvProcess::read_ready() {
    char buffer[16384];
    for (;;) {
        const ssize_t got = ::recv(socket_, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got > 0) {
            in_.append(buffer, got);
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        fail();  // end of the connection: mpv quit or died
        break;
    }
    const QPointer<MpvProcess> alive(this);  // a handler may delete this object
    qsizetype start = 0;
    for (qsizetype end = in_.indexOf('\n'); end >= 0; end = in_.indexOf('\n', start)) {
        const QByteArray line = in_.mid(start, end - start);
        start = end + 1;
        const QJsonDocument document = QJsonDocument::fromJson(line);
        if (!document.isObject()) continue;
        const QJsonObject object = document.object();
        answered_ = true;
        const auto id = object.find(QStringLiteral("request_id"));
        if (id != object.end()) {
            awaited_.erase(static_cast<int64_t>(id->toInteger()));
            if (awaited_.empty()) answer_check_.stop();
        }
        emit message(object);
        if (!alive) return;
    }
    in_.remove(0, start);
}

void MpvProcess::check_answers() {
    if (awaited_.empty()) {
        answer_check_.stop();
        return;
    }
    // A program just started may first have to be read from disk: it has twice as long for its first answer.
    const qint64 limit = answered_ ? kAnswerTimeoutMs : 2 * kAnswerTimeoutMs;
    if (now_ms() - awaited_.begin()->second >= limit) fail();
}

void MpvProcess::fail() {
    if (gone_) return;
    gone_ = true;
    answer_check_.stop();
    if (reader_) reader_->setEnabled(false);
    if (writer_) writer_->setEnabled(false);
    if (process_ && process_->state() != QProcess::NotRunning) process_->kill();
    QMetaObject::invokeMethod(this, &MpvProcess::gone, Qt::QueuedConnection);
}

}  // namespace playback
