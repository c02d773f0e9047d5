// Ordering by singer: female singers, male singers or groups, a singer by row number, then the
// singer's songs by row number; going back returns to the singer page the guest left.
#include <cmath>

#include "core/lookups.h"
#include "core/module1.h"
#include "menu/main_menu.h"
#include "platform/keys.h"

using core::m1;

namespace menu {

namespace {

bool is_number(const QString& text) {
    bool ok = false;
    text.toDouble(&ok);
    return ok;
}

// The table row (0-based) of typed row `text`, or -1 when it names none of `rows` rows.
int table_row(const QString& text, qsizetype rows) {
    bool ok = false;
    const qlonglong row = text.toLongLong(&ok);
    return ok && row >= 1 && row <= rows ? static_cast<int>(row - 1) : -1;
}

}  // namespace

void main_menu::order_by_singer() {
    menu_state = QStringLiteral("2");
    Label1->clear();
    key_input.clear();
    Picture1->Cls();
    for (const char16_t* line :
         {u"請輸入曲目種類", u"1.女歌手", u"2.男歌手", u"3.團體or其它", u"", u"9.上一目錄"}) {
        Picture1->Print(QString::fromUtf16(line));
    }
}

void main_menu::order_by_singer_do(int16_t key) {
    if (menu_state == u"2") {
        key_input += QChar(key);
        m1().page_no = 1;
        Label1->clear();
        if (key_input == u"1" || key_input == u"2" || key_input == u"3") {
            core::load_singers_by_sex(static_cast<int16_t>(key_input[0].unicode() - u'1'));
            show_singer_page(1);
            key_input.clear();
            order_by_singer_do_1(0);
        } else if (key_input == u"9") {
            show_main_menu();
        } else {
            key_input.clear();
        }
    } else if (menu_state == u"2_1") {
        order_by_singer_do_1(key);
        if (menu_state == u"2_2") order_by_singer_do_2(key);
    } else if (menu_state == u"2_2") {
        order_by_singer_do_2(key);
    }
}

void main_menu::order_by_singer_do_1(int16_t key) {
    menu_state = QStringLiteral("2_1");
    if (key == 0 || edit_key_input(key)) return;
    if (key == platform::kKeyEnter) {
        if (key_input == u"0") {
            order_by_singer();
            return;
        }
        if (!is_number(key_input)) return;
        const int row = table_row(key_input, m1().singer_table.size());
        if (row < 0) return;
        bool ok = false;
        const int code = m1().singer_table[row].code.toInt(&ok);
        if (!ok) return;  // an empty row
        if (!core::load_songs_by_singer(static_cast<int16_t>(code))) return;
        m1().chosen_singer_name = core::singer_name_of(static_cast<int16_t>(code));
        key_input.clear();
        Label1->clear();
        singer_page = m1().page_no;
        m1().page_no = 1;
        show_singer_song_page(1);
        menu_state = QStringLiteral("2_2");
        return;
    }
    if (step_page(key)) show_singer_page(m1().page_no);
}

void main_menu::order_by_singer_do_2(int16_t key) {
    menu_state = QStringLiteral("2_2");
    if (key == 0 || edit_key_input(key)) return;
    if (key == platform::kKeyEnter) {
        if (!is_number(key_input)) return;
        if (key_input == u"0") {
            Label1->clear();
            key_input.clear();
            menu_state = QStringLiteral("2_1");
            m1().page_no = singer_page;
            show_singer_page(m1().page_no);
            return;
        }
        if (table_row(key_input, m1().song_table.size()) < 0) {
            // A row outside the table orders nothing; the page is drawn afresh for the next try.
            show_singer_song_page(m1().page_no);
            key_input.clear();
            Label1->clear();
            return;
        }
        order_song_table_row(key_input, [this] { show_singer_song_page(m1().page_no); });
        return;
    }
    if (step_page(key)) show_singer_song_page(m1().page_no);
}

void main_menu::show_singer_page(int16_t page) {
    show_numbered_page(page, 12, [](int n) {
        const auto& table = m1().singer_table;
        return n < table.size() ? table[n].name : QString();
    });
}

void main_menu::show_singer_song_page(int16_t page) {
    show_song_list_page(page, QStringLiteral("歌手:") + m1().chosen_singer_name);
}

}  // namespace menu
