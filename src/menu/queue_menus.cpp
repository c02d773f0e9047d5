// The order queue on the main screen: ordering by song number, deleting a queued song, and moving one
// to the head of the queue (插播). All three show the queue eight songs to a page.
#include <cmath>

#include "core/lookups.h"
#include "core/module1.h"
#include "menu/main_menu.h"
#include "platform/keys.h"
#include "ui/list_page.h"

using core::m1;

namespace menu {

namespace {

const QString kOrderFooter = QStringLiteral("曲目點歌 選 \"0\" 可回主目錄");
const QString kDeleteFooter = QStringLiteral("刪除點歌 選 \"0\" 可回主目錄");
const QString kInsertFooter = QStringLiteral("插歌功能 選 \"0\" 可回主目錄");

}  // namespace

void main_menu::show_queue_page(int16_t page) {
    show_bar_page(page, [this](int position) { return ui::queue_slot_label(queue_, position); });
}

void main_menu::enter_queue_state(const QString& state, const QString& footer) {
    use_list_captions();
    menu_state = state;
    Label1->clear();
    key_input.clear();
    Picture1->Cls();
    page_no = 1;
    show_queue_page(1);
    Picture1->Print(footer);
}

bool main_menu::queue_state_key(int16_t key, const QString& footer) {
    if (platform::is_digit_key(key) || key == platform::kKeyDot) {
        edit_key_input(key);
        Label1->setText(key_input + QLatin1Char('\n'));
        return true;
    }
    if (key == platform::kKeyMinus || key == platform::kKeyPlus) {
        if (ui::step_page(page_no, key, ui::last_queue_page(queue_, m1().lines_per_page))) {
            show_queue_page(page_no);
            Picture1->Print(footer);
        }
        return true;
    }
    if (key != platform::kKeyEnter) return true;  // other keys do nothing here
    if (key_input == u"0") {
        show_main_menu();
        return true;
    }
    return false;
}

int main_menu::queue_slot_of_row(const QString& row_text) {
    const ui::QueueRow row = ui::queue_row(row_text, m1().lines_per_page, page_no);
    if (row.kind == ui::QueueRow::Kind::BelowOne) {
        Label1->setText(QStringLiteral(" 輸入錯誤!"));
        key_input.clear();
    }
    return row.kind == ui::QueueRow::Kind::Slot ? row.slot : -1;
}

void main_menu::order_by_song_num() {
    // Intended: the footer ends in a blank on entering, and without it after paging or ordering.
    enter_queue_state(QStringLiteral("3"), kOrderFooter + QLatin1Char(' '));
}

void main_menu::order_by_song_num_do(int16_t key) {
    if (queue_state_key(key, kOrderFooter)) return;
    const int slot = core::queue_song(queue_, key_input);
    if (slot < 0) {
        Label1->setText(ui::not_queued_message(slot));
    } else {
        page_no = static_cast<int16_t>((slot + m1().lines_per_page) / m1().lines_per_page);
        show_queue_page(page_no);
        Picture1->Print(kOrderFooter);
        Label1->setText(core::song_name_of(key_input));
    }
    key_input.clear();
}

void main_menu::delete_song() {
    enter_queue_state(QStringLiteral("4"), kDeleteFooter);
}

void main_menu::delete_song_do(int16_t key) {
    if (queue_state_key(key, kDeleteFooter)) return;
    const int q = queue_slot_of_row(key_input);
    if (q < 0) return;
    if (q >= queue_.size()) {
        Label1->setText(QStringLiteral("沒歌可刪!"));
    } else {
        Label1->setText(QStringLiteral("刪了:") + core::song_name_of(queue_.at(q).number));
        queue_.remove(q);
        show_queue_page(page_no);
        Picture1->Print(kDeleteFooter);
    }
    key_input.clear();
}

void main_menu::intter_song() {
    enter_queue_state(QStringLiteral("5"), kInsertFooter);
}

void main_menu::intter_song_do(int16_t key) {
    if (queue_state_key(key, kInsertFooter)) return;
    const int q = queue_slot_of_row(key_input);
    if (q < 0) return;
    if (q >= queue_.size()) {
        Label1->setText(QStringLiteral("沒歌可插!"));
    } else {
        queue_.move_to_front(q, 0, core::song_name_of(queue_.at(q).number));
        Label1->clear();
        show_queue_page(page_no);
        Picture1->Print(kInsertFooter);
    }
    key_input.clear();
}

}  // namespace menu
