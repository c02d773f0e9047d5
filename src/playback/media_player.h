// The media player control of the station: one libmpv player behind the interface the screens use
// (the player's `wmp1`, the main screen's hidden `wmpMain`, the preview window's `WMP_SMALL`).
//
// A MediaPlayer is a child widget. On a real screen it shows the video through libmpv's render API in
// a native window inside a window container that fills it (VideoSurface: drawn with OpenGL where the
// machine has a graphics processor, on the processor into shared memory elsewhere), which plain child
// widgets of the screen cannot cover; headless (tests, the offscreen or minimal platform, or
// set_headless_default(true) before construction) it plays with vo=null and draws nothing, and with
// ao=null unless set_headless_sound_default(true) gave it the real sound output. Wherever it shows
// video its sound goes to the machine's real output. Either way it takes key presses and clicks itself
// and raises them as KeyPress and Click.
//
// Its libmpv runs in a media host process of its own (HostedMpv), started with the player and ended
// when it goes, which takes every page libmpv touched along; only a player that draws with OpenGL
// loads libmpv into the station (MpvLibraryUse: loaded by the first such player, unloaded after the
// last), as does any player when no host can be started.
//
// One media address is one song: an address that is not a regular, readable local file (a folder, a
// device, a playlist or other list of files, an address of any other protocol) raises Error without
// reaching libmpv, and libmpv is kept from opening any file but that one.
//
// Thread: GUI thread only. libmpv's wakeup callback only queues a call to this object; the queued call
// drains libmpv's events on the GUI thread, and the signals are emitted from there or from the calls
// below. Handlers may call back into the player (stop, start the next song) and may run nested event
// loops; every event is copied before a signal is emitted, and an end or an error is reported only while
// the media it belongs to is still the current one.
//
// Ownership: the player owns its libmpv handle (created in the constructor, destroyed in the
// destructor after the video surface's render context and the wakeup callback are gone) and the video
// surface's container. Destroying the player frees both, with every OpenGL object of the video.
//
// Play states, as the screens compare them (WMP's values):
//   0 undefined      no media: before any URL, after close(), or when the handle could not be made
//   1 stopped        after stop(), after the media ended (EndOfStream), after a failure (Error)
//   2 paused         after pause()
//   3 playing        the media plays
//   9 transitioning  play() was called and the media is opening; never lasts past an Error
//  10 ready          a URL is set with autoStart off and play() has not been called yet
// play() with a URL never leaves the state at 0, 1 or 10 (a 100 ms poll for "stopped" would skip the
// song it has just started), and a media's end or failure is raised once, after the state already reads
// 1. PlayStateChange comes at once from the calls; Error and EndOfStream never come from inside a call.
//
// For the playback benchmark (bench/playback_bench.sh): with the environment variable
// KARAOKE_PLAYBACK_STATS naming a file, every media that libmpv played to its end or failed on appends
// one line to it, "dropped <frames the decoder dropped> <frames the video output dropped>".
#pragma once

#include <QByteArray>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "playback/mpv_library.h"

struct mpv_handle;
struct mpv_event;

namespace playback {

class MediaPlayer : public QWidget {
    Q_OBJECT

  public:
    enum PlayState : int {
        kUndefined = 0,
        kStopped = 1,
        kPaused = 2,
        kPlaying = 3,
        kTransitioning = 9,
        kReady = 10,
    };

    explicit MediaPlayer(QWidget* parent = nullptr);
    ~MediaPlayer() override;

    // Players made after this call are headless (true) or show video where the platform can (false,
    // the default). The offscreen and minimal platforms are always headless.
    static void set_headless_default(bool headless);
    bool headless() const { return headless_; }
    // Headless players made after this call play their sound on the real output (true) or on none
    // (false, the default): tests that listen to the station need the first.
    static void set_headless_sound_default(bool heard);
    bool heard() const { return heard_; }

    // The media address: "file://" followed by a path (spaces, "%", "#" and any characters taken as
    // they are, not URL-decoded), or a plain path; Windows-form paths are mapped to local ones. Setting
    // it drops the current media; with autoStart on the new media starts, otherwise the state is 10
    // (an empty URL: 0).
    QString URL() const { return url_; }
    void setURL(const QString& url);

    // controls.play(): resumes paused media where it paused, else starts the URL from its beginning.
    // Nothing without a URL.
    void play();
    // controls.pause(): only while playing or opening.
    void pause();
    // controls.stop(): releases the media file; state 1 (nothing in state 0). A later play() starts
    // from the beginning.
    void stop();
    // close(): closes the media, not the widget (it hides QWidget::close). The file is released before
    // this returns, the URL is emptied, and the state is 0.
    void close();

    int playState() const { return state_; }
    // controls.currentPosition: seconds into the media; 0 without media.
    double currentPosition() const;

    // settings.volume: 0..100; values outside are clamped. Read back from libmpv.
    int volume() const;
    void setVolume(int volume);

    // settings.autoStart: whether setting the URL starts the media (on by default).
    bool autoStart() const { return auto_start_; }
    void setAutoStart(bool on) { auto_start_ = on; }

    // settings.setMode / getMode for "loop" (the media starts again at its end instead of ending) and
    // "autoRewind" (names in any case). Ended or stopped media always start again from the beginning, so
    // autoRewind is only kept and read back. Other modes are ignored and read as off.
    void setMode(const QString& mode, bool on);
    bool getMode(const QString& mode) const;

