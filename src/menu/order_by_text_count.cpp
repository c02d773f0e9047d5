// Ordering by title length: a kind, then a title length, then songs by row number from a paged list.
#include <cmath>

#include "core/lookups.h"
#include "core/module1.h"
#include "menu/main_menu.h"
#include "platform/keys.h"
#include "ui/list_page.h"

using core::m1;

namespace menu {

void main_menu::order_by_text_count() {
    menu_state = QStringLiteral("1");
    Label1->clear();
    key_input.clear();
    Picture1->Cls();
    for (const char16_t* line : {u"請輸入曲目種類", u"0.台語", u"1.國語", u"2.客語", u"3.英語", u"4.日語",
                                 u"5.兒歌", u"6.其它", u"7.粵語", u"9.上一目錄"}) {
        Picture1->Print(QString::fromUtf16(line));
    }
}

void main_menu::order_by_text_count_do(int16_t key) {
    if (menu_state == u"1") {
        if (platform::is_entry_key(key)) {
            key_input += QChar(key);
            Label1->setText(key_input);
            Label1->clear();  // intended: the kind menu shows no entry, a kind key acts at once
        }
        if (key_input.size() == 1 && key_input[0] >= u'0' && key_input[0] <= u'7') {
            chosen_kind = static_cast<int16_t>(key_input[0].unicode() - u'0');
            menu_state = QStringLiteral("1_1");
            order_by_text_count_do_1(0);
        } else if (key_input == u"9") {
            menu_state = QStringLiteral("0");
            key_input.clear();
            show_main_menu();
        } else {
            key_input.clear();
        }
    } else if (menu_state == u"1_1") {
        order_by_text_count_do_1(key);
        if (menu_state == u"1_2") order_by_text_count_do_2(key);
    } else if (menu_state == u"1_2") {
        order_by_text_count_do_2(key);
    }
}

void main_menu::order_by_text_count_do_1(int16_t key) {
    menu_state = QStringLiteral("1_1");
    if (key == 0) {
        Picture1->Cls();
        Picture1->Print(QStringLiteral("請輸入您所想要瀏覽的 "));
        Picture1->Print(m1().kind_names[chosen_kind] + QStringLiteral(" 歌的字數,"));
        Picture1->Print(QStringLiteral("然後再按確定開始選歌.."));
        Picture1->Print(QString());
        // Intended: the line ends in the key code, which is always 0 here ("...0").
        Picture1->Print(QStringLiteral("選\"0\"可回主目錄...") + QString::number(key));
        key_input.clear();
        Label1->clear();
        return;
    }
    if (edit_key_input(key) || key != platform::kKeyEnter) return;
    if (!ui::is_number(key_input)) return;
    if (key_input == u"0") {
        show_main_menu();
        return;
    }
    // Any length of ten or more lists the long titles; a longer typed number means the same.
    const int16_t length = static_cast<int16_t>(std::min(key_input.toDouble(), 32767.0));
    if (core::load_songs_by_kind(chosen_kind, length)) {
        key_input.clear();
        Label1->clear();
        page_no = 1;
        show_kind_song_page(1);
        menu_state = QStringLiteral("1_2");
    } else {
        Label1->setText(QStringLiteral("沒有這種組合!!"));
        key_input.clear();
    }
}

void main_menu::order_by_text_count_do_2(int16_t key) {
    menu_state = QStringLiteral("1_2");
    if (key == 0 || edit_key_input(key)) return;
    if (key == platform::kKeyEnter) {
        if (!ui::is_number(key_input)) return;
        if (key_input == u"0") {
            order_by_text_count();
            return;
        }
        ui::show_row_order(
            ui::order_song_table_row(queue_, key_input, *Picture1, [this] { show_kind_song_page(page_no); }),
            key_input, *Label1);
        return;
    }
    if (step_page(key)) show_kind_song_page(page_no);
}

void main_menu::show_kind_song_page(int16_t page) {
    ui::print_numbered_page(*Picture1, page, ui::kSongListPage, m1().song_table.size(), ui::song_table_label,
                            m1().kind_names[chosen_kind] + QStringLiteral(" 類"));
}

}  // namespace menu
