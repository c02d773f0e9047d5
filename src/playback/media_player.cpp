#include "playback/media_player.h"

#include <mpv/client.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <QByteArrayList>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPixmapCache>
#include <QPointer>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <utility>

#include "platform/keys.h"
#include "platform/paths.h"
#include "playback/media_host_client.h"
#include "playback/media_host_wire.h"
#include "playback/media_player_widget.h"

namespace playback {

namespace {

bool g_headless_default = false;
bool g_headless_sound_default = false;

#ifdef __GLIBC__
// libmpv and the software OpenGL driver run dozens of threads. With glibc's default of a memory pool
// per thread, every song left tens of megabytes of freed buffers behind, spread over the pools, and a
// station that sang all night grew song by song. Set before main(), so that every thread the program
// starts shares two.
//
// A pool other than the first gives memory back only from its top, and only past the trim threshold,
// which glibc raises to twice the largest buffer freed so far (a decoded 1080p picture is 3 MB):
// after a song, megabytes of freed pictures stayed in the second pool. A fixed threshold keeps it
// at 256 kB, and with it blocks of 128 kB and more are mapped on their own and unmapped when freed.
const bool g_pools_limited = mallopt(M_ARENA_MAX, 2) != 0 && mallopt(M_TRIM_THRESHOLD, 256 << 10) != 0;
#endif

// A song whose position stalls this close to its duration has played to its end.
constexpr double kEndSlackSeconds = 0.5;
// Seeks in place tried on a stalled song before it counts as unplayable.
constexpr int kStallSeeks = 2;

// How long stop() and close() wait for libmpv to close the file. Local files close in a millisecond.
constexpr int kReleaseTimeoutMs = 3000;

bool platform_shows_video() {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
    const QString name = QGuiApplication::platformName();
    return name != QLatin1String("offscreen") && name != QLatin1String("minimal");
}

// The local path that a URL names: "file://" + path as the station writes it (not percent-encoded, so
// "%" and "#" are part of the name), or a plain path; either may be in Windows form.
QString local_path_of(const QString& url) {
    const QLatin1String scheme("file://");
    QString path = url.startsWith(scheme, Qt::CaseInsensitive) ? url.mid(scheme.size()) : url;
    return platform::local_path(path);
}

// Names under which a list of other files usually comes. libmpv would play the files the list names.
bool has_playlist_extension(const QString& path) {
    static const QStringList extensions = {"m3u", "m3u8", "pls", "cue", "txt",  "edl", "xspf", "asx",
                                           "wax", "wvx",  "wpl", "ram", "smil", "nsc", "qtl"};
    return extensions.contains(QFileInfo(path).suffix().toLower());
}

// Whether the file begins as text. Media files carry control bytes (most of them zeros) within their
// first few kilobytes; playlists, cue sheets, EDL files and ffconcat lists are text, in any encoding
// that keeps ASCII as it is (Big5 and UTF-8 among them).
bool begins_as_text(QFile& file) {
    const QByteArray head = file.read(4096);
    for (const char c : head) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r' && byte != '\f') || byte == 0x7f)
            return false;
    }
    return true;
}

// Whether `path` can be one song: an absolute path to a regular file (also through a link) that can be
// read, that is neither named nor written as a list of other files. Everything else (folders, devices,
// addresses of other protocols, relative names libmpv might take for one) never reaches libmpv.
bool is_song_file(const QString& path) {
    if (path.isEmpty() || !QDir::isAbsolutePath(path) || has_playlist_extension(path)) return false;
    std::error_code error;
    if (!std::filesystem::is_regular_file(std::filesystem::path(QFile::encodeName(path).toStdString()),
                                          error))
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    return !begins_as_text(file);
}

}  // namespace

