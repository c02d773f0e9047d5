// The media player control of the station: one mpv player behind the interface the screens use (the
// player's `wmp1`, the main screen's hidden `wmpMain`, the preview window's `WMP_SMALL`).
//
// The player is the video surface mpv draws into (VideoSurface: a native window on a real screen, its
// keys and clicks raised as KeyPress and Click), and drives one mpv at a time through an MpvSession,
// started by the application's MpvLauncher when the player is made and ended when it goes. On a real
// screen mpv draws with vo=gpu and hardware decoding where the machine has a graphics processor, vo=x11
// elsewhere (KARAOKE_VIDEO overrides: MpvLauncher). Headless (tests, the offscreen or minimal platform,
// or set_headless_default(true) before construction) mpv plays with vo=null, and with ao=null unless
// set_headless_sound_default(true) gave it the real sound output. Wherever it shows video its sound goes
// to the machine's real output.
//
// Nothing here waits for mpv: every call writes at most a command line and returns, and what the
// getters answer is kept from the replies, events and observed properties mpv sends (MpvSession). An
// mpv that exits, crashes, is killed or stops answering ends the current song with one Error; a new
// one, given the player's settings again, plays the next song. A stall that two seeks cannot free also
// ends the song with Error and replaces the mpv.
//
// One media address is one song (song_file.h): an address that is not a regular, readable local file
// (a folder, a device, a playlist or other list of files, an address of any other protocol) raises Error
// without reaching mpv, and mpv is kept from opening any file but that one (its options, and the
// station's guard script's on_load hook, told the one file before each load).
//
// Thread: GUI thread only. Signals are emitted from the calls below or from the handling of mpv's
// messages; handlers may call back into the player (stop, start the next song) and may run nested
// event loops. An end or an error is reported only while the media it belongs to is the current one.
//
// Play states, as the screens compare them (WMP's values):
//   0 undefined      no media: before any URL, after close()
//   1 stopped        after stop(), after the media ended (EndOfStream), after a failure (Error)
//   2 paused         after pause()
//   3 playing        the media plays
//   9 transitioning  play() was called and the media is opening; never lasts past an Error
//  10 ready          a URL is set with autoStart off and play() has not been called yet
// play() with a URL never leaves the state at 0, 1 or 10 (a 100 ms poll for "stopped" would skip the
// song it has just started), and a media's end or failure is raised once, after the state already reads
// 1. PlayStateChange comes at once from the calls; Error and EndOfStream never come from inside a call.
//
// For the playback benchmark, KARAOKE_PLAYBACK_STATS names a file of each media's dropped frames
// (FrameDropLog).
#pragma once

#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <cstdint>

#include "playback/mpv/audio_filters.h"
#include "playback/mpv/frame_drop_log.h"
#include "playback/video_surface.h"

class QJsonArray;

namespace playback {

class MpvLauncher;
class MpvProcess;
class MpvSession;

class MediaPlayer : public VideoSurface {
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
    // controls.stop(): mpv lets the media file go (within milliseconds; the call does not wait); state 1
    // (nothing in state 0). A later play() starts from the beginning.
    void stop();
    // close(): closes the media, not the widget (it hides QWidget::close): as stop(), and the URL is
    // emptied and the state is 0.
    void close();

    int playState() const { return state_; }
    // controls.currentPosition: seconds into the media; 0 without media.
    double currentPosition() const;

    // settings.volume: 0..100 (100 at first); values outside are clamped. It holds for later media and
    // for an mpv that replaces one that went.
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
    // an index outside 1..audioLanguageCount() is refused (answers false): mpv would accept a track past
    // the last one and play the song without sound. The chosen track stays chosen for the next media
    // of this player where that media has it (from its first sound); media with fewer tracks play their
    // default one.
    int currentAudioLanguageIndex() const;
    bool setCurrentAudioLanguageIndex(int index);

    // Media whose sound is one stereo track (old karaoke discs: the music alone on one channel, the
    // music with the vocal on the other) play both channels as recorded (kBoth), or one channel on both
    // speakers. Other media play as they are. The choice holds for this player's later media too; it
    // changes the sound of a playing song at once, without a gap, and reaches a new media before its
    // sound starts.
    using StereoChannel = playback::StereoChannel;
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

