#include "playback/media_player.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <QCoreApplication>
#include <QJsonArray>
#include <QPixmapCache>
#include <algorithm>
#include <optional>

#include "playback/mpv/mpv_launcher.h"
#include "playback/mpv/mpv_session.h"
#include "playback/song_file.h"

namespace playback {

namespace {

bool g_headless_default = false;
bool g_headless_sound_default = false;

// A song whose position stalls this close to its duration has played to its end.
constexpr double kEndSlackSeconds = 0.5;
// Seeks in place tried on a stalled song before it counts as unplayable.
constexpr int kStallSeeks = 2;

bool new_player_headless() {
    return g_headless_default || !platform_shows_video();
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

}  // namespace

void MediaPlayer::set_headless_default(bool headless) {
    g_headless_default = headless;
}

void MediaPlayer::set_headless_sound_default(bool heard) {
    g_headless_sound_default = heard;
}

MediaPlayer::MediaPlayer(QWidget* parent) : MediaPlayer(new_player_headless(), parent) {}

MediaPlayer::MediaPlayer(bool headless, QWidget* parent)
    : VideoSurface(!headless, parent),
      launcher_(MpvLauncher::of_application()),
      headless_(headless),
      heard_(!headless || g_headless_sound_default) {
    // Real time, not the station's clock: the media plays in real time in tests too.
    stall_check_.setInterval(500);
    connect(&stall_check_, &QTimer::timeout, this, &MediaPlayer::check_stall);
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
    MpvLauncher::Settings settings;
    settings.heard = heard_;
    if (!headless_) settings.window = window_id();
    settings.volume = volume_;
    settings.loop = loop_;
    engine_ = launcher_.start(settings, this);
    if (!engine_) return false;
    connect(engine_, &MpvSession::load_refused, this, &MediaPlayer::media_refused);
    connect(engine_, &MpvSession::file_loaded, this, &MediaPlayer::media_loaded);
    connect(engine_, &MpvSession::playing, this, &MediaPlayer::media_playing);
    connect(engine_, &MpvSession::ended, this, &MediaPlayer::media_ended);
    connect(engine_, &MpvSession::script_message, this, &MediaPlayer::script_said);
    connect(engine_, &MpvSession::gone, this, &MediaPlayer::engine_gone);
    drops_.watch(*engine_);
    return true;
}

void MediaPlayer::drop_engine() {
    delete engine_;  // tells its mpv to quit; killed later if it does not
    engine_ = nullptr;
}

void MediaPlayer::engine_gone() {
    MpvSession* gone = engine_;
    engine_ = nullptr;
    if (!gone) return;
    const bool had_media = gone->has_media();
    const bool reached = gone->media_reached();
    gone->deleteLater();
    // The current media failed with it; a new mpv starts with the next media.
    if (!had_media) return;
    release_media();
    if (reached) drops_.media_finished();
    report_failure(Failure::kUnplayable,
                   reached ? QStringLiteral("mpv went while playing it (it crashed, was killed or hung)")
                           : QStringLiteral("mpv went while opening it (it crashed, was killed or hung)"));
}

qint64 MediaPlayer::engine_pid() const {
    return engine_ ? engine_->pid() : 0;
}

MpvProcess* MediaPlayer::engine_for_tests() const {
    return engine_ ? engine_->process() : nullptr;
}

void MediaPlayer::send(const QJsonArray& command) {
    if (engine_) engine_->command(command);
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
            if (engine_) engine_->set_paused(false);
            set_state(engine_ && engine_->started() ? kPlaying : kTransitioning);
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
    if (engine_) engine_->set_paused(true);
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
    return engine_ ? engine_->position() : 0;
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
    return engine_ ? engine_->audio_track_count() : 0;
}

int MediaPlayer::currentAudioLanguageIndex() const {
    return engine_ ? engine_->audio_track() : 0;
}

bool MediaPlayer::setCurrentAudioLanguageIndex(int index) {
    if (index < 1 || index > audioLanguageCount()) return false;
    wanted_track_ = index;
    // The player repeats its choice every 100 ms; selecting the track that plays would only cost time.
    if (index != engine_->audio_track()) engine_->select_audio_track(index);
    return true;
}

void MediaPlayer::setStereoChannel(StereoChannel channel) {
    stereo_channel_ = channel;
    apply_audio_filters();
}

bool MediaPlayer::singleStereoTrack() const {
    return engine_ && engine_->single_stereo_track();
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

void MediaPlayer::media_refused(const QString& error) {
    release_media();
    report_failure(Failure::kUnplayable, QStringLiteral("mpv would not load it: ") + error);
}

void MediaPlayer::script_said(const QStringList& arguments) {
    // The guard script opened the current media with the filters it was told for its kind.
    if (arguments.size() < 3 || arguments[0] != QLatin1String("karaoke-opened") || !engine_ ||
        !engine_->media_open()) {
        return;
    }
    filters_.opened_with(opened_choice_, arguments[2] == QLatin1String("stereo"), audio_choice());
}

void MediaPlayer::media_loaded() {
    // The guard did not say how the media opened: the filters are set again from nothing.
    if (!filters_.known()) filters_.opened_unknown(audio_choice());
    // A choice changed while the media opened is heard now.
    apply_audio_filters();
}

void MediaPlayer::media_playing() {
    if (state_ == kTransitioning) set_state(kPlaying);
}

void MediaPlayer::media_ended(bool played_to_end, const QString& why) {
    drops_.media_finished();
    // Anything but its end ends the media with Error: an error, a media that turned out to be a list of
    // other files, or the guard refusing the file. The player never has mpv stop a current media: it
    // lets it go first.
    if (played_to_end) {
        report_end();
    } else {
        report_failure(Failure::kUnplayable, QStringLiteral("mpv: ") + why);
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
    send({QStringLiteral("script-message-to"), QString::fromLatin1(kGuardScriptName),
          QStringLiteral("expect"), local, QString::number(wanted_track_),
          QString::fromUtf8(opening_audio_filters(opened_choice_, true)),
          QString::fromUtf8(opening_audio_filters(opened_choice_, false))});
    engine_->set_paused(false);
    drops_.media_started();
    engine_->load(local);
}

void MediaPlayer::release_media() {
    ++generation_;
    failure_ = Failure::kNone;
    failure_text_.clear();
    filters_.forget();
    if (engine_) engine_->let_go();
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
    const double duration = engine_->duration();
    const bool at_end = duration > 0 && position >= duration - kEndSlackSeconds;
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