void MediaPlayer::HandleDeleter::operator()(mpv_handle* handle) const {
    mpv_set_wakeup_callback(handle, nullptr, nullptr);
    mpv_terminate_destroy(handle);
}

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

    mpv_handle* handle = nullptr;
    // libmpv runs in a media host process of its own, which takes all its memory along when the player
    // goes; only the OpenGL surface needs it in this process, to draw in this process's GL context.
    const bool in_process = !headless_ && video_surface_kind() == VideoSurfaceKind::kOpenGl;
    if (!in_process) {
        QString why;
        if (HostedMpv* hosted = HostedMpv::start(&why)) {
            handle = hosted->handle();
        } else {
            qWarning("no media host (%s); libmpv plays in the station", qUtf8Printable(why));
        }
    }
    if (!handle) {
        library_.emplace();
        if (!mpv_library_loaded()) {
            qWarning("no media player: %s", qUtf8Printable(MpvLibraryUse::error()));
            return;
        }
        handle = mpv_create();  // null under a non-C numeric locale
        if (!handle) return;
    }
    // The sound goes to PulseAudio, else ALSA, else the first other output libmpv knows (the trailing
    // comma keeps libmpv's own list after the two).
    mpv_set_option_string(handle, "ao", heard_ ? "pulse,alsa," : "null");
    const std::pair<const char*, const char*> options[] = {
        {"vo", headless_ ? "null" : "libmpv"},  // libmpv: only ever our render context, never a window
        {"config", "no"},                       // the user's mpv.conf and scripts stay out of the station
        {"load-scripts", "no"},
        // Nor libmpv's built-in scripts, each a Lua interpreter on a thread of its own that may still be
        // winding down after the handle is destroyed, when the library is about to be unloaded.
        {"load-stats-overlay", "no"},
        {"load-osd-console", "no"},
        {"load-auto-profiles", "no"},
        {"osc", "no"},
        {"resume-playback", "no"},
        // One file is one song: libmpv opens no other file or address because of it (playlists,
        // archives, cue sheets, linked segments, reference movies, subtitles or sound beside it).
        {"ytdl", "no"},
        {"load-unsafe-playlists", "no"},
        {"access-references", "no"},
        {"ordered-chapters", "no"},
        {"prefetch-playlist", "no"},
        {"sub-auto", "no"},
        {"audio-file-auto", "no"},
        {"cover-art-auto", "no"},
        {"demuxer-lavf-o", "protocol_whitelist=file"},
        {"terminal", "no"},
        {"idle", "yes"},
        {"keep-open", "no"},
        {"input-default-bindings", "no"},
        {"input-vo-keyboard", "no"},
        {"osd-level", "0"},
        {"audio-display", "no"},      // cover art of an audio file is not a video
        {"gpu-hwdec-interop", "no"},  // decoding stays in software: no probing of GPU video libraries
        // libavcodec's default is a thread per core plus one, each holding its own frames: on a large
        // machine that costs about 80 MB more for a 1080p song than four threads, which decode it in
        // real time with room to spare and no more processor time.
        {"vd-lavc-threads", "4"},
    };
    for (const auto& [name, value] : options) mpv_set_option_string(handle, name, value);
    // The sound server lists the stream under the program's name, not libmpv's.
    const QByteArray program = QCoreApplication::applicationName().toUtf8();
    if (!program.isEmpty()) mpv_set_option_string(handle, "audio-client-name", program.constData());
    if (mpv_initialize(handle) < 0) {
        mpv_terminate_destroy(handle);
        return;
    }
    mpv_.reset(handle);
    // Every file libmpv is about to open is checked first: only the current media may open.
    mpv_hook_add(handle, 0, "on_load", 0);
    mpv_hook_add(handle, 0, "on_preloaded", 0);
    stats_file_ = qEnvironmentVariable("KARAOKE_PLAYBACK_STATS");
    if (!stats_file_.isEmpty()) {
        mpv_observe_property(handle, 0, "decoder-frame-drop-count", MPV_FORMAT_INT64);
        mpv_observe_property(handle, 0, "frame-drop-count", MPV_FORMAT_INT64);
    }
    mpv_set_wakeup_callback(handle, &MediaPlayer::on_wakeup, this);
}

MediaPlayer::~MediaPlayer() {
    // The render context must be gone before the handle is destroyed.
    delete video_;
    video_ = nullptr;
    mpv_.reset();
#ifdef __GLIBC__
    // What libmpv and the video freed goes back to the system, not only to the allocator's pools; and
    // once more when the screen that held the player has gone too (its windows, the strip, the panels),
    // since the allocator returns free pages amid its pools only when asked.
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
        case kPaused: {
            int no = 0;
            if (mpv_) mpv_set_property(mpv_.get(), "pause", MPV_FORMAT_FLAG, &no);
            set_state(started_ ? kPlaying : kTransitioning);
            break;
        }
        case kPlaying:
        case kTransitioning:
            break;
        default:
            if (!url_.isEmpty()) start_media();
    }
}

