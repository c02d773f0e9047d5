#include "playback/small_order_by_singer.h"

#include "core/module1.h"
#include "platform/modal.h"
#include "playback/in_play_panels.h"
#include "playback/player.h"

namespace playback {

small_order_by_singer::small_order_by_singer(player* owner) : InPlayPanel(owner) {
    walk_ = std::make_unique<ui::SingerWalk>(
        ui::SingerWalk::Screen{menu_state, key_input, owner->queue(), page_no, singer_page,
                               chosen_singer_name, *Label1, *Picture1},
        ui::SingerWalk::Options{
            .leave_key = QStringLiteral("0"),
            .leave = [this] { leave(); },
            .hot_key = [owner](int16_t key) { return owner->hot_key(key) != core::kFalse; },
            .song_number_first = true,
            .clear_entry_naming_no_singer = true,
            .singer_page = {5, 7, 2, QString(), 1.3, 0, true},
            .song_page = {4, 7, 2, QString(), 0.8, 2.8, true},
            .more_choices = {QStringLiteral("8.排行榜"), QStringLiteral("9.新歌")},
            .other_choice =
                [this](const QString& choice) {
                    if (choice == u"8") chart_->show_chart();
                    if (choice == u"9") chart_->show_new_songs();
                    return choice == u"8" || choice == u"9";
                },
        });
    chart_ = std::make_unique<ui::ChartWalk>(
        ui::ChartWalk::Screen{menu_state, key_input, owner->queue(), page_no, *Label1, *Picture1},
        ui::ChartWalk::Options{
            .leave = [this] { order_by_singer(); },
            .hot_key = [owner](int16_t key) { return owner->hot_key(key) != core::kFalse; },
            .song_number_first = true,
            .song_page = {4, 7, 2, QString(), 0.8, 2.8, true},
        });
    Form_Load();
}

void small_order_by_singer::Form_Load() {
    lay_out({.column_share = 0.16,
             .label_font = 15,
             .key_font = 13,
             .paged_list = true,
             .hint = QStringLiteral("0回主選單"),
             .focus_ms = 3000});
    page_no = 1;
    singer_page = 1;
    key_input.clear();
    Label1->clear();
    order_by_singer();
}

void small_order_by_singer::Form_Activate() {
    InPlayPanel::Form_Activate();
    order_by_singer();
}

void small_order_by_singer::handle_key(int16_t key) {
    if (ui::ChartWalk::owns(menu_state)) {
        chart_->key_press(key);
        return;
    }
    order_by_singer_do(key);
}

void small_order_by_singer::order_by_singer() {
    walk_->order_by_singer();
}

void small_order_by_singer::order_by_singer_do(int16_t key) {
    walk_->order_by_singer_do(key);
}

void small_order_by_singer::order_by_singer_do_1(int16_t key) {
    walk_->order_by_singer_do_1(key);
}

void small_order_by_singer::order_by_singer_do_2(int16_t key) {
    walk_->order_by_singer_do_2(key);
}

void small_order_by_singer::show_singer_page(int16_t page) {
    walk_->show_singer_page(page);
}

void small_order_by_singer::show_singer_song_page(int16_t page) {
    walk_->show_singer_song_page(page);
}

void open_singer_panel(player& owner) {
    small_order_by_singer panel(&owner);
    platform::show_modal(panel);
}

}  // namespace playback
