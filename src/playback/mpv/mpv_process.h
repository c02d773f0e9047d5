// One mpv program run for one media player: the system's `mpv`, started idle with one end of a socket
// pair as its JSON IPC connection (fd 3 in mpv) and the options the player gives it.
//
// Commands go out as JSON lines, written without ever blocking: what the socket does not take at once
// waits in a buffer of this object and goes out when the socket is writable again. Replies and events
// come in on a socket notifier on the GUI thread, one message() per JSON object.
//
// The process is gone() when it exits or crashes, closes its end, stops answering (a request left
// unanswered for kAnswerTimeoutMs, as when it hangs or is stopped; a program just started has twice as
// long for its first answer), or lets kMaxPendingBytes of commands pile up unread; gone() comes once,
// queued (never from inside send()), and the process has been killed by then. The destructor ends the
// process: "quit" and the closed socket end a healthy mpv at once, and one that has not exited after
// kQuitGraceMs is killed; its QProcess is reaped and freed afterwards without waiting here.
//
// Thread: GUI thread only.
#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QSocketNotifier>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <cstdint>
#include <map>
#include <memory>

class QProcess;

namespace playback {

class MpvProcess : public QObject {
    Q_OBJECT

  public:
    static constexpr int kAnswerTimeoutMs = 5000;
    static constexpr int kQuitGraceMs = 2000;
    static constexpr qsizetype kMaxPendingBytes = 1 << 20;

    // Starts `program` with `arguments` plus the IPC connection. Answers null, with `why` set, when no
    // program of that name can be found or the socket pair cannot be made.
    static MpvProcess* start(const QString& program, const QStringList& arguments, QObject* parent,
                             QString* why);
    ~MpvProcess() override;

    // Writes one command and answers its request id: its reply comes back as a message carrying that
    // "request_id", and until it does the command counts for the answer timeout.
    int64_t send(const QJsonArray& command);
    // A request that only checks that mpv answers; nothing if a reply is already awaited.
    void ping();

    // The process id while it runs, 0 after it went.
    qint64 pid() const;
    bool alive() const { return !gone_; }

  signals:
    void message(const QJsonObject& message);
    void gone();

  private:
    MpvProcess(QObject* parent, int socket);

    void read_ready();
    void write_pending();
    void check_answers();
    // Kills the process, stops listening and raises gone() (queued), once.
    void fail();

    int socket_ = -1;
    QProcess* process_ = nullptr;  // owned; handed to the reaper when this object goes
    std::unique_ptr<QSocketNotifier> reader_;
    std::unique_ptr<QSocketNotifier> writer_;
    QByteArray in_;
    QByteArray out_;
    std::map<int64_t, qint64> awaited_;  // request id -> when it was sent (ms since the epoch)
    int64_t next_request_ = 1;
    QTimer answer_check_;
    bool gone_ = false;
    bool answered_ = false;  // a message came from mpv
};

}  // namespace playback