void MediaPlayer::pause() {
    if (state_ != kPlaying && state_ != kTransitioning) return;
    int yes = 1;
    if (mpv_) mpv_set_property(mpv_.get(), "pause", MPV_FORMAT_FLAG, &yes);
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
    double seconds = 0;
    if (!mpv_ || current_entry_ == 0 ||
        mpv_get_property(mpv_.get(), "time-pos", MPV_FORMAT_DOUBLE, &seconds) < 0) {
        return 0;
    }
    return seconds;
}

int MediaPlayer::volume() const {
    double value = 0;
    if (!mpv_ || mpv_get_property(mpv_.get(), "volume", MPV_FORMAT_DOUBLE, &value) < 0) return 0;
    return static_cast<int>(std::lround(value));
}

void MediaPlayer::setVolume(int volume) {
    double value = std::clamp(volume, 0, 100);  // libmpv goes up to 130 (volume-max)
    if (mpv_) mpv_set_property(mpv_.get(), "volume", MPV_FORMAT_DOUBLE, &value);
}

void MediaPlayer::setMode(const QString& mode, bool on) {
    if (mode.compare(QLatin1String("loop"), Qt::CaseInsensitive) == 0) {
        loop_ = on;
        if (mpv_) mpv_set_property_string(mpv_.get(), "loop-file", on ? "inf" : "no");
    } else if (mode.compare(QLatin1String("autoRewind"), Qt::CaseInsensitive) == 0) {
        auto_rewind_ = on;
    }
}

bool MediaPlayer::getMode(const QString& mode) const {
    if (mode.compare(QLatin1String("loop"), Qt::CaseInsensitive) == 0) return loop_;
    if (mode.compare(QLatin1String("autoRewind"), Qt::CaseInsensitive) == 0) return auto_rewind_;
    return false;
}

std::vector<int> MediaPlayer::audio_track_channels() const {
    std::vector<int> channels;
    if (!mpv_ || current_entry_ == 0) return channels;
    mpv_node tracks{};
    if (mpv_get_property(mpv_.get(), "track-list", MPV_FORMAT_NODE, &tracks) < 0) return channels;
    if (tracks.format == MPV_FORMAT_NODE_ARRAY) {
        for (int i = 0; i < tracks.u.list->num; ++i) {
            const mpv_node& track = tracks.u.list->values[i];
            if (track.format != MPV_FORMAT_NODE_MAP) continue;
            bool audio = false;
            int count = 0;
            for (int k = 0; k < track.u.list->num; ++k) {
                const char* key = track.u.list->keys[k];
                const mpv_node& value = track.u.list->values[k];
                if (qstrcmp(key, "type") == 0 && value.format == MPV_FORMAT_STRING) {
                    audio = qstrcmp(value.u.string, "audio") == 0;
                } else if (qstrcmp(key, "demux-channel-count") == 0 && value.format == MPV_FORMAT_INT64) {
                    count = static_cast<int>(value.u.int64);
                }
            }
            if (audio) channels.push_back(count);
        }
    }
    mpv_free_node_contents(&tracks);
    return channels;
}

int MediaPlayer::audioLanguageCount() const {
    return static_cast<int>(audio_track_channels().size());
}

int MediaPlayer::currentAudioLanguageIndex() const {
    int64_t aid = 0;  // "no" and "auto" are not numbers: no track plays
    if (!mpv_ || current_entry_ == 0 || mpv_get_property(mpv_.get(), "aid", MPV_FORMAT_INT64, &aid) < 0) {
        return 0;
    }
    return static_cast<int>(aid);
}

bool MediaPlayer::setCurrentAudioLanguageIndex(int index) {
    if (index < 1 || index > audioLanguageCount()) return false;
    // The player repeats its choice every 100 ms; selecting the track that plays would only cost time.
    if (index == currentAudioLanguageIndex()) return true;
    int64_t aid = index;
    return mpv_set_property(mpv_.get(), "aid", MPV_FORMAT_INT64, &aid) >= 0;
}

