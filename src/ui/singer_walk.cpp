/*
 * Runs the walk as a small state machine whose state is the screen's menu_state string.
 * order_by_singer() prints the sex menu, and order_by_singer_do() sends each key to the handler of
 * the current state. The two list handlers first let enter_list_state() take the editing keys,
 * then act on Enter, and leave other keys to step_page(). A table has to be loaded before its page
 * is printed, because printing and row lookup both read the shared tables directly.
 */
#include "ui/singer_walk.h"

#include "core/lookups.h"
#include "core/module1.h"
#include "platform/keys.h"

using core::m1;

namespace ui {

SingerWalk::SingerWalk(Screen screen, Options options) : screen_(screen), options_(std::move(options)) {}

void SingerWalk::order_by_singer() {
    screen_.menu_state = QStringLiteral("2");
    screen_.Label1.clear();
    screen_.key_input.clear();
    screen_.Picture1.Cls();
    QStringList lines{QStringLiteral("請輸入曲目種類"), QStringLiteral("1.女歌手"),
                      QStringLiteral("2.男歌手"), QStringLiteral("3.團體or其它")};
    lines << (options_.more_choices.isEmpty() ? QStringList{QString()} : options_.more_choices);
    lines << options_.leave_key + QStringLiteral(".上一目錄");
    for (const QString& line : lines) screen_.Picture1.Print(line);
}

void SingerWalk::order_by_singer_do(int16_t key) {
    // Asked before the state is looked at, so a hot key works in all three states.
    if (options_.hot_key && options_.hot_key(key)) return;
    QString& input = screen_.key_input;
    if (screen_.menu_state == u"2") {
        // This menu acts on a single key: each branch below empties the entry, so the next key
        // starts afresh.
        input += QChar(key);
        screen_.page_no = 1;
        screen_.Label1.clear();
        if (input == u"1" || input == u"2" || input == u"3") {
            // A sex without singers shows a page of numbers alone.
            core::load_singers_by_sex(static_cast<int16_t>(input[0].unicode() - u'1'));
            show_singer_page(1);
            input.clear();
            // Key 0 only moves the state to "2_1"; the page is already printed.
            order_by_singer_do_1(0);
        } else if (input == options_.leave_key) {
            input.clear();
            options_.leave();
        } else if (options_.other_choice) {
            // A copy, because input refers to the screen's own entry, which is emptied before the
            // callback runs.
            const QString choice = input;
            input.clear();
            options_.other_choice(choice);
        } else {
            input.clear();
        }
    } else if (screen_.menu_state == u"2_1") {
        order_by_singer_do_1(key);
        // When Enter has just opened a singer's songs, the state is now "2_2" and the same key
        // runs through the song handler too, with the entry already emptied.
        if (screen_.menu_state == u"2_2") order_by_singer_do_2(key);
    } else if (screen_.menu_state == u"2_2") {
        order_by_singer_do_2(key);
    }
}

bool SingerWalk::order_entry_as_song_number() {
    if (!options_.song_number_first) return false;
    const QString number = screen_.key_input.trimmed();
    const int answer = core::queue_song(screen_.queue, number);
    // A full queue still counts as handled, so the caller does not go on to read the entry as a
    // row number. A negative answer other than this one means the entry was no song number.
    if (answer == core::kQueueFull) {
        screen_.Label1.setText(kQueueFullMessage);
    } else if (answer < 0) {
        return false;
    } else {
        screen_.Label1.setText(core::song_name_of(number));
    }
    screen_.key_input.clear();
    return true;
}

bool SingerWalk::enter_list_state(const QString& state, int16_t key) {
    // The state is set before the key is examined, which is what lets key 0 serve as a plain entry
    // into the state.
    screen_.menu_state = state;
    if (key == 0) return true;
    if (!edit_key_input(screen_.key_input, key)) return false;
    screen_.Label1.setText(screen_.key_input);
    return true;
}

void SingerWalk::order_by_singer_do_1(int16_t key) {
    if (enter_list_state(QStringLiteral("2_1"), key)) return;
    QString& input = screen_.key_input;
    if (key == platform::kKeyEnter) {
        // Tested ahead of the song number and the row lookup, so "0" goes back whatever the
        // options say.
        if (input == u"0") {
            order_by_singer();
            return;
        }
        if (order_entry_as_song_number() || !is_number(input)) return;
        const int row = table_row(input, m1().singer_table.size());
        // Stays false when there is no such row, so a missing row and a row whose code is not a
        // number end the same way.
        bool ok = false;
        const int code = row < 0 ? 0 : m1().singer_table[row].code.toInt(&ok);
        if (!ok) {  // row 0, an empty row or one past the table
            if (options_.clear_entry_naming_no_singer) {
                input.clear();
                screen_.Label1.clear();
            }
            return;
        }
        if (!core::load_songs_by_singer(code)) return;  // the digits stay
        screen_.chosen_singer_name = core::singer_name_of(code);
        input.clear();
        screen_.Label1.clear();
        // The page must be saved before it is reset. A singer chosen on page 3 leaves singer_page
        // 3 and page_no 1, and "0" in the song list brings page 3 back.
        screen_.singer_page = screen_.page_no;
        screen_.page_no = 1;
        show_singer_song_page(1);
        screen_.menu_state = QStringLiteral("2_2");
        return;
    }
    if (step_page(screen_.page_no, key, m1().max_page)) show_singer_page(screen_.page_no);
}

void SingerWalk::order_by_singer_do_2(int16_t key) {
    if (enter_list_state(QStringLiteral("2_2"), key)) return;
    QString& input = screen_.key_input;
    if (key == platform::kKeyEnter) {
        if (!is_number(input)) return;
        if (input == u"0") {
            screen_.Label1.clear();
            input.clear();
            screen_.menu_state = QStringLiteral("2_1");
            screen_.page_no = screen_.singer_page;
            // The singer list is printed from singer_table as it stands, without loading it again.
            show_singer_page(screen_.page_no);
            return;
        }
        // With song_number_first set, an entry that is both a song number and a row is ordered as
        // the song number.
        if (order_entry_as_song_number()) return;
        if (table_row(input, m1().song_table.size()) < 0) {
            // A row outside the table orders nothing; the page is drawn afresh for the next try.
            show_singer_song_page(screen_.page_no);
            input.clear();
            screen_.Label1.setText(kNoSuchRowMessage);
            return;
        }
        // The redraw callback reads page_no when it is called, so it prints the page then on show.
        show_row_order(order_song_table_row(screen_.queue, input, screen_.Picture1,
                                            [this] { show_singer_song_page(screen_.page_no); }),
                       input, screen_.Label1);
        return;
    }
    if (step_page(screen_.page_no, key, m1().max_page)) show_singer_song_page(screen_.page_no);
}

void SingerWalk::show_singer_page(int16_t page) {
    const auto& table = m1().singer_table;
    print_numbered_page(screen_.Picture1, page, options_.singer_page, table.size(),
                        [&table](int n) { return table[n].name; });
}

void SingerWalk::show_singer_song_page(int16_t page) {
    print_numbered_page(screen_.Picture1, page, options_.song_page, m1().song_table.size(), song_table_label,
                        QStringLiteral("歌手:") + screen_.chosen_singer_name);
}

}  // namespace ui
