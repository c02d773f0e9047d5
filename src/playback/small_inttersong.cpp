#include "playback/small_inttersong.h"

#include "core/lookups.h"
#include "core/module1.h"
#include "platform/keys.h"
#include "platform/modal.h"
#include "playback/in_play_panels.h"
#include "playback/player.h"
#include "ui/list_page.h"

namespace playback {

namespace {

// The queue slot that is sung third: the moved song goes here.
constexpr int kInsertSlot = 2;

}  // namespace

small_inttersong::small_inttersong(player* owner) : InPlayPanel(owner) {
    // The list follows the queue: a song sung, skipped or ordered from a phone.
    connect(&owner->queue(), &core::OrderQueue::changed, this, [this] { show_order_menu(page_no); });
    Form_Load();
}

void small_inttersong::Form_Load() {
    lay_out({.column_share = 0.16,
             .label_font = 15,
             .key_font = 13,
             .paged_list = true,
             .hint = QStringLiteral("選\"0\"離開"),
             .focus_ms = 3000});
    page_no = 1;
    panel_rows = 5;
    key_input.clear();
    Label1->clear();
}

void small_inttersong::Form_Activate() {
    InPlayPanel::Form_Activate();
    place_window();
    show_order_menu(page_no);
}

void small_inttersong::show_order_menu(int16_t page) {
    const core::OrderQueue& queue = owner_->queue();
    ui::print_queue_page(*Picture1, page, {panel_rows, false, QString(), 10, 4},
                         [&queue](int position) { return ui::queue_slot_label(queue, position); });
    Picture1->Print(QStringLiteral("插播功能"));
}

void small_inttersong::handle_key(int16_t key) {
    if (owner_->hot_key(key)) return;
    if (ui::edit_key_input(key_input, key)) {
        Label1->setText(key_input + QStringLiteral("\n\r"));  // intended: a line feed, then a return
        return;
    }
    if (key == platform::kKeyMinus || key == platform::kKeyPlus) {
        // Paging stops at the last page that still shows a slot of the queue (1001 at five rows).
        ui::step_page(page_no, key, (core::OrderQueue::kCapacity + panel_rows - 1) / panel_rows);
        show_order_menu(page_no);
        return;
    }
    if (key != platform::kKeyEnter || !ui::is_number(key_input)) return;
    if (key_input == u"0") {
        leave();
        return;
    }
    const QString number = key_input.trimmed();
    const int answer = core::queue_song(owner_->queue(), number);
    if (answer >= 0 || answer == core::kQueueFull) {
        Label1->setText(answer >= 0 ? core::song_name_of(number) : ui::kQueueFullMessage);
        key_input.clear();
        show_order_menu(page_no);
        return;
    }
    const ui::QueueRow row = ui::queue_row(key_input, panel_rows, page_no);
    switch (row.kind) {
        case ui::QueueRow::Kind::Ignored:
            return;  // a number above the rows of a page stays for the guest to correct
        case ui::QueueRow::Kind::BelowOne:
            Label1->setText(QStringLiteral("輸入錯誤"));
            break;
        case ui::QueueRow::Kind::Slot:
            move_forward(row.slot);
            break;
    }
    key_input.clear();
}

void small_inttersong::move_forward(int slot) {
    core::OrderQueue& queue = owner_->queue();
    if (slot >= queue.size()) {
        Label1->setText(QStringLiteral("沒歌可插!"));
        return;
    }
    if (slot < kInsertSlot) {
        Label1->setText(QStringLiteral("這種歌不用插播了啦!"));
        return;
    }
    queue.move_to_front(slot, kInsertSlot, core::song_name_of(queue.at(slot).number));
    Label1->clear();
    show_order_menu(page_no);
}

void open_queue_panel(player& owner) {
    small_inttersong panel(&owner);
    // Blocks until the panel closes, which the control strip's open_panel relies on and which
    // keeps the local `panel` alive while shown.
    platform::show_modal(panel);
}

}  // namespace playback
