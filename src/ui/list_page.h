// What the paged lists of the main screen and of the in-play panels share: editing the entry typed on
// the keypad, stepping the page, printing a page of a list into a picture area, and printing one row
// of "title--singer" so that it stays inside the area.
//
// Two kinds of page: a numbered page (the song and singer lists), whose rows are numbered across pages
// so that a number names the same row whichever page is on show; and a queue page (the order queue, the
// recordings), whose rows are numbered 1.. on every page. GUI thread only.
#pragma once

#include <QLabel>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

#include "core/order_queue.h"
#include "platform/text_canvas.h"

namespace ui {

// A digit appends to `input`, "." erases its last character (nothing when it is empty). Answers whether
// `key` was one of them.
bool edit_key_input(QString& input, int16_t key);

// "-" steps `page` back while it is above 1, "+" on while it is below `last_page`. Answers whether the
// page changed.
bool step_page(int16_t& page, int16_t key, int last_page);

// Whether `text` reads as a number (empty does not).
bool is_number(const QString& text);

// The 0-based row of a table of `rows` rows that the typed row number `text` names, or -1 when it
// names none (0, past the table, not a number).
int table_row(const QString& text, qsizetype rows);

// The share of the area's font a list row may shrink to before its title is cut short.
inline constexpr double kSmallestRowFont = 0.7;

// Prints one row of a list at the print position: `lead` (a row number, "成功點入:"), the entry's
// `label` and `trail` on one line that ends inside the area. A row too wide is printed in a font
// shrunk just enough, a pixel at a time, down to kSmallestRowFont of the area's font; still too wide,
// the title is cut short with "…". The title is the label up to its last "--" (all of it when it has
// none): the "--" and what follows it (the singer, 插播), the lead and the trail are cut only when they
// alone are too wide, from their end. The area keeps its font; ending the line moves one line of that
// font down.
void print_list_row(platform::TextCanvas& area, const QString& lead, const QString& label,
                    const QString& trail = QString(), bool end_line = true);

// Prints `lines` one under the other from the print position. When they would run past the bottom of
// the area (a wide screen's type in a short area), they are printed in a font shrunk a pixel at a time
// until they fit; the area keeps its font.
void print_menu_lines(platform::TextCanvas& area, const QStringList& lines);

// Prints the file name `name` after `lead` as print_list_row prints a row, on one line that ends inside
// the area: cut short, its beginning (a recording's date and time) and its ending (".wav") are kept and
// "…" stands before the ending.
void print_file_name(platform::TextCanvas& area, const QString& lead, const QString& name,
                     bool end_line = true);

// What the guest is told when ordering did not take a song: the queue is full ("點歌已滿!") when
// `answer` is core::kQueueFull, otherwise the number is no song ("沒這種歌!").
inline const QString kQueueFullMessage = QStringLiteral("點歌已滿!");
// A row number that names no song of the list: said, and the digits cleared, as for a wrong song number.
inline const QString kNoSuchRowMessage = QStringLiteral("沒有這一行");
QString not_queued_message(int answer);

// How a numbered page is printed. SH is the area's inner height and a row is SH / row_divisor high.
struct NumberedPage {
    int rows;               // rows per page; row i of page p shows table row rows * (p - 1) + i - 1
    int row_divisor;        // a row's height is SH / row_divisor
    int number_digits;      // a row number is padded with zeros to this many digits, then "."
    QString footer_suffix;  // printed after "第 p 頁"
    double footer_rows;     // the footer's top is SH - footer_rows row heights
    double heading_rows;    // the heading's top is SH - heading_rows row heights
    bool stop_past_table;   // a row past the table ends the page there: no further rows, no footer
};

// The song list of the main screen: ten rows, "001.", the footer "第 p 頁 選"0"可回主選單".
extern const NumberedPage kSongListPage;

// Prints page `page` of a table of `table_rows` rows into `area`: each row's number and row_text(n)
// directly after it (rows past the table print their number alone, unless the layout stops there),
// then at print column 2 the footer, then `heading` above the footer unless it is null. Text printed
// afterwards goes on the line after the heading. `row_trail`, when given, is printed after a row's text
// and never cut (a play count).
void print_numbered_page(platform::TextCanvas& area, int16_t page, const NumberedPage& layout,
                         qsizetype table_rows, const std::function<QString(int n)>& row_text,
                         const QString& heading = QString(),
                         const std::function<QString(int n)>& row_trail = {});

// The label of song_table row n (empty past the table).
QString song_table_label(int n);

// Queues the song of row `row_text` (1-based, as typed) of song_table into `queue`. When it is queued,
// `redraw` draws the page again and "成功點入:" + the row's label + "...." is printed on the next line. An
// empty row or one outside the table queues nothing; a full queue takes no song.
enum class RowOrder { Queued, NoSong, QueueFull };
RowOrder order_song_table_row(core::OrderQueue& queue, const QString& row_text, platform::TextCanvas& area,
                              const std::function<void()>& redraw);

// Tells the guest in `label` what ordering a typed row gave (nothing for a queued song, a full queue,
// "沒有這一行" for a row that names no song) and clears the typed digits in every case.
void show_row_order(RowOrder order, QString& typed, QLabel& label);

// How a queue page is printed: R rows in bands of SH / (R + 2).
struct QueuePage {
    int rows;                 // R, rows per page; row i of page p shows entry (p - 1) * R + i - 1
    bool bars;                // a green bar under each row
    QString number_suffix;    // printed after the row number
    int number_x;             // left edge of the row number, twips
    int label_column;         // print column of the entry's text
    bool file_names = false;  // the entries are file names (print_file_name), not song labels
};

// Prints page `page` of a queue-like list into `area`: row numbers 1..R, the text of each entry that
// row_text(index) gives (nothing for an empty text), and "第 p 頁" at print column 5, ending the line.
void print_queue_page(platform::TextCanvas& area, int16_t page, const QueuePage& layout,
                      const std::function<QString(int index)>& row_text);

// The last page of a queue page of `rows_per_page` rows that shows a song of `queue` (1 while the queue
// is empty): paging stops there, so every queued song can be reached and no page past the queue.
int16_t last_queue_page(const core::OrderQueue& queue, int rows_per_page);

// The label of the song at `position` in `queue` (empty past the queue).
QString queue_slot_label(const core::OrderQueue& queue, int position);

// A row number typed on a queue page.
struct QueueRow {
    enum class Kind {
        Ignored,   // empty, not a number, or above the rows of a page: the digits stay
        BelowOne,  // 0 (typed as "0" or "00")
        Slot,      // the queue slot shown on that row of the page
    } kind = Kind::Ignored;
    int slot = -1;
};
QueueRow queue_row(const QString& typed, int rows_per_page, int16_t page);

}  // namespace ui
