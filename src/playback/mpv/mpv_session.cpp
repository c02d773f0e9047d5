#include "playback/mpv/mpv_session.h"

#include <utility>

#include "playback/mpv/mpv_process.h"

namespace playback {

MpvSession* MpvSession::start(const QString& program, const QStringList& arguments, QObject* parent,
                              QString* why) {
    auto* session = new MpvSession(parent);
    session->process_ = MpvProcess::start(program, arguments, session, why);
    if (!session->process_) {
        delete session;
        return nullptr;
    }
    connect(session->process_, &MpvProcess::message, session, &MpvSession::handle_message);
    connect(session->process_, &MpvProcess::gone, session, &MpvSession::gone);
    session->observe_media();
    return session;
}

MpvSession::MpvSession(QObject* parent) : QObject(parent) {}

MpvSession::~MpvSession() = default;  // the process, a child, ends its mpv as it goes

void MpvSession::command(const QJsonArray& command) {
    process_->send(command);
}

void MpvSession::request(const QJsonArray& command, ReplyHandler on_reply) {
    replies_.emplace(process_->send(command), std::move(on_reply));
}

void MpvSession::observe(const QString& name, PropertyHandler on_change) {
    std::vector<PropertyHandler>& handlers = observers_[name];
    // mpv reports a property once for each time it is observed: once is enough for every handler.
    if (handlers.empty())
        command({QStringLiteral("observe_property"), static_cast<qint64>(next_observer_id_++), name});
    handlers.push_back(std::move(on_change));
}

void MpvSession::set_property(const QString& name, const QJsonValue& value) {
    command({QStringLiteral("set_property"), name, value});
}

void MpvSession::ping() {
    process_->ping();
}

qint64 MpvSession::pid() const {
    return process_->pid();
}

void MpvSession::load(const QString& path) {
    ++loads_;
    loading_ = true;
    entry_ = 0;
    announced_entry_ = 0;
    started_ = false;
    const uint64_t load = loads_;
    request({QStringLiteral("loadfile"), path, QStringLiteral("replace")},
            [this, load](const QString& error, const QJsonValue& data) {
                if (load != loads_ || !loading_) return;  // let go, or another load since
                loading_ = false;
                const int64_t entry = data.toObject().value(QStringLiteral("playlist_entry_id")).toInteger();
                if (error != QLatin1String("success") || entry <= 0) {
                    emit load_refused(error);
                    return;
                }
                entry_ = entry;
            });
}

void MpvSession::let_go() {
    const bool had_media = has_media();
    ++loads_;
    loading_ = false;
    entry_ = 0;
    announced_entry_ = 0;
    started_ = false;
    if (had_media) command({QStringLiteral("stop")});
}

void MpvSession::set_paused(bool paused) {
    set_property(QStringLiteral("pause"), paused);
    paused_ = paused;
}

void MpvSession::select_audio_track(int track) {
    set_property(QStringLiteral("aid"), track);
    audio_track_ = track;  // as mpv will say it in its next change of "aid"
}

void MpvSession::observe_media() {
    // What mpv still says of a media let go is not the current media's.
    observe(QStringLiteral("time-pos"), [this](const QJsonValue& value) {
        if (media_open() && value.isDouble()) position_ = value.toDouble();
    });
    observe(QStringLiteral("duration"), [this](const QJsonValue& value) {
        if (media_open()) duration_ = value.isDouble() ? value.toDouble() : 0;
    });
    observe(QStringLiteral("track-list"), [this](const QJsonValue& value) {
        if (!media_open()) return;
        audio_channels_.clear();
        for (const auto& track : value.toArray()) {
            const QJsonObject object = track.toObject();
            if (object.value(QStringLiteral("type")).toString() != QLatin1String("audio")) continue;
            audio_channels_.push_back(object.value(QStringLiteral("demux-channel-count")).toInt());
        }
    });
    observe(QStringLiteral("aid"), [this](const QJsonValue& value) {
        // "no" and "auto": no track plays.
        if (media_open()) audio_track_ = value.isDouble() ? value.toInt() : 0;
    });
}

void MpvSession::handle_message(const QJsonObject& message) {
    const QString event = message.value(QStringLiteral("event")).toString();
    if (event.isEmpty()) {
        handle_reply(message);
    } else if (event == QLatin1String("property-change")) {
        const auto found = observers_.find(message.value(QStringLiteral("name")).toString());
        if (found == observers_.end()) return;
        const QJsonValue value = message.value(QStringLiteral("data"));
        for (const PropertyHandler& handler : found->second) handler(value);
    } else if (event == QLatin1String("start-file")) {
        announced_entry_ = message.value(QStringLiteral("playlist_entry_id")).toInteger();
        position_ = 0;
        duration_ = 0;
        audio_channels_.clear();
        audio_track_ = 0;
    } else if (event == QLatin1String("client-message")) {
        QStringList arguments;
        for (const auto& argument : message.value(QStringLiteral("args")).toArray())
            arguments << argument.toString();
        emit script_message(arguments);
    } else if (event == QLatin1String("file-loaded")) {
        if (media_open()) emit file_loaded();
    } else if (event == QLatin1String("playback-restart")) {
        // Entries are opened one at a time, so a restart seen while one is open is that media's first
        // picture or sound, or a seek's.
        if (media_open() && !started_) {
            started_ = true;
            emit playing();
        }
    } else if (event == QLatin1String("end-file")) {
        handle_end(message);
    }
}

void MpvSession::handle_reply(const QJsonObject& message) {
    const auto found = replies_.find(message.value(QStringLiteral("request_id")).toInteger());
    if (found == replies_.end()) return;  // a command whose reply does not matter
    const ReplyHandler handler = std::move(found->second);
    replies_.erase(found);
    if (handler)
        handler(message.value(QStringLiteral("error")).toString(), message.value(QStringLiteral("data")));
}

void MpvSession::handle_end(const QJsonObject& message) {
    const int64_t entry = message.value(QStringLiteral("playlist_entry_id")).toInteger();
    if (entry == 0 || entry != entry_) return;
    const QString reason = message.value(QStringLiteral("reason")).toString();
    const QString error = message.value(QStringLiteral("file_error")).toString();
    // Without a sound device (or a picture) mpv plays the rest of the media to its end and names the
    // missing output only then, as an error: that media did play to its end.
    const bool output_missing = error.contains(QLatin1String("output initialization failed"));
    const bool played_to_end =
        reason == QLatin1String("eof") || (reason == QLatin1String("error") && started_ && output_missing);
    entry_ = 0;
    announced_entry_ = 0;
    // A media that turned out to be a list of other files is redirected to them: what it listed is
    // never played.
    if (reason == QLatin1String("redirect")) command({QStringLiteral("stop")});
    emit ended(played_to_end, error.isEmpty() ? reason : error);
}

}  // namespace playback
