// player: the full-screen window that sings the order queue.
//
// It plays the song at the head of the queue; when the song ends it drops it, shows the background
// picture for three seconds and plays the next one, until the queue is empty (the picture stays) or the
// guests close it with the control strip's "8關閉". A song whose file cannot be played is named over
// the picture in those three seconds, and its file in the log (standard error). Timer2 (100 ms) moves on
// when the media has stopped and applies the chosen audio track; Timer1 (5 s) starts a song ordered
// while the player sat idle.
// A key or a click on the video opens the control strip; "*" and "/" act at once (player_hot_key).
//
// The main screen opens it modally and owns it; the order queue and the phone page's address are the
// program's, passed in, and the settings a copy of the main screen's. The player owns the recording of the
// guests' singing and hands it, the queue and the settings to the windows over it (which each know their
// player). All on the user-interface thread; play_next() stops both timers for its whole run, so neither
// can start a second advance while it waits.
#pragma once

#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "core/module1.h"
#include "core/order_queue.h"
#include "core/settings.h"
#include "playback/background_picture.h"
#include "playback/media_player.h"
#include "sound/mixer_target.h"
#include "sound/recording_control.h"
#include "sound/score/score_banner.h"
#include "sound/score/score_session.h"

namespace ui {
class PhoneAddress;
}

namespace playback {

// The note over the picture that a song could not be played: "無法播放: " and the song's label on the
// first line, why in a guest's words under it. A child of the picture; the player shows it in the
// pause after that song (for as long when no song follows) and hides it when the next song's video
// comes up. User-interface thread.
class UnplayableNote : public QWidget {
    Q_OBJECT
  public:
    explicit UnplayableNote(QWidget* picture);

    // Shows the note for the song labelled `label` that failed as `failure` says, sized for the
    // picture; where it stands is the player's to say.
    void show_song(const QString& label, MediaPlayer::Failure failure);

    QLabel* heading = nullptr;  // "無法播放: 月光小路--林雨晴"
    QLabel* reason = nullptr;   // "找不到歌曲檔案"
};

// Why a song could not be played, as the note tells the guests.
QString unplayable_reason(MediaPlayer::Failure failure);

class player : public QWidget {
    Q_OBJECT
  public:
    // `phone_address` (may be null: no QR code) is the phone page's, shown on the picture between songs.
    explicit player(core::OrderQueue& queue, core::Settings settings = {},
                    const ui::PhoneAddress* phone_address = nullptr, QWidget* parent = nullptr);
    ~player() override;

    // The queue the player sings; the in-play panels order into it.
    core::OrderQueue& queue() const { return queue_; }
    // Setting.ini as the station read it: where the panels stand, the recordings folder, key change.
    const core::Settings& settings() const { return settings_; }
    // The recording of the guests' singing along with the song at the head of the queue.
    sound::RecordingControl& recording() { return recording_; }

    // The keys that act in every in-play window while a song plays: "*" steps the audio track 1 -> 2 ->
    // 3 -> 1 (1 <-> 2 while a song with two audio tracks plays), "/" skips to the next song (throwing its
    // recording away). Answers kTrue for those two keys (whether or not anything was playing), kFalse
    // for every other key, which it leaves alone.
    core::Flag hot_key(int16_t key);

    // Applies the audio choice `index` (1..3) to the media, whatever kind of karaoke file it is: with
    // three or more audio tracks, track `index`; with two (music alone, music with the vocal), track 1
    // for 1 and track 2 for 2 or 3; with one stereo track (music alone on one channel, music with the
    // vocal on the other), 1 the left channel on both speakers, 2 both channels as recorded, 3 the right
    // channel.
    void apply_audio_track(int32_t index);
    // The guests' audio choice, 1..3 ("*", the mixer panel's channel keys): the track, or on one stereo
    // track the side, the song plays; applied on the next poll. 2 when the player opens.
    int32_t audio_track() const { return audio_track_; }
    void set_audio_track(int32_t index) { audio_track_ = index; }

    void Form_Load();
    void Form_Activate();
    void Form_Unload();

    // 1 shows the background picture (the media keeps its place at 1 x 1); 0 shows the video.
    void Load_Background(int16_t mode);

    // Starts the song at queue position 0 full screen. A catalog error looking the song up is raised
    // the first time; while the catalog stays unreadable, later tries fail quietly.
    void start_head_song();

    // Drops the head of the queue and starts the next song after three seconds of picture. Answers
    // whether a song was started.
    bool play_next();

