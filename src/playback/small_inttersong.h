// small_inttersong: the in-play queue panel ("2已點" on the control strip). It shows the order queue
// five songs to a page; typing a row number moves that song forward to be sung third (after the song
// playing and the next one), its label then reading title + "--插播"; typing a catalog song number
// orders that song. Enter "0" leaves.
//
// While it is open the page is drawn again at each change of the player's queue (a song sung or
// skipped, one ordered from a phone), so the list follows the queue. Opened by open_queue_panel,
// which owns it. GUI thread only.
#pragma once

#include "playback/in_play_panel.h"

namespace playback {

class small_inttersong : public InPlayPanel {
    Q_OBJECT
  public:
    explicit small_inttersong(player* owner);

    void Form_Load();
    void Form_Activate() override;

    // Draws page `page` of the queue: rows 1..panel_rows with the labels of the songs they show, the
    // page number and "插播功能".
    void show_order_menu(int16_t page);

    int16_t panel_rows = 5;  // rows per page

  protected:
    void handle_key(int16_t key) override;

  private:
    // Moves the song at queue slot `slot` to slot 2, or says why it does not move.
    void move_forward(int slot);
};

}  // namespace playback
