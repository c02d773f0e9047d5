// small_control_main: the control strip shown over the video when a guest presses a key on the player
// or clicks it. Nine buttons in two rows, each pressed by the digit in its caption: order by number,
// the queue, order by singer, the mixer, skip, pause/play, sing again, close the player, dismiss.
//
// "6" pauses the song and resumes it; a strip opened over a paused song offers "6播放" at once.
//
// The player opens it modally (player::open_control_strip) and owns it. The strip hides itself while
// one of its panels is up and shows itself again when the panel closes. All on the user-interface thread.
#pragma once

#include <QPushButton>
#include <QWidget>
#include <cstdint>

namespace playback {

class player;

class small_control_main : public QWidget {
    Q_OBJECT
  public:
    explicit small_control_main(player* owner);

    void Form_Load();

    // The key handler of all nine buttons and of keys typed on the strip.
    void key_press(int16_t key);

    QPushButton* key_order = nullptr;   // 1點歌
    QPushButton* key_browe = nullptr;   // 2已點
    QPushButton* key_done = nullptr;    // 3歌手
    QPushButton* key_mixer = nullptr;   // 4音效
    QPushButton* key_exit = nullptr;    // 0沒事
    QPushButton* key_next = nullptr;    // 5卡歌
    QPushButton* key_pause = nullptr;   // 6暫停 / 6播放
    QPushButton* key_replay = nullptr;  // 7重唱
    QPushButton* key_gomain = nullptr;  // 8關閉

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    // Hides the strip while `open` shows one of its panels, and shows the strip again afterwards.
    void open_panel(void (*open)(player&));
    void skip();
    void pause_or_play();
    void sing_again();

    player* player_;
    bool panel_open_ = false;  // a panel is up: the strip is hidden on purpose
};

}  // namespace playback
