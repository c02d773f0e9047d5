// The chart (排行榜) and the new songs (新歌) on the main screen: the lists of ui::ChartWalk ten to a
// page, left back to the top menu.
#include "menu/main_menu.h"

namespace menu {

ui::ChartWalk& main_menu::chart_walk() {
    if (!chart_walk_) {
        chart_walk_ = std::make_unique<ui::ChartWalk>(
            ui::ChartWalk::Screen{menu_state, key_input, queue_, page_no, *Label1, *Picture1},
            ui::ChartWalk::Options{
                .leave = [this] { show_main_menu(); },
                .hot_key = {},
                .song_number_first = false,
                .song_page = ui::kSongListPage,
            });
    }
    return *chart_walk_;
}

void main_menu::show_chart() {
    chart_walk().show_chart();
}

void main_menu::show_new_songs() {
    // Without new songs the top menu stays, with the message in the label.
    if (!chart_walk().show_new_songs()) key_input.clear();
}

void main_menu::chart_do(int16_t key) {
    if (ui::ChartWalk::owns(menu_state)) chart_walk().key_press(key);
}

}  // namespace menu
