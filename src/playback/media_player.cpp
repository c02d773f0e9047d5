#include "playback/media_player.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonValue>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPixmapCache>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <iterator>

#include "platform/keys.h"
#include "platform/paths.h"
#include "playback/mpv_process.h"
#include "playback/song_file.h"

namespace playback {

namespace {

bool g_headless_default = false;
bool g_headless_sound_default = false;

// A song whose position stalls this close to its duration has played to its end.
constexpr double kEndSlackSeconds = 0.5;
// Seeks in place tried on a stalled song before it counts as unplayable.
constexpr int kStallSeeks = 2;

// The station's script in each mpv (its name, from the file name, is what script-message-to names).
// Before each load the player tells it the one file it may open, the audio track chosen and the audio
// filters for a media of one stereo track and for any other; it refuses every other file (a playlist's
// entries, an archive's members) and opens the media on that track and those filters before its first
// sound, then says which kind of media it was.
constexpr char kGuardName[] = "karaoke_guard";
constexpr char kGuardScript[] = R"lua(
local expected = nil
local track = 0
local stereo_filters = ""
local other_filters = ""
mp.register_script_message("expect", function(path, chosen, stereo, other)
    expected = path
    track = tonumber(chosen) or 0
    stereo_filters = stereo or ""
    other_filters = other or ""
end)
mp.add_hook("on_load", 10, function()
    if expected == nil or mp.get_property("stream-open-filename") ~= expected then
        mp.msg.warn("refused a file the station did not ask for")
        mp.commandv("stop")
    end
end)
mp.add_hook("on_preloaded", 10, function()
    local audio, channels = 0, 0
    for _, t in ipairs(mp.get_property_native("track-list") or {}) do
        if t.type == "audio" then
            audio = audio + 1
            channels = t["demux-channel-count"] or 0
        end
    end
    if track >= 1 and track <= audio then mp.set_property_number("aid", track) end
    local single_stereo = audio == 1 and channels == 2
    mp.set_property("af", single_stereo and stereo_filters or other_filters)
    mp.commandv("script-message", "karaoke-opened", expected or "", single_stereo and "stereo" or "other")
end)
)lua";

// The guard script's file, written once per process into a private folder that lives as long.
QString guard_script_path() {
    static QTemporaryDir folder(QDir::temp().filePath(QStringLiteral("karaoke-mpv-XXXXXX")));
    static const QString path = [] {
        if (!folder.isValid()) return QString();
        const QString file_path = folder.filePath(QString::fromLatin1(kGuardName) + QStringLiteral(".lua"));
        QFile file(file_path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(kGuardScript) != qint64(sizeof kGuardScript - 1)) {
            return QString();
        }
        return file_path;
    }();
    return path;
}

// Whether the machine has a graphics processor mpv can draw and decode with: a render node under
// /dev/dri, and Mesa not told to draw in software.
bool machine_has_gpu() {
    const QByteArray forced = qgetenv("LIBGL_ALWAYS_SOFTWARE");
    if (!forced.isEmpty() && forced != "0" && forced != "false") return false;
    return !QDir(QStringLiteral("/dev/dri")).entryList({QStringLiteral("renderD*")}, QDir::System).isEmpty();
}

// The options of the video output: the machine's best, or the one KARAOKE_VIDEO names.
QStringList video_options() {
    QString wanted = qEnvironmentVariable("KARAOKE_VIDEO").trimmed().toLower();
    if (wanted == QLatin1String("opengl")) wanted = QStringLiteral("gpu");
    if (wanted == QLatin1String("software")) wanted = QStringLiteral("x11");
    static const QRegularExpression name(QStringLiteral("^[a-z0-9_-]+$"));
    if (wanted.isEmpty() || !name.match(wanted).hasMatch()) {
        wanted = machine_has_gpu() ? QStringLiteral("gpu") : QStringLiteral("x11");
    }
    if (wanted == QLatin1String("gpu"))
        return {QStringLiteral("--vo=gpu"), QStringLiteral("--hwdec=auto-safe")};
    return {QStringLiteral("--vo=") + wanted, QStringLiteral("--hwdec=no")};
}

bool platform_shows_video() {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
    const QString name = QGuiApplication::platformName();
    return name != QLatin1String("offscreen") && name != QLatin1String("minimal");
}

MediaPlayer::Failure failure_of(SongFileProblem problem) {
    switch (problem) {
        case SongFileProblem::kMissing:
            return MediaPlayer::Failure::kMissing;
        case SongFileProblem::kUnreadable:
            return MediaPlayer::Failure::kUnreadable;
        case SongFileProblem::kNotASong:
            return MediaPlayer::Failure::kUnplayable;
        case SongFileProblem::kNone:
            break;
    }
    return MediaPlayer::Failure::kNone;
}

// Observed properties, by the id each is observed under.
const char* const kObserved[] = {
    "time-pos", "duration", "track-list", "aid", "decoder-frame-drop-count", "frame-drop-count"};

}  // namespace