    // Why the current media could not be played, from the Error raised for it until the next media,
    // stop() or close(); kNone otherwise.
    enum class Failure {
        kNone,
        kMissing,     // no file at the address, or the address names no local file
        kUnreadable,  // the file is there but cannot be read
        kUnplayable,  // not one media file, or mpv failed on it (broken, an unknown format, mpv crashed)
        kNoEngine,    // no mpv could be started
    };
    Failure failure() const { return failure_; }
    // The same for the station's log: the file as the address names it (and the local path it was
    // looked for at, when that differs) and what went wrong, in mpv's words where mpv tried it.
    QString failure_text() const { return failure_text_; }

    // The process id of the player's mpv while one runs, else 0 (for the tests and the benchmark).
    qint64 engine_pid() const;
    // The player's mpv while one runs, else null: for the tests, which hand it what the station never
    // would.
    MpvProcess* engine_for_tests() const;

  signals:
    void PlayStateChange(int new_state);
    // The current media could not be opened or played (failure() says why). Never followed by
    // EndOfStream for that media.
    void Error();
    // The current media played to its end; `result` is 0.
    void EndOfStream(int result);

  private:
    MediaPlayer(bool headless, QWidget* parent);

    // Starts an mpv for this player and gives it the player's settings; nothing if one runs.
    bool start_engine();
    // Lets the current mpv go: told to quit, and killed if it does not.
    void drop_engine();
    // The mpv went (exited, crashed, killed, stopped answering): the current media fails.
    void engine_gone();
    void send(const QJsonArray& command);

    // What the session says of the current media.
    void media_refused(const QString& error);
    void media_loaded();
    void media_playing();
    void media_ended(bool played_to_end, const QString& why);
    void script_said(const QStringList& arguments);

    void start_media();
    void release_media();
    // Raises Error for the current media, queued; `why` says what went wrong with `kind`.
    void report_failure(Failure kind, const QString& why);
    void report_end();
    void set_state(int state);

    // Hands mpv the audio filters the stereo channel and the key call for, when they changed since the
    // media opened with the filters the guard script chose for it.
    void apply_audio_filters();
    AudioChoice audio_choice() const { return {stereo_channel_, key_shift_}; }

    MpvLauncher& launcher_;         // the application's (it outlives its players)
    MpvSession* engine_ = nullptr;  // owned (a child); null before the first start and after one went
    bool headless_ = true;
    bool heard_ = false;  // the sound goes to a real output
    QString url_;
    int state_ = kUndefined;
    bool auto_start_ = true;
    bool loop_ = false;
    bool auto_rewind_ = false;
    int volume_ = 100;
    int wanted_track_ = 0;              // audio track last chosen (1-based); 0 for the media's default
    uint64_t generation_ = 0;           // counts media changes, so a stale end or failure is not reported
    Failure failure_ = Failure::kNone;  // why the current media failed, once Error has been raised
    QString failure_text_;              // the same for the log

    StereoChannel stereo_channel_ = StereoChannel::kBoth;
    int key_shift_ = 0;
    AudioChoice opened_choice_;  // as the guard was told before the load
    AudioFilterChain filters_;   // what mpv's "af" holds for the current media
    FrameDropLog drops_;

    // A song can stall for good (the sound device hangs: the position stops, no end ever comes); a seek
    // in place may free it. A file with a long tail of junk stalls at its end the same way. Checked
    // while the media plays: a stall at the media's duration is its end (EndOfStream), a stall that two
    // seeks do not free is a failure (Error). The same check has mpv answer while a media is current.
    void check_stall();
    QTimer stall_check_;
    double last_position_ = -1;       // position seen at the last check
    int still_checks_ = 0;            // checks in a row that saw the position unchanged
    int moving_checks_ = 0;           // checks in a row that saw the position move
    int seeks_without_progress_ = 0;  // seeks made since the song last played on by itself
};

}  // namespace playback