void MediaPlayer::setStereoChannel(StereoChannel channel) {
    stereo_channel_ = channel;
    apply_audio_filters();
}

bool MediaPlayer::singleStereoTrack() const {
    const std::vector<int> channels = audio_track_channels();
    return channels.size() == 1 && channels.front() == 2;
}

void MediaPlayer::setKeyShift(int semitones) {
    key_shift_ = std::clamp(semitones, -kMaxKeyShift, kMaxKeyShift);
    apply_audio_filters();
}

namespace {

// What each speaker plays (input channel 0 left, 1 right) for a stereo channel choice.
std::pair<char, char> speakers_of(MediaPlayer::StereoChannel channel) {
    switch (channel) {
        case MediaPlayer::StereoChannel::kLeft:
            return {'0', '0'};
        case MediaPlayer::StereoChannel::kRight:
            return {'1', '1'};
        default:
            return {'0', '1'};
    }
}

// The channel filter that plays `to` from its first sound.
QByteArray channel_filter(MediaPlayer::StereoChannel to) {
    if (to == MediaPlayer::StereoChannel::kBoth) return {};
    const auto [left, right] = speakers_of(to);
    return QByteArray("@channel:lavfi=[pan=stereo|c0=c") + left + "|c1=c" + right + "]";
}

// The channel filter that fades from `from` to `to` over its first 30 ms and then plays `to`: switched
// in the middle of a song, the one channel taking the other's place would jump and click.
QByteArray channel_fade(MediaPlayer::StereoChannel from, MediaPlayer::StereoChannel to) {
    const auto old_speakers = speakers_of(from);
    const auto new_speakers = speakers_of(to);
    auto speaker = [](char before, char after) {
        const QByteArray old_value = QByteArray("val(") + before + ")";
        if (before == after) return old_value;
        return old_value + "+(val(" + after + ")-" + old_value + ")*min(n/s/0.03,1)";
    };
    return "@channel:lavfi=[aeval=exprs='" + speaker(old_speakers.first, new_speakers.first) + "|" +
           speaker(old_speakers.second, new_speakers.second) + "',aformat=channel_layouts=stereo]";
}

}  // namespace

