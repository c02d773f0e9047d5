// One mpv program driven over its JSON IPC: the client side of mpv's protocol, and what mpv has said of
// the media it plays. It knows no widget: where the picture goes is in the command line mpv was started
// with (MpvLauncher).
//
// The protocol, as mpv's client API has it:
// - command() sends a command whose reply does not matter; request() one whose reply does. The reply,
//   matched by its "request_id", reaches the callback with mpv's "error" ("success", or mpv's words for
//   what failed) and its "data". A callback runs once, from the handling of mpv's messages, never from
//   inside request(); none runs after the session went.
// - observe() has mpv report a property: each "property-change" is handed, by the property's name, to
//   every handler observing it, with the value as mpv sent it (undefined while the property is
//   unavailable). mpv sends a first change with the value of the moment, and coalesces later ones. A
//   property handler only takes note: it calls nothing of the session.
//
// The media: load() has mpv replace whatever it plays with one file. The media is current from mpv's
// reply naming its playlist entry until its end-file, let_go() or the next load(); what mpv says of any
// other entry (a media let go, an entry someone else queued) is not the current media's. Position,
// duration and tracks are those of the current media once mpv has announced its start (media_open()),
// else 0 and none.
//
// The session goes (gone(), queued, once) when its mpv exits, crashes, is killed or stops answering
// (MpvProcess); nothing it sends reaches mpv after that, and the owner deletes it and starts another.
// Deleting the session ends its mpv.
//
// Thread: GUI thread only. Signals are emitted from the handling of mpv's messages, each as the last
// thing the session does with that message: a handler may load, let go or delete the session.
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace playback {

class MpvProcess;

class MpvSession : public QObject {
    Q_OBJECT

  public:
    using ReplyHandler = std::function<void(const QString& error, const QJsonValue& data)>;
    using PropertyHandler = std::function<void(const QJsonValue& value)>;

    // Starts `program` with `arguments` and the IPC connection. Answers null, with `why` set, when no
    // program of that name can be found or the connection cannot be made.
    static MpvSession* start(const QString& program, const QStringList& arguments, QObject* parent,
                             QString* why);
    ~MpvSession() override;

    void command(const QJsonArray& command);
    void request(const QJsonArray& command, ReplyHandler on_reply);
    void observe(const QString& name, PropertyHandler on_change);
    void set_property(const QString& name, const QJsonValue& value);
    // Asks mpv for an answer, unless one is awaited already: an mpv that never gives it has hung.
    void ping();

    // The process id while mpv runs, else 0.
    qint64 pid() const;
    // The program run under this session, for the tests, which hand it what the station never would.
    MpvProcess* process() const { return process_; }

    // Has mpv replace what it plays with the file at `path`; load_refused() if mpv will not take it.
    void load(const QString& path);
    // mpv closes the current media's file at once; the end of its entry mpv then announces is no
    // longer the current media's. Nothing without a media.
    void let_go();
    void set_paused(bool paused);
    // Plays the 1-based audio `track` of the current media.
    void select_audio_track(int track);

    // A load is under way or its media is current.
    bool has_media() const { return loading_ || entry_ != 0; }
    // mpv took the current media into its playlist (its entry is known).
    bool media_reached() const { return entry_ != 0; }
    // ... and announced that it opens it: what mpv says from now on is of this media.
    bool media_open() const { return entry_ != 0 && announced_entry_ == entry_; }
    // The current media has begun to play (its first picture or sound), and may be paused since.
    bool started() const { return started_; }
    bool paused() const { return paused_; }
    // Seconds into the current media, and its length; 0 where not known.
    double position() const { return media_open() ? position_ : 0; }
    double duration() const { return media_open() ? duration_ : 0; }
    // The number of audio tracks of the current media.
    int audio_track_count() const { return media_open() ? static_cast<int>(audio_channels_.size()) : 0; }
    // The 1-based audio track that plays; 0 when none does.
    int audio_track() const { return media_open() ? audio_track_ : 0; }
    // The current media's sound is one track of two channels.
    bool single_stereo_track() const {
        return media_open() && audio_channels_.size() == 1 && audio_channels_.front() == 2;
    }

  signals:
    // mpv answered the current media's load with an error (`error`, mpv's words); it is no longer
    // current.
    void load_refused(const QString& error);
    // mpv has opened the current media's file (its tracks are known).
    void file_loaded();
    // The current media shows its first picture or plays its first sound.
    void playing();
    // The current media's entry ended, and the media is no longer current. `played_to_end` when it
    // played to its end; else `why` says what ended it, in mpv's words.
    void ended(bool played_to_end, const QString& why);
    // A script in mpv said something to every client ("script-message"): its arguments.
    void script_message(const QStringList& arguments);
    void gone();

  private:
    explicit MpvSession(QObject* parent);

    void handle_message(const QJsonObject& message);
    void handle_reply(const QJsonObject& message);
    void handle_end(const QJsonObject& message);
    // Observes the properties that the current media's state is kept from.
    void observe_media();

    MpvProcess* process_ = nullptr;                              // owned (a child)
    std::map<int64_t, ReplyHandler> replies_;                    // request id -> its callback
    std::map<QString, std::vector<PropertyHandler>> observers_;  // property name -> its handlers
    int64_t next_observer_id_ = 1;

    // The current media.
    uint64_t loads_ = 0;           // counts load() and let_go(), so that a stale load's reply is let be
    bool loading_ = false;         // a load awaits mpv's reply
    int64_t entry_ = 0;            // mpv's playlist entry of the current media; 0 when none or not yet known
    int64_t announced_entry_ = 0;  // the entry mpv announced last as starting to load
    bool started_ = false;
    bool paused_ = false;
    double position_ = 0;
    double duration_ = 0;
    std::vector<int> audio_channels_;  // channel count of each audio track, in order (0 where unknown)
    int audio_track_ = 0;              // mpv's "aid"
};

}  // namespace playback