void MediaPlayer::set_headless_default(bool headless) {
    g_headless_default = headless;
}

void MediaPlayer::set_headless_sound_default(bool heard) {
    g_headless_sound_default = heard;
}

MediaPlayer::MediaPlayer(QWidget* parent)
    : QWidget(parent),
      headless_(g_headless_default || !platform_shows_video()),
      heard_(!headless_ || g_headless_sound_default) {
    setFocusPolicy(Qt::StrongFocus);
    // Real time, not the station's clock: the media plays in real time in tests too.
    stall_check_.setInterval(500);
    connect(&stall_check_, &QTimer::timeout, this, &MediaPlayer::check_stall);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    setAutoFillBackground(true);
    if (!headless_) {
        // mpv draws into this widget's own window; the windows of the screen around it stay as they are.
        setAttribute(Qt::WA_NativeWindow);
        setAttribute(Qt::WA_DontCreateNativeAncestors);
    }
    stats_file_ = qEnvironmentVariable("KARAOKE_PLAYBACK_STATS");
    start_engine();
}

MediaPlayer::~MediaPlayer() {
    drop_engine();
#ifdef __GLIBC__
    // What the screen freed goes back to the system, not only to the allocator's pools; and once more
    // when the screen that held the player has gone too (its windows, the strip, the panels), since the
    // allocator returns free pages amid its pools only when asked.
    malloc_trim(0);
#endif
    // The pictures the style drew for the strip's and panels' buttons go too: the menu draws its own.
    if (QCoreApplication* app = QCoreApplication::instance()) {
        QTimer::singleShot(1000, app, [] {
            QPixmapCache::clear();
#ifdef __GLIBC__
            malloc_trim(0);
#endif
        });
    }
}