void MediaPlayer::apply_audio_filters(bool fresh) {
    if (!mpv_) return;
    if (!singleStereoTrack()) {
        channel_filter_.clear();
        heard_channel_ = stereo_channel_;
    } else if (fresh) {
        channel_filter_ = channel_filter(stereo_channel_);
        heard_channel_ = stereo_channel_;
    } else if (heard_channel_ != stereo_channel_) {
        channel_filter_ = channel_fade(heard_channel_, stereo_channel_);
        heard_channel_ = stereo_channel_;
    }
    // Rubber Band keeps the tempo: the song ends when it would have. Made anew, it would hold the sound
    // back while it fills, so once in the chain it stays for the rest of the song (at a pitch scale of 1
    // for the song's own key) and takes a new key in place.
    const QByteArray pitch = QByteArray::number(std::exp2(key_shift_ / 12.0), 'f', 6);
    if (fresh || key_filter_.isEmpty()) {
        key_filter_ = key_shift_ == 0 ? QByteArray() : "@key:rubberband=pitch-scale=" + pitch;
        key_pitch_ = pitch;
    }
    // libmpv keeps the filters of the chain that stay the same as they are, so a change of one of them
    // leaves the other's sound alone and the song plays on without a gap.
    QByteArrayList filters;
    if (!channel_filter_.isEmpty()) filters += channel_filter_;
    if (!key_filter_.isEmpty()) filters += key_filter_;
    const QByteArray chain = filters.join(',');
    if (chain != audio_filters_ && mpv_set_property_string(mpv_.get(), "af", chain.constData()) >= 0)
        audio_filters_ = chain;
    if (pitch != key_pitch_) {
        const char* command[] = {"af-command", "key", "set-pitch", pitch.constData(), nullptr};
        if (mpv_command(mpv_.get(), command) >= 0) key_pitch_ = pitch;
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

void MediaPlayer::resizeEvent(QResizeEvent* event) {
    // A visible surface gets its new size at once, so a player that grows from 1 x 1 twip to the whole
    // screen has its render context before the song that follows is opened. An empty player hides the
    // surface: a native window cannot be 0 x 0.
    // The surface is made the first time the player has a size: a player that never shows (the main
    // screen's, for the recordings) never loads the OpenGL driver.
    if (!video_ && !headless_ && mpv_ && !rect().isEmpty())
        video_ = VideoSurface::container(mpv_.get(), this);
    if (video_) {
        if (rect().isEmpty()) {
            video_->hide();
        } else {
            video_->setGeometry(rect());
            video_->show();
        }
    }
    QWidget::resizeEvent(event);
}

void MediaPlayer::on_wakeup(void* player) {
    // Called on a libmpv thread, where no libmpv call is allowed (or, for a hosted handle, at the end
    // of a call into it): only queue the draining.
    auto* self = static_cast<MediaPlayer*>(player);
    QMetaObject::invokeMethod(
        self, [self] { self->drain_events(); }, Qt::QueuedConnection);
}

void MediaPlayer::drain_events() {
    const QPointer<MediaPlayer> alive(this);  // a handler may delete the player
    while (alive && mpv_) {
        const mpv_event* event = mpv_wait_event(mpv_.get(), 0);
        if (event->event_id == MPV_EVENT_NONE) break;
        handle_event(*event);
    }
}

void MediaPlayer::handle_event(const mpv_event& event) {
    switch (event.event_id) {
        case MPV_EVENT_PLAYBACK_RESTART:
            // Entries are opened one at a time (release_media waits for the old one's end), so a
            // restart seen while opening is the current media's first picture or sound.
            if (current_entry_ != 0 && !started_) {
                started_ = true;
                if (state_ == kTransitioning) set_state(kPlaying);
            }
            break;
        case MPV_EVENT_PROPERTY_CHANGE: {
            // Only observed for the benchmark's statistics; the counts read as unset once the media
            // is gone, so the last numbers seen are kept.
            const auto* property = static_cast<const mpv_event_property*>(event.data);
            if (property->format != MPV_FORMAT_INT64) break;
            const int64_t value = *static_cast<const int64_t*>(property->data);
            if (qstrcmp(property->name, "decoder-frame-drop-count") == 0) decoder_drops_ = value;
            if (qstrcmp(property->name, "frame-drop-count") == 0) output_drops_ = value;
            break;
        }
        case MPV_EVENT_START_FILE:
            loading_entry_ = static_cast<const mpv_event_start_file*>(event.data)->playlist_entry_id;
            break;
        case MPV_EVENT_HOOK: {
            const auto* hook = static_cast<const mpv_event_hook*>(event.data);
            if (qstrcmp(hook->name, "on_preloaded") == 0) {
                // The file is open and its tracks are known, and no sound is decoded yet: the stereo
                // channel of this media is chosen before its first sound.
                if (loading_entry_ == current_entry_) apply_audio_filters(true);
            } else if (current_entry_ == 0 || loading_entry_ != current_entry_) {
                // libmpv waits here before it opens a file. A file other than the current media (one a
                // playlist or an archive would have added) is not opened: stopping clears libmpv's list.
                const char* command[] = {"stop", nullptr};
                mpv_command(mpv_.get(), command);
            }
            mpv_hook_continue(mpv_.get(), hook->id);
            break;
        }
        case MPV_EVENT_END_FILE: {
            const auto* end = static_cast<const mpv_event_end_file*>(event.data);
            const int64_t entry = end->playlist_entry_id;
            // The media turned out to be a list of other files: libmpv replaced it by them. That is no
            // song; what it listed is never played.
            if (end->reason == MPV_END_FILE_REASON_REDIRECT && entry == current_entry_) {
                const char* command[] = {"stop", nullptr};
                mpv_command(mpv_.get(), command);
            }
            // Without a sound device (or a picture) libmpv plays the rest of the media to its end and
            // names the missing output only then, as an error: that media did play to its end.
            const bool output_missing =
                end->error == MPV_ERROR_AO_INIT_FAILED || end->error == MPV_ERROR_VO_INIT_FAILED;
            const bool ended = end->reason == MPV_END_FILE_REASON_EOF ||
                               (end->reason == MPV_END_FILE_REASON_ERROR && started_ && output_missing);
            const bool failed = (end->reason == MPV_END_FILE_REASON_ERROR && !ended) ||
                                end->reason == MPV_END_FILE_REASON_REDIRECT;
            if (entry == open_entry_) open_entry_ = 0;
            if (entry != current_entry_ || (!failed && !ended)) break;
            current_entry_ = 0;
            write_stats();
            if (failed) {
                report_failure();
                break;
            }
            const uint64_t generation = generation_;
            set_state(kStopped);
            if (generation == generation_) emit EndOfStream(0);
            break;
        }
        default:
            break;
    }
}

void MediaPlayer::start_media() {
    release_media();
    set_state(kTransitioning);
    if (!mpv_) {
        report_failure();
        return;
    }
    const QString local = local_path_of(url_);
    if (!is_song_file(local)) {
        report_failure();
        return;
    }
    int no = 0;
    mpv_set_property(mpv_.get(), "pause", MPV_FORMAT_FLAG, &no);
    const QByteArray path = local.toUtf8();
    const char* command[] = {"loadfile", path.constData(), "replace", nullptr};
    mpv_node result{};
    if (mpv_command_ret(mpv_.get(), command, &result) < 0) {
        report_failure();
        return;
    }
    const int64_t entry = wire::loaded_entry(result);
    mpv_free_node_contents(&result);
    decoder_drops_ = 0;
    output_drops_ = 0;
    current_entry_ = entry;
    open_entry_ = entry;
}

void MediaPlayer::release_media() {
    ++generation_;
    current_entry_ = 0;
    started_ = false;
    if (!mpv_ || open_entry_ == 0) return;
    const char* command[] = {"stop", nullptr};
    mpv_command(mpv_.get(), command);
    // libmpv closes the file before it announces the entry's end; wait for that here, so that the
    // caller may delete or reopen the file. Events of other kinds are handled as usual: they belong to
    // the released media and change nothing.
    const QDeadlineTimer deadline(kReleaseTimeoutMs);
    while (open_entry_ != 0 && !deadline.hasExpired()) {
        const mpv_event* event = mpv_wait_event(mpv_.get(), deadline.remainingTime() / 1000.0);
        if (event->event_id == MPV_EVENT_NONE) continue;
        handle_event(*event);
    }
    open_entry_ = 0;
}

void MediaPlayer::report_failure() {
    // Raised from a queued call, never from inside play() or setURL(): a handler that starts the next
    // song must not run nested in the call that started this one.
    const uint64_t generation = generation_;
    QMetaObject::invokeMethod(
        this,
        [this, generation] {
            if (generation != generation_) return;
            set_state(kStopped);
            if (generation == generation_) emit Error();
        },
        Qt::QueuedConnection);
}

void MediaPlayer::set_state(int state) {
    if (state == state_) return;
    state_ = state;
    if (state == kPlaying) {
        last_position_ = -1;
        still_checks_ = 0;
        moving_checks_ = 0;
        seeks_without_progress_ = 0;
        stall_check_.start();
    } else {
        stall_check_.stop();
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
    if (!mpv_ || state_ != kPlaying) return;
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
    double duration = 0;
    const bool at_end = mpv_get_property(mpv_.get(), "duration", MPV_FORMAT_DOUBLE, &duration) >= 0 &&
                        duration > 0 && position >= duration - kEndSlackSeconds;
    if (at_end || seeks_without_progress_ >= kStallSeeks) {
        // Stuck at its own end (as on a file with a long tail of junk), the song has ended; stuck
        // elsewhere after the seeks, it cannot be played on.
        release_media();
        if (at_end) {
            const uint64_t generation = generation_;
            set_state(kStopped);
            if (generation == generation_) emit EndOfStream(0);
        } else {
            report_failure();
        }
        return;
    }
    ++seeks_without_progress_;
    const char* command[] = {"seek", "0", "relative+exact", nullptr};
    mpv_command_async(mpv_.get(), 0, command);
}

}  // namespace playback
