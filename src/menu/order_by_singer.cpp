// Ordering by singer on the main screen: the walk of ui::SingerWalk, left with "9" back to the top menu.
#include "menu/main_menu.h"

namespace menu {

void main_menu::order_by_singer() {
    singer_walk_->order_by_singer();
}

void main_menu::order_by_singer_do(int16_t key) {
    singer_walk_->order_by_singer_do(key);
}

void main_menu::order_by_singer_do_1(int16_t key) {
    singer_walk_->order_by_singer_do_1(key);
}

void main_menu::order_by_singer_do_2(int16_t key) {
    singer_walk_->order_by_singer_do_2(key);
}

void main_menu::show_singer_page(int16_t page) {
    singer_walk_->show_singer_page(page);
}

void main_menu::show_singer_song_page(int16_t page) {
    singer_walk_->show_singer_song_page(page);
}

}  // namespace menu