bool MediaPlayer::start_engine() {
    if (engine_) return true;
    const QString guard = guard_script_path();
    QStringList arguments = {
        QStringLiteral("--no-config"),  // the user's mpv.conf and scripts stay out of the station
        QStringLiteral("--idle=yes"),
        QStringLiteral("--terminal=no"),
        QStringLiteral("--load-scripts=no"),
        QStringLiteral("--load-stats-overlay=no"),
        QStringLiteral("--load-osd-console=no"),
        QStringLiteral("--load-auto-profiles=no"),
        QStringLiteral("--osc=no"),
        QStringLiteral("--resume-playback=no"),
        QStringLiteral("--save-position-on-quit=no"),
        // One file is one song: mpv opens no other file or address because of it (playlists, archives,
        // cue sheets, linked segments, reference movies, subtitles or sound beside it).
        QStringLiteral("--ytdl=no"),
        QStringLiteral("--load-unsafe-playlists=no"),
        QStringLiteral("--access-references=no"),
        QStringLiteral("--ordered-chapters=no"),
        QStringLiteral("--prefetch-playlist=no"),
        QStringLiteral("--sub-auto=no"),
        QStringLiteral("--audio-file-auto=no"),
        QStringLiteral("--cover-art-auto=no"),
        QStringLiteral("--demuxer-lavf-o=protocol_whitelist=file"),
        QStringLiteral("--keep-open=no"),
        // Keys and the mouse stay with the station: mpv's window takes neither.
        QStringLiteral("--input-default-bindings=no"),
        QStringLiteral("--input-vo-keyboard=no"),
        QStringLiteral("--input-cursor=no"),
        QStringLiteral("--input-terminal=no"),
        QStringLiteral("--cursor-autohide=no"),
        QStringLiteral("--osd-level=0"),
        QStringLiteral("--audio-display=no"),  // cover art of an audio file is not a video
        // libavcodec's default is a thread per core plus one, each holding its own frames: on a large
        // machine that costs about 80 MB more for a 1080p song than four threads, which decode it in
        // real time with room to spare and no more processor time.
        QStringLiteral("--vd-lavc-threads=4"),
        // PulseAudio, else ALSA, else the first other output mpv knows (the trailing comma keeps mpv's
        // own list after the two).
        heard_ ? QStringLiteral("--ao=pulse,alsa,") : QStringLiteral("--ao=null"),
        QStringLiteral("--volume=%1").arg(volume_),
        QStringLiteral("--loop-file=%1").arg(loop_ ? QStringLiteral("inf") : QStringLiteral("no")),
    };
    if (!guard.isEmpty()) arguments << QStringLiteral("--script=") + guard;
    // The sound server lists the stream under the program's name, not mpv's.
    const QString program = QCoreApplication::applicationName();
    if (!program.isEmpty()) arguments << QStringLiteral("--audio-client-name=") + program;
    if (headless_) {
        arguments << QStringLiteral("--vo=null");
    } else {
        arguments << video_options();
        arguments << QStringLiteral("--wid=%1").arg(static_cast<quint64>(winId()));
    }
    if (guard.isEmpty()) {
        // Without its guard no mpv may play: it could open what a playlist names.
        static bool said = false;
        if (!said) qWarning("no media player: the guard script for mpv cannot be written");
        said = true;
        return false;
    }
    QString why;
    engine_ = MpvProcess::start(QStringLiteral("mpv"), arguments, this, &why);
    if (!engine_) {
        static bool said = false;  // once for the station, not for every song
        if (!said) {
            qWarning("no media player: %s; songs cannot play (the mpv program is in the Debian package mpv)",
                     qUtf8Printable(why));
        }
        said = true;
        return false;
    }
    connect(engine_, &MpvProcess::message, this, &MediaPlayer::handle_message);
    connect(engine_, &MpvProcess::gone, this, &MediaPlayer::engine_gone);
    for (size_t id = 0; id < std::size(kObserved); ++id) {
        if (id >= 4 && stats_file_.isEmpty()) break;  // the drop counts only for the benchmark
        send({QStringLiteral("observe_property"), static_cast<qint64>(id + 1),
              QString::fromLatin1(kObserved[id])});
    }
    return true;
}

void MediaPlayer::drop_engine() {
    delete engine_;  // tells it to quit; killed later if it does not
    engine_ = nullptr;
}

void MediaPlayer::engine_gone() {
    MpvProcess* gone = engine_;
    engine_ = nullptr;
    if (gone) gone->deleteLater();
    // The current media failed with it; a new mpv starts with the next media.
    if (load_request_ != 0 || current_entry_ != 0) {
        const bool reached = current_entry_ != 0;
        release_media();
        if (reached) write_stats();
        report_failure(Failure::kUnplayable,
                       reached
                           ? QStringLiteral("mpv went while playing it (it crashed, was killed or hung)")
                           : QStringLiteral("mpv went while opening it (it crashed, was killed or hung)"));
    }
}

qint64 MediaPlayer::engine_pid() const {
    return engine_ ? engine_->pid() : 0;
}

void MediaPlayer::send(const QJsonArray& command) {
    if (engine_) engine_->send(command);
}

void MediaPlayer::setURL(const QString& url) {
    release_media();
    url_ = url;
    if (url_.isEmpty()) {
        set_state(kUndefined);
    } else if (auto_start_) {
        start_media();
    } else {
        set_state(kReady);
    }
}

void MediaPlayer::play() {
    switch (state_) {
        case kPaused:
            send({QStringLiteral("set_property"), QStringLiteral("pause"), false});
            set_state(started_ ? kPlaying : kTransitioning);
            break;
        case kPlaying:
        case kTransitioning:
            break;
        default:
            if (!url_.isEmpty()) start_media();
    }
}

void MediaPlayer::pause() {
    if (state_ != kPlaying && state_ != kTransitioning) return;
    send({QStringLiteral("set_property"), QStringLiteral("pause"), true});
    set_state(kPaused);
}

void MediaPlayer::stop() {
    release_media();
    if (state_ != kUndefined) set_state(kStopped);
}

void MediaPlayer::close() {
    release_media();
    url_.clear();
    set_state(kUndefined);
}

double MediaPlayer::currentPosition() const {
    return media_current() ? position_ : 0;
}

int MediaPlayer::volume() const {
    return volume_;
}

