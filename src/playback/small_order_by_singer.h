// small_order_by_singer: the in-play panel that orders by singer ("3歌手" on the control strip): the
// main screen's walk (sex menu, singers, one singer's songs) in a smaller list, five singers or four
// songs to a page. Here "0" alone leaves the sex menu, "*" and "/" act on the song first, and an entry
// in either list is tried as a song number before it is taken as a row number. Its sex menu also
// offers the chart and the new songs (ui::ChartWalk), four to a page, left back to the sex menu.
//
// The panel keeps its own page and chosen singer; the lists it opens fill the shared singer_table and
// song_table. Opened by open_singer_panel, which owns it. GUI thread only.
#pragma once

#include <memory>

#include "playback/in_play_panel.h"
#include "ui/chart_walk.h"
#include "ui/singer_walk.h"

namespace playback {

class small_order_by_singer : public InPlayPanel {
    Q_OBJECT
  public:
    explicit small_order_by_singer(player* owner);

    void Form_Load();
    // Every activation starts again at the sex menu.
    void Form_Activate() override;

    void order_by_singer();
    void order_by_singer_do(int16_t key);
    void order_by_singer_do_1(int16_t key);
    void order_by_singer_do_2(int16_t key);
    void show_singer_page(int16_t page);
    void show_singer_song_page(int16_t page);

    QString menu_state = QStringLiteral("2");  // "2", "2_1" or "2_2"; the chart's "8", "8_1", "9_1"
    int16_t singer_page = 1;                   // singer page to go back to from a singer's songs
    QString chosen_singer_name;                // singer whose songs are listed

  protected:
    void handle_key(int16_t key) override;

  private:
    std::unique_ptr<ui::SingerWalk> walk_;
    std::unique_ptr<ui::ChartWalk> chart_;  // "8.排行榜" and "9.新歌" of the sex menu
};

}  // namespace playback
