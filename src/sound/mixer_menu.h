// mixer_menu: the mixer panel the control strip's "4音效" opens over the playing song. It sets the music
// volume of the player's media in steps of ten, chooses the audio channel (audio_track, which the player
// applies within 100 ms), and starts or restarts the recording of the guests' singing. The key-change
// row ("音調") is greyed ("--", "++") unless Setting.ini asks for it (KeyChange = 1); then "7降" and "8升",
// or the keys 7 and 8, lower and raise the song's key a semitone at a time and Label5 shows the key
// ("0", "+2", "−3").
//
// Keys: every key typed while a button other than the record button has the focus goes to
// Form_KeyPress; the record button swallows the keys typed while it has the focus, so after a click on
// "9錄音" typed keys do nothing until another button is clicked. "4-" has the focus when the panel opens.
//
// The strip opens it through open_mixer_panel with the player's MixerTarget, which owns the panel for the
// time it is up; the target's window is its parent, and it and the player's recording control and
// settings must outlive it. While it exists, its record button follows the recording: "錄音中" while a
// take runs, "錄音失敗" when the last take could not be written, else "9錄音" (the recording control
// signals when a take ends or fails). When the last take found no
// microphone, a line under the buttons says "沒有偵測到麥克風" and the button is "9錄音" again.
// User-interface thread only.
#pragma once

#include <QLabel>
#include <QPushButton>
#include <QWidget>
#include <array>
#include <cstdint>

#include "core/order_queue.h"
#include "core/settings.h"
#include "sound/mixer_target.h"
#include "sound/recording_control.h"

namespace sound {

class mixer_menu : public QWidget {
    Q_OBJECT
  public:
    // What the panel works with besides the target's song, all of it the player's.
    struct Parts {
        const core::OrderQueue& queue;   // the queue the target sings: a recording is named after its head
        RecordingControl& recording;     // the takes of the guests' singing
        const core::Settings& settings;  // KeyChange, RecordPath and the panel's place
    };
    mixer_menu(MixerTarget* target, Parts parts);

    void Form_Load();

    // The panel's key handler: the player's hot keys first, then '0' leaves, '1' left channel (audio
    // choice 1), '2' centre (2), '3' right (3), '4' volume down, '5' volume up, '6' the singing score off
    // or on again (where Setting.ini turns scoring on), '7' the key a semitone down, '8' up (where
    // Setting.ini allows key change), '9' the record action. Other keys do nothing.
    void Form_KeyPress(int16_t key);

    void vol_music_Click(int index);  // 0 "4-", 1 "5+"
    void vol_mic_Click(int index);    // 0 "1左", 1 "2中", 2 "3右"
    void tune_key_Click(int index);   // 0 "7降", 1 "8升"
    void cmdRecord_Click();
    void Command1_Click();  // "0離開"

    QLabel* Label2 = nullptr;  // 音樂
    std::array<QPushButton*, 2> vol_music{};
    QLabel* lb_vol_music = nullptr;  // volume in tenths
    QLabel* Label3 = nullptr;        // 聲道
    std::array<QPushButton*, 3> vol_mic{};
    QLabel* Label4 = nullptr;  // 音調
    std::array<QPushButton*, 2> tune_key{};
    QLabel* Label5 = nullptr;  // the key, where the key can be changed
    QLabel* Label6 = nullptr;  // the channel last chosen with a button
    QPushButton* cmdRecord = nullptr;
    QPushButton* Command1 = nullptr;
    QPushButton* score_key = nullptr;  // "6評分開" / "6評分關" under "0離開", where the venue scores
    QLabel* lb_record_note = nullptr;  // "沒有偵測到麥克風" under the buttons, shown after such a take

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void change_volume(int step);
    // The song's key `step` semitones from where it is, within the player's range; nothing unless
    // Setting.ini allows key change.
    void change_key(int step);
    // The record button's caption and the note under the buttons, from the recording's state; the
    // panel grows to hold the note while it shows.
    void show_record_state();
    void show_key();
    void show_score_key();
    // Record: only while the song plays. Starts a recording of the head song from its beginning under a
    // name no kept take has, or, while one runs, records it again under the same name in place of the old
    // one. A take that cannot be written leaves the button saying so.
    void record();

    MixerTarget* target_;
    const core::OrderQueue& queue_;
    RecordingControl& recording_;
    const core::Settings& settings_;
    bool restarting_ = false;  // the record action is restarting the song: its caption stays as set
};

// "4音效" on the control strip: shows the panel modally over the target's window until it is left.
void open_mixer_panel(MixerTarget& target, mixer_menu::Parts parts);

}  // namespace sound