void MediaPlayer::setVolume(int volume) {
    volume_ = std::clamp(volume, 0, 100);  // mpv goes up to 130 (volume-max)
    send({QStringLiteral("set_property"), QStringLiteral("volume"), volume_});
}

void MediaPlayer::setMode(const QString& mode, bool on) {
    if (mode.compare(QLatin1String("loop"), Qt::CaseInsensitive) == 0) {
        loop_ = on;
        send({QStringLiteral("set_property"), QStringLiteral("loop-file"),
              on ? QStringLiteral("inf") : QStringLiteral("no")});
    } else if (mode.compare(QLatin1String("autoRewind"), Qt::CaseInsensitive) == 0) {
        auto_rewind_ = on;
    }
}

bool MediaPlayer::getMode(const QString& mode) const {
    if (mode.compare(QLatin1String("loop"), Qt::CaseInsensitive) == 0) return loop_;
    if (mode.compare(QLatin1String("autoRewind"), Qt::CaseInsensitive) == 0) return auto_rewind_;
    return false;
}

int MediaPlayer::audioLanguageCount() const {
    return media_current() ? static_cast<int>(track_channels_.size()) : 0;
}

int MediaPlayer::currentAudioLanguageIndex() const {
    return media_current() ? playing_track_ : 0;
}

bool MediaPlayer::setCurrentAudioLanguageIndex(int index) {
    if (index < 1 || index > audioLanguageCount()) return false;
    wanted_track_ = index;
    // The player repeats its choice every 100 ms; selecting the track that plays would only cost time.
    if (index == playing_track_) return true;
    send({QStringLiteral("set_property"), QStringLiteral("aid"), index});
    playing_track_ = index;  // as mpv will say it in its next change of "aid"
    return true;
}

void MediaPlayer::setStereoChannel(StereoChannel channel) {
    stereo_channel_ = channel;
    apply_audio_filters();
}

bool MediaPlayer::singleStereoTrack() const {
    return media_current() && track_channels_.size() == 1 && track_channels_.front() == 2;
}

void MediaPlayer::setKeyShift(int semitones) {
    key_shift_ = std::clamp(semitones, -kMaxKeyShift, kMaxKeyShift);
    apply_audio_filters();
}

void MediaPlayer::apply_audio_filters() {
    // Until the media has opened, the guard script sets the filters it opens with.
    if (!engine_ || !filters_.known()) return;
    const AudioFilterChain::Change change = filters_.follow(audio_choice(), singleStereoTrack());
    if (change.filters) {
        send({QStringLiteral("set_property"), QStringLiteral("af"), QString::fromUtf8(*change.filters)});
    }
    if (change.pitch) {
        send({QStringLiteral("af-command"), QStringLiteral("key"), QStringLiteral("set-pitch"),
              QString::fromLatin1(*change.pitch)});
    }
}

void MediaPlayer::keyPressEvent(QKeyEvent* event) {
    const int16_t key = platform::key_code_of(*event);
    if (key == 0) {
        QWidget::keyPressEvent(event);
        return;
    }
    emit KeyPress(key);
}

void MediaPlayer::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    if (!rect().contains(at)) return;
    int button = 0;
    switch (event->button()) {
        case Qt::LeftButton:
            button = 1;
            break;
        case Qt::RightButton:
            button = 2;
            break;
        case Qt::MiddleButton:
            button = 4;
            break;
        default:
            return;
    }
    const Qt::KeyboardModifiers mods = event->modifiers();
    const int shift = (mods & Qt::ShiftModifier ? 1 : 0) | (mods & Qt::ControlModifier ? 2 : 0) |
                      (mods & Qt::AltModifier ? 4 : 0);
    emit Click(button, shift, at.x(), at.y());
}

void MediaPlayer::handle_message(const QJsonObject& message) {
    const QString event = message.value(QStringLiteral("event")).toString();
    if (!event.isEmpty()) {
        handle_event(event, message);
        return;
    }
    // A reply. Only the loadfile's matters: it names the playlist entry of the current media.
    const int64_t request = message.value(QStringLiteral("request_id")).toInteger();
    if (request == 0 || request != load_request_) return;
    load_request_ = 0;
    const int64_t entry = message.value(QStringLiteral("data"))
                              .toObject()
                              .value(QStringLiteral("playlist_entry_id"))
                              .toInteger();
    const QString error = message.value(QStringLiteral("error")).toString();
    if (error != QLatin1String("success") || entry <= 0) {
        release_media();
        report_failure(Failure::kUnplayable, QStringLiteral("mpv would not load it: ") + error);
        return;
    }
    current_entry_ = entry;
}

