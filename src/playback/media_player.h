// The media player control of the station: one mpv player behind the interface the screens use (the
// player's `wmp1`, the main screen's hidden `wmpMain`, the preview window's `WMP_SMALL`).
//
// Each MediaPlayer runs the system's `mpv` program as a process of its own (MpvProcess), started when
// the player is made and ended when it goes, and drives it over mpv's JSON IPC. On a real screen the
// player is a native window into which mpv draws (--wid): vo=gpu with hardware decoding where the
// machine has a graphics processor, vo=x11 elsewhere (KARAOKE_VIDEO overrides, below). Only native
// widgets raised above it show over the video. mpv takes neither keys nor the mouse: key presses and
// clicks on the video reach the player, which raises them as KeyPress and Click. Headless (tests, the
// offscreen or minimal platform, or set_headless_default(true) before construction) mpv plays with
// vo=null, and with ao=null unless set_headless_sound_default(true) gave it the real sound output.
// Wherever it shows video its sound goes to the machine's real output.
//
// Nothing here waits for mpv: every call writes at most a command line and returns, and what the
// getters answer is kept from the replies, events and observed properties mpv sends (read on the GUI
// thread by a socket notifier). An mpv that exits, crashes, is killed or stops answering ends the
// current song with one Error; it is killed and a new one, given the player's settings again, plays the
// next song. A stall that two seeks cannot free also ends the song with Error and replaces the mpv.
//
// One media address is one song: an address that is not a regular, readable local file (a folder, a
// device, a playlist or other list of files, an address of any other protocol) raises Error without
// reaching mpv, and mpv is kept from opening any file but that one (its options, and the station's
// guard script's on_load hook, told the one file before each load).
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
// KARAOKE_VIDEO in the environment names the video output instead of the machine's choice: "gpu" (or
// "opengl"), "x11" (or "software"), or another of mpv's video outputs by its name.
//
// For the playback benchmark (bench/playback_bench.sh): with the environment variable
// KARAOKE_PLAYBACK_STATS naming a file, every media that mpv played to its end or failed on appends one
// line to it, "dropped <frames the decoder dropped> <frames the video output dropped>".
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <vector>

#include "playback/mpv/audio_filters.h"

class QJsonArray;
class QJsonValue;

namespace playback {

class MpvProcess;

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
    MpvProcess* engine_for_tests() const { return engine_; }

  signals:
    void PlayStateChange(int new_state);
    // The current media could not be opened or played (failure() says why). Never followed by
    // EndOfStream for that media.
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

  private:
    // Starts an mpv for this player and gives it the player's settings; nothing if one runs.
    bool start_engine();
    // Lets the current mpv go: told to quit, and killed if it does not.
    void drop_engine();
    // The mpv went (exited, crashed, killed, stopped answering): the current media fails.
    void engine_gone();
    void send(const QJsonArray& command);
    void handle_message(const QJsonObject& message);
    void handle_event(const QString& event, const QJsonObject& message);
    void property_changed(const QString& name, const QJsonValue& value);

    void start_media();
    void release_media();
    // Raises Error for the current media, queued; `why` says what went wrong with `kind`.
    void report_failure(Failure kind, const QString& why);
    void report_end();
    void set_state(int state);
    void write_stats() const;
    // The current media is open in mpv (its start announced for this media).
    bool media_current() const { return current_entry_ != 0 && loading_entry_ == current_entry_; }

    // Hands mpv the audio filters the stereo channel and the key call for, when they changed since the
    // media opened with the filters the guard script chose for it.
    void apply_audio_filters();
    AudioChoice audio_choice() const { return {stereo_channel_, key_shift_}; }

    MpvProcess* engine_ = nullptr;  // owned (a child); null before the first start and after one went
    bool headless_ = true;
    bool heard_ = false;  // the sound goes to a real output
    QString url_;
    int state_ = kUndefined;
    bool auto_start_ = true;
    bool loop_ = false;
    bool auto_rewind_ = false;
    int volume_ = 100;
    int wanted_track_ = 0;       // audio track last chosen (1-based); 0 for the media's default
    int64_t load_request_ = 0;   // request id of the loadfile of the current media; 0 when none
    int64_t current_entry_ = 0;  // mpv playlist entry of the current media; 0 when none or not yet known
    int64_t loading_entry_ = 0;  // entry mpv announced last as starting to load
    bool started_ = false;       // the current media has begun to play (it may be paused since)
    uint64_t generation_ = 0;    // counts media changes, so a stale end or failure is not reported
    Failure failure_ = Failure::kNone;  // why the current media failed, once Error has been raised
    QString failure_text_;              // the same for the log

    // What mpv said of the current media.
    double position_ = 0;
    double duration_ = 0;
    std::vector<int> track_channels_;  // channel count of each audio track, in order (0 where unknown)
    int playing_track_ = 0;            // the audio track that plays (mpv's "aid"); 0 when none

    StereoChannel stereo_channel_ = StereoChannel::kBoth;
    int key_shift_ = 0;
    AudioChoice opened_choice_;  // as the guard was told before the load
    AudioFilterChain filters_;   // what mpv's "af" holds for the current media
    QString stats_file_;         // KARAOKE_PLAYBACK_STATS; empty when no statistics are kept
    int64_t decoder_drops_ = 0;  // frames of the current media dropped, as mpv last reported them
    int64_t output_drops_ = 0;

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
