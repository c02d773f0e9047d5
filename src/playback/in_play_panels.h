// The panels the control strip opens over the playing song. Each loads its window, shows it modally
// and returns when the guests leave it; the strip then shows itself again.
#pragma once

namespace playback {

class player;

void open_order_song_panel(player& owner);  // "1點歌": small_ordersong
void open_queue_panel(player& owner);       // "2已點": small_inttersong
void open_singer_panel(player& owner);      // "3歌手": small_order_by_singer
void open_mixer_panel(player& owner);       // "4音效": the mixer panel of sound/, on this player's song

}  // namespace playback