void MediaPlayer::handle_event(const QString& event, const QJsonObject& message) {
    const int64_t entry = message.value(QStringLiteral("playlist_entry_id")).toInteger();
    if (event == QLatin1String("property-change")) {
        property_changed(message.value(QStringLiteral("name")).toString(),
                         message.value(QStringLiteral("data")));
    } else if (event == QLatin1String("start-file")) {
        loading_entry_ = entry;
        position_ = 0;
        duration_ = 0;
        track_channels_.clear();
        playing_track_ = 0;
    } else if (event == QLatin1String("client-message")) {
        // The guard script opened a media with the filters it was told for its kind.
        const QJsonArray args = message.value(QStringLiteral("args")).toArray();
        if (args.size() < 3 || args[0].toString() != QLatin1String("karaoke-opened") || !media_current())
            return;
        filters_.opened_with(opened_choice_, args[2].toString() == QLatin1String("stereo"), audio_choice());
    } else if (event == QLatin1String("file-loaded")) {
        if (!media_current()) return;
        // The guard did not say how the media opened: the filters are set again from nothing.
        if (!filters_.known()) filters_.opened_unknown(audio_choice());
        // A choice changed while the media opened is heard now.
        apply_audio_filters();
    } else if (event == QLatin1String("playback-restart")) {
        // Entries are opened one at a time, so a restart seen while opening is the current media's
        // first picture or sound.
        if (media_current() && !started_) {
            started_ = true;
            if (state_ == kTransitioning) set_state(kPlaying);
        }
    } else if (event == QLatin1String("end-file")) {
        if (entry == 0 || entry != current_entry_) return;
        const QString reason = message.value(QStringLiteral("reason")).toString();
        const QString error = message.value(QStringLiteral("file_error")).toString();
        // Without a sound device (or a picture) mpv plays the rest of the media to its end and names the
        // missing output only then, as an error: that media did play to its end.
        const bool output_missing = error.contains(QLatin1String("output initialization failed"));
        const bool ended = reason == QLatin1String("eof") ||
                           (reason == QLatin1String("error") && started_ && output_missing);
        // Anything else ends the media without its end: an error, a media that turned out to be a list
        // of other files (what it listed is never played), or the guard refusing the file. The player
        // never has mpv stop a current media: it lets it go first.
        current_entry_ = 0;
        loading_entry_ = 0;
        write_stats();
        if (reason == QLatin1String("redirect")) send({QStringLiteral("stop")});
        if (ended) {
            report_end();
        } else {
            report_failure(Failure::kUnplayable,
                           QStringLiteral("mpv: ") + (error.isEmpty() ? reason : error));
        }
    }
}

void MediaPlayer::property_changed(const QString& name, const QJsonValue& value) {
    if (name == QLatin1String("decoder-frame-drop-count")) {
        // Only for the benchmark's statistics; the counts read as unset once the media is gone, so the
        // last numbers seen are kept.
        if (value.isDouble()) decoder_drops_ = value.toInteger();
        return;
    }
    if (name == QLatin1String("frame-drop-count")) {
        if (value.isDouble()) output_drops_ = value.toInteger();
        return;
    }
    if (!media_current()) return;  // what mpv still says of a media let go
    if (name == QLatin1String("time-pos")) {
        if (value.isDouble()) position_ = value.toDouble();
    } else if (name == QLatin1String("duration")) {
        duration_ = value.isDouble() ? value.toDouble() : 0;
    } else if (name == QLatin1String("aid")) {
        playing_track_ = value.isDouble() ? value.toInt() : 0;  // "no" and "auto": no track plays
    } else if (name == QLatin1String("track-list")) {
        track_channels_.clear();
        for (const QJsonValue& track : value.toArray()) {
            const QJsonObject object = track.toObject();
            if (object.value(QStringLiteral("type")).toString() != QLatin1String("audio")) continue;
            track_channels_.push_back(object.value(QStringLiteral("demux-channel-count")).toInt());
        }
    }
}

