// small_ordersong: the in-play panel that orders a song by its number ("1點歌" on the control strip).
// The guest types a song number and Enter: the song joins the end of the queue and its title shows in
// Label1, or "沒這種歌!" when the catalog has no such number. Enter "0" leaves. It has no list and no
// states; "-" and "+" do nothing here.
//
// Opened by open_order_song_panel, which owns it. GUI thread only.
#pragma once

#include "playback/in_play_panel.h"

namespace playback {

class small_ordersong : public InPlayPanel {
    Q_OBJECT
  public:
    explicit small_ordersong(player* owner);

    void Form_Load();

  protected:
    void handle_key(int16_t key) override;
};

}  // namespace playback