    // Sings the head song again from its start after two seconds of picture (sing again, recording),
    // the score of the singing cut short on it; `before_start` runs just before it starts. Answers
    // false when the player closed meanwhile.
    bool restart_head_song(const std::function<void()>& before_start = {});

    // Skips the song that plays (nothing unless it plays), throwing its recording away.
    bool skip_song();

    // A pause with the picture before a song starts is running: the in-play windows take no keys.
    bool pausing() const { return pausing_; }

    void Timer1_Timer();
    void Timer2_Timer();

    void wmp1_Error();
    void wmp1_EndOfStream(int result);
    void wmp1_Click();
    void wmp1_KeyPress(int16_t key);
    void wmp1_PlayStateChange(int new_state);
    void Image1_Click();

    // Opens the control strip over the video and returns when it is gone.
    void open_control_strip();

    // What the mixer panel works on: this player's song.
    sound::MixerTarget& mixer_target() { return *mixer_target_; }

    // The guests closed the player ("8關閉"); it only waits to be destroyed.
    bool closed() const { return closed_; }
    // The score of the song the player was closed on (nothing when none was scored): the main screen
    // shows it.
    const sound::score::ScoreResult& closing_score() const { return closing_score_; }

    MediaPlayer* wmp1 = nullptr;
    BackgroundPicture* Image1 = nullptr;  // the picture between songs
    QTimer Timer1;                        // watchdog, 5000 ms
    QTimer Timer2;                        // poll, 100 ms
    QLabel* playerMsg = nullptr;          // the next song, shown in the top-right corner while a song plays
    QLabel* trackMsg = nullptr;           // what the guests now hear after a change of audio_track, for 2 s
    QTimer trackMsgTimer;                 // hides trackMsg
    sound::score::ScoreBanner* scoreMsg = nullptr;  // the last song's score, over the picture between songs
    UnplayableNote* unplayableMsg = nullptr;        // the last song could not be played, over the picture
    QTimer unplayableMsgTimer;                      // hides unplayableMsg when no song follows
    sound::score::ScoreSession* score = nullptr;    // scores the song that plays

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // play_next(), telling the guests, when `failed` is given, that the song at the head could not be
    // played and why, over the picture of the pause that follows.
    bool advance(std::optional<MediaPlayer::Failure> failed);
    // Puts unplayableMsg in the middle of the picture, above the score banner when that shows too.
    void place_picture_notes();
    void update_player_msg();
    // Shows `text` in the top-left corner over the video for two seconds.
    void show_track_msg(const QString& text);
    // Puts the two notes where they show whole: trackMsg at the top left, playerMsg at the top right,
    // each at most half the screen wide (wrapped onto more lines when longer), and each moved down
    // below any window of the player (the control strip, a panel) that would cover it.
    void place_notes();
    // place_notes() once the windows' events now queued have been handled.
    void queue_place_notes();
    bool notes_queued_ = false;
    // Waits `seconds` with the picture on show; a strip asked for meanwhile opens afterwards.
    void pause_between_songs(int16_t seconds);
    void open_pending_strip();
    // While the video covers the whole window, the window's backing store (a full-screen picture the
    // player drew itself, about 8 MB at 1920 x 1080) is let go once each paint of the player's windows
    // has been shown: Qt makes it anew, and draws everything into it, when something must be drawn
    // again (a note shown or uncovered, the picture after the song).
    void queue_store_release();
    void release_store();
    bool store_release_queued_ = false;

    core::OrderQueue& queue_;
    const core::Settings settings_;
    sound::RecordingControl recording_;
    std::unique_ptr<sound::MixerTarget> mixer_target_;
    core::Flag first_activation = core::kTrue;
    bool activation_queued_ = false;
    bool closed_ = false;
    sound::score::ScoreResult closing_score_;
    bool catalog_failing_ = false;  // the last lookup of the head song failed and was reported
    bool pausing_ = false;          // pause_between_songs() is waiting
    bool strip_pending_ = false;    // a key or click asked for the strip during the pause
    int32_t audio_track_ = 2;
    int32_t applied_track_ = 0;  // audio_track as the poll last applied it (or the player opened with)
};

// What the guests hear with the audio choice `index` on `media`, as the note over the video names it
// ("音軌 2", "左聲道", "雙聲道", "右聲道"); empty where the choice changes nothing (one mono track, no
// sound).
QString audio_track_note(const MediaPlayer& media, int32_t index);

}  // namespace playback