void MediaPlayer::start_media() {
    release_media();
    set_state(kTransitioning);
    const QString local = local_path_of(url_);
    const SongFileCheck check = check_song_file(local);
    if (check.problem != SongFileProblem::kNone) {
        report_failure(failure_of(check.problem), check.why);
        return;
    }
    if (!start_engine()) {
        report_failure(Failure::kNoEngine, QStringLiteral("no mpv could be started"));
        return;
    }
    // The guard opens this file alone, on the chosen track and with the filters chosen so far.
    opened_choice_ = audio_choice();
    send({QStringLiteral("script-message-to"), QString::fromLatin1(kGuardName), QStringLiteral("expect"),
          local, QString::number(wanted_track_),
          QString::fromUtf8(opening_audio_filters(opened_choice_, true)),
          QString::fromUtf8(opening_audio_filters(opened_choice_, false))});
    send({QStringLiteral("set_property"), QStringLiteral("pause"), false});
    decoder_drops_ = 0;
    output_drops_ = 0;
    load_request_ = engine_->send({QStringLiteral("loadfile"), local, QStringLiteral("replace")});
}

void MediaPlayer::release_media() {
    ++generation_;
    failure_ = Failure::kNone;
    failure_text_.clear();
    const bool had_media = load_request_ != 0 || current_entry_ != 0;
    load_request_ = 0;
    current_entry_ = 0;
    loading_entry_ = 0;
    started_ = false;
    filters_.forget();
    // mpv closes the file at once; the end of the entry it then announces belongs to no current media.
    if (had_media) send({QStringLiteral("stop")});
}

void MediaPlayer::report_failure(Failure kind, const QString& why) {
    // Raised from a queued call, never from inside play() or setURL(): a handler that starts the next
    // song must not run nested in the call that started this one.
    const uint64_t generation = generation_;
    const QString given = given_path_of(url_);
    const QString local = local_path_of(url_);
    QString text = given == local ? given : given + QStringLiteral(" (at ") + local + QLatin1Char(')');
    text += QStringLiteral(": ") + why;
    QMetaObject::invokeMethod(
        this,
        [this, generation, kind, text] {
            if (generation != generation_) return;
            set_state(kStopped);
            if (generation != generation_) return;
            failure_ = kind;
            failure_text_ = text;
            emit Error();
        },
        Qt::QueuedConnection);
}

void MediaPlayer::report_end() {
    const uint64_t generation = generation_;
    set_state(kStopped);
    if (generation == generation_) emit EndOfStream(0);
}

void MediaPlayer::set_state(int state) {
    if (state == state_) return;
    state_ = state;
    if (state == kPlaying || state == kPaused || state == kTransitioning) {
        if (!stall_check_.isActive()) stall_check_.start();
    } else {
        stall_check_.stop();
    }
    if (state == kPlaying || state == kTransitioning) {
        last_position_ = -1;
        still_checks_ = 0;
        moving_checks_ = 0;
        seeks_without_progress_ = 0;
    }
    emit PlayStateChange(state);
}

void MediaPlayer::write_stats() const {
    if (stats_file_.isEmpty()) return;
    QFile file(stats_file_);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) return;
    file.write(QStringLiteral("dropped %1 %2\n").arg(decoder_drops_).arg(output_drops_).toUtf8());
}

void MediaPlayer::check_stall() {
    // mpv is asked for an answer while a media is current: one that never comes is a hung mpv.
    if (engine_) engine_->ping();
    if (!engine_ || state_ != kPlaying) return;
    const double position = currentPosition();
    if (position != last_position_) {
        last_position_ = position;
        still_checks_ = 0;
        // A seek moves a stalled song on by the sound it had buffered, once: only a song that moves
        // on at two checks in a row plays again.
        if (++moving_checks_ >= 2) seeks_without_progress_ = 0;
        return;
    }
    moving_checks_ = 0;
    if (++still_checks_ < 4) return;  // two seconds without progress
    still_checks_ = 0;
    const bool at_end = duration_ > 0 && position >= duration_ - kEndSlackSeconds;
    if (at_end || seeks_without_progress_ >= kStallSeeks) {
        // Stuck at its own end (as on a file with a long tail of junk), the song has ended; stuck
        // elsewhere after the seeks, it cannot be played on, and the next song gets a new mpv.
        release_media();
        if (at_end) {
            report_end();
        } else {
            drop_engine();
            report_failure(Failure::kUnplayable,
                           QStringLiteral("stalled, and did not play on after two seeks"));
        }
        return;
    }
    ++seeks_without_progress_;
    send({QStringLiteral("seek"), QStringLiteral("0"), QStringLiteral("relative+exact")});
}

}  // namespace playback
