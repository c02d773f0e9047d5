#include "playback/small_ordersong.h"

#include "core/lookups.h"
#include "platform/keys.h"
#include "platform/modal.h"
#include "playback/in_play_panels.h"
#include "playback/player.h"
#include "ui/list_page.h"

namespace playback {

small_ordersong::small_ordersong(player* owner) : InPlayPanel(owner) {
    Form_Load();
}

void small_ordersong::Form_Load() {
    lay_out({.column_share = 0.18,
             .label_font = 18,
             .key_font = 15,
             .paged_list = false,
             .hint = QStringLiteral("選\"0\"離開"),
             .focus_ms = 2000});
    key_input.clear();
    Label1->clear();
}

void small_ordersong::handle_key(int16_t key) {
    if (owner_->hot_key(key)) return;
    if (ui::edit_key_input(key_input, key)) {
        Label1->setText(key_input);
        return;
    }
    if (key != platform::kKeyEnter) return;
    if (key_input == u"0") {
        leave();
        return;
    }
    const int answer = core::queue_song(owner_->queue(), key_input);
    if (answer >= 0) {
        Label1->setText(core::song_name_of(key_input).trimmed());
    } else {
        Label1->setText(ui::not_queued_message(answer));
    }
    key_input.clear();
}

void open_order_song_panel(player& owner) {
    small_ordersong panel(&owner);
    platform::show_modal(panel);
}

}  // namespace playback