    // controls.audioLanguageCount: the number of audio tracks of the current media (0 without media).
    int audioLanguageCount() const;
    // controls.currentAudioLanguageIndex: the 1-based audio track that plays; 0 when none does. Setting
    // an index outside 1..audioLanguageCount() is refused (answers false): libmpv would accept a track past
    // the last one and play the song without sound. The chosen track stays chosen for the next media
    // of this player where that media has it; media with fewer tracks play their default one.
    int currentAudioLanguageIndex() const;
    bool setCurrentAudioLanguageIndex(int index);

    // Media whose sound is one stereo track (old karaoke discs: the music alone on one channel, the
    // music with the vocal on the other) play both channels as recorded (kBoth), or one channel on both
    // speakers. Other media play as they are. The choice holds for this player's later media too; it
    // changes the sound of a playing song at once, without a gap, and reaches a new media before its
    // sound starts.
    enum class StereoChannel { kBoth, kLeft, kRight };
    StereoChannel stereoChannel() const { return stereo_channel_; }
    void setStereoChannel(StereoChannel channel);
    // The current media's sound is one track of two channels.
    bool singleStereoTrack() const;

    // The key of the sound in semitones from the recorded one, at the same tempo; values outside
    // -kMaxKeyShift..kMaxKeyShift are clamped. It holds for later media too until set again; at 0 the
    // sound goes through no pitch filter at all.
    static constexpr int kMaxKeyShift = 6;
    int keyShift() const { return key_shift_; }
    void setKeyShift(int semitones);

  signals:
    void PlayStateChange(int new_state);
    // The current media could not be opened or played. Never followed by EndOfStream for that media.
    void Error();
    // The current media played to its end; `result` is 0.
    void EndOfStream(int result);
    // A click on the player: button 1 left, 2 right, 4 middle; shift state 1 Shift, 2 Ctrl, 4 Alt
    // (summed); x, y in pixels from the player's top left corner.
    void Click(int button, int shift, int x, int y);
    // A key press on the player as a character code (13 Enter); keys that type nothing raise none.
    void KeyPress(int16_t key);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    struct HandleDeleter {
        void operator()(mpv_handle* handle) const;
    };

    static void on_wakeup(void* player);
    void drain_events();
    void handle_event(const mpv_event& event);

    void start_media();
    void release_media();
    void report_failure();
    void set_state(int state);
    void write_stats() const;

    // The channel count of each audio track of the current media, in order (0 where it is not known).
    std::vector<int> audio_track_channels() const;
    // Hands libmpv the audio filters the stereo channel and the key call for, when they changed. A
    // new media (`fresh`) starts on the chosen channel at once; a change while a song plays fades over.
    void apply_audio_filters(bool fresh = false);

    // libmpv in this process, when the player's handle is not hosted; stays loaded until after the
    // handle has gone.
    std::optional<MpvLibraryUse> library_;
    std::unique_ptr<mpv_handle, HandleDeleter> mpv_;  // null when libmpv could not start
    QWidget* video_ = nullptr;  // container of the video surface; null when headless or never sized
    bool headless_ = true;
    bool heard_ = false;  // the sound goes to a real output
    QString url_;
    int state_ = kUndefined;
    bool auto_start_ = true;
    bool loop_ = false;
    bool auto_rewind_ = false;
    int64_t current_entry_ = 0;  // libmpv playlist entry of the current media; 0 when none
    int64_t open_entry_ = 0;     // entry libmpv still holds open (its end not yet seen); 0 when none
    int64_t loading_entry_ = 0;  // entry libmpv announced last as starting to load
    bool started_ = false;       // the current media has begun to play (it may be paused since)
    uint64_t generation_ = 0;    // counts media changes, so a stale end or failure is not reported
    StereoChannel stereo_channel_ = StereoChannel::kBoth;
    StereoChannel heard_channel_ = StereoChannel::kBoth;  // where the channel filter ends up
    QByteArray channel_filter_;                           // its entry in "af"; empty when none
    QByteArray key_filter_;  // the pitch filter's entry in "af" as it was made; empty when none
    QByteArray key_pitch_;   // the pitch scale it plays at
    int key_shift_ = 0;
    QByteArray audio_filters_;  // libmpv's "af" as last set
    QString stats_file_;         // KARAOKE_PLAYBACK_STATS; empty when no statistics are kept
    int64_t decoder_drops_ = 0;  // frames of the current media dropped, as libmpv last reported them
    int64_t output_drops_ = 0;

    // libmpv can stall for good after an audio-track switch on a busy machine (the position stops, no
    // end ever comes); a seek in place frees it. A file with a long tail of junk stalls at its end the
    // same way. Checked while the media plays: a stall at the media's duration is its end
    // (EndOfStream), a stall that two seeks do not free is a failure (Error).
    void check_stall();
    QTimer stall_check_;
    double last_position_ = -1;       // position seen at the last check
    int still_checks_ = 0;            // checks in a row that saw the position unchanged
    int moving_checks_ = 0;           // checks in a row that saw the position move
    int seeks_without_progress_ = 0;  // seeks made since the song last played on by itself
};

}  // namespace playback
