/*
 * Turns typed digits into row indexes and draws list pages whose rows are measured before they are
 * printed. The two page printers work out each row's position, fetch its text through a callback
 * and hand it to print_list_row or print_file_name, which fit the text and then print it. The
 * index arithmetic of table_row and queue_row mirrors that of the page printers, so a change to
 * one side must be made on the other. No state is kept here between calls; the canvas's print
 * position and font carry over from one step to the next, so the order of the drawing calls
 * matters.
 */
#include "ui/list_page.h"

#include <algorithm>
#include <cmath>

#include "core/lookups.h"
#include "core/module1.h"
#include "platform/keys.h"
#include "platform/screen.h"

using core::m1;

namespace ui {

namespace {

int round_twips(double twips) {
    return static_cast<int>(std::lround(twips));
}

// One pixel of a font, in points (20 twips a point).
constexpr double kPointsPerPixel = platform::kTwipsPerPixel / 20.0;

struct FittedRow {
    QString text;
    double points;
};

// Drops the last character of `text` (both halves of a surrogate pair).
void chop_character(QString& text) {
    // Removing only the low half would leave a lone high surrogate that is no character. The size
    // test comes first, so back() is not called on an empty text.
    text.chop(text.size() >= 2 && text.back().isLowSurrogate() ? 2 : 1);
}

// The text and size a row of lead + head + kept + trail is printed in: the whole row in the area's font
// shrunk a pixel at a time down to kSmallestRowFont of it; still too wide, `head` is cut short with "…";
// with all of `head` gone, the rest is cut from its end, so that the row always ends inside the area.
FittedRow fit_row(const platform::TextCanvas& area, const QString& lead, QString head, const QString& kept,
                  const QString& trail) {
    // Room is counted from the current print position, so the caller must set that before the row
    // is fitted.
    const int room = area.ScaleWidth() - area.CurrentX();
    const QString whole = lead + head + kept + trail;
    const double base = area.FontSize();
    const double smallest = kSmallestRowFont * base;
    for (double points = base; points > smallest; points -= kPointsPerPixel) {
        if (area.TextWidth(whole, points) <= room) return {whole, points};
    }
    // The steps down from the base size rarely land on the smallest size exactly, so it is tried
    // on its own before any text is cut.
    if (area.TextWidth(whole, smallest) <= room) return {whole, smallest};
    const QChar ellipsis(0x2026);
    QString row = whole;
    while (!head.isEmpty()) {
        chop_character(head);
        row = lead + head + ellipsis + kept + trail;
        if (area.TextWidth(row, smallest) <= room) return {row, smallest};
    }
    // Starts from the last row tried, which is lead + "…" + kept + trail once a title has been
    // used up, or the whole row if there was no title. Cutting from the end takes the trail first,
    // then kept, then the lead, and stops when one character is left.
    for (QString rest = row; rest.size() > 1;) {
        chop_character(rest);
        row = rest + ellipsis;
        if (area.TextWidth(row, smallest) <= room) return {row, smallest};
    }
    return {row, smallest};
}

// Prints a fitted row at the print position in its size; the area keeps its font, and ending the line
// moves one line of that font down.
void print_fitted(platform::TextCanvas& area, const FittedRow& row, bool end_line) {
    const double base = area.FontSize();
    // Exact comparison works because fit_row hands back the area's own size untouched when the row
    // fits without shrinking.
    if (row.points == base) {
        area.Print(row.text, end_line);
        return;
    }
    const int top = area.CurrentY();
    area.setFontSize(row.points);
    // The line is not ended in the small font, as that would move down by the small height and set
    // the following rows too close. The base font is restored first, because TextHeight below has
    // to measure that one.
    area.Print(row.text, false);
    area.setFontSize(base);
    if (end_line) {
        area.setCurrentX(0);
        area.setCurrentY(top + area.TextHeight());
    }
}

}  // namespace

void print_list_row(platform::TextCanvas& area, const QString& lead, const QString& label,
                    const QString& trail, bool end_line) {
    // The last "--" is the one that counts: "A--B--C" gives the title "A--B" and keeps "--C", so a
    // title may itself contain "--".
    const qsizetype cut = label.lastIndexOf(QStringLiteral("--"));
    const QString title = cut < 0 ? label : label.left(cut);
    const QString kept = cut < 0 ? QString() : label.mid(cut);
    print_fitted(area, fit_row(area, lead, title, kept, trail), end_line);
}

void print_file_name(platform::TextCanvas& area, const QString& lead, const QString& name, bool end_line) {
    const qsizetype dot = name.lastIndexOf(u'.');
    // A name whose only dot is its first character counts as all stem. "a.b.wav" splits into "a.b"
    // and ".wav".
    const QString stem = dot <= 0 ? name : name.left(dot);
    const QString ending = dot <= 0 ? QString() : name.mid(dot);
    print_fitted(area, fit_row(area, lead, stem, ending, QString()), end_line);
}

void print_menu_lines(platform::TextCanvas& area, const QStringList& lines) {
    const double base = area.FontSize();
    const int room = area.ScaleHeight() - area.CurrentY();
    double points = base;
    // TextHeight follows the font set in the loop, so each pass measures the new size. The lower
    // bound keeps the size above zero however little room there is.
    while (points > 2 * kPointsPerPixel && lines.size() * area.TextHeight() > room) {
        points -= kPointsPerPixel;
        area.setFontSize(points);
    }
    for (const QString& line : lines) area.Print(line);
    area.setFontSize(base);
}

void show_row_order(RowOrder order, QString& typed, QLabel& label) {
    typed.clear();
    switch (order) {
        case RowOrder::Queued:
            label.clear();
            break;
        case RowOrder::QueueFull:
            label.setText(kQueueFullMessage);
            break;
        case RowOrder::NoSong:
            label.setText(kNoSuchRowMessage);
            break;
    }
}

QString not_queued_message(int answer) {
    return answer == core::kQueueFull ? kQueueFullMessage : QStringLiteral("沒這種歌!");
}

// Rounds up: 17 songs at 8 rows a page give (17 + 7) / 8 = 3, and 16 give 2. An empty queue gives
// 0 before max raises it to 1.
int16_t last_queue_page(const core::OrderQueue& queue, int rows_per_page) {
    const int songs = queue.size();
    return static_cast<int16_t>(std::max(1, (songs + rows_per_page - 1) / rows_per_page));
}

const NumberedPage kSongListPage{10, 14, 3, QStringLiteral(" 選\"0\"可回主選單"), 1.3, 3.5, false};

bool edit_key_input(QString& input, int16_t key) {
    if (platform::is_digit_key(key)) {
        input += QChar(key);
    } else if (key == platform::kKeyDot) {
        input.chop(1);
    } else {
        return false;
    }
    return true;
}

bool step_page(int16_t& page, int16_t key, int last_page) {
    if (key == platform::kKeyMinus && page > 1) {
        --page;
        return true;
    }
    if (key == platform::kKeyPlus && page < last_page) {
        ++page;
        return true;
    }
    return false;
}

bool is_number(const QString& text) {
    bool ok = false;
    text.toDouble(&ok);
    return ok;
}

// Leading zeros do no harm: "007" is row 7, index 6. An entry too long for 64 bits passes
// is_number but fails the conversion here, so it gives -1 like any row outside the table. The
// range check comes before the cast to int.
int table_row(const QString& text, qsizetype rows) {
    bool ok = false;
    const qlonglong row = text.toLongLong(&ok);
    return ok && row >= 1 && row <= rows ? static_cast<int>(row - 1) : -1;
}

void print_numbered_page(platform::TextCanvas& area, int16_t page, const NumberedPage& layout,
                         qsizetype table_rows, const std::function<QString(int n)>& row_text,
                         const QString& heading, const std::function<QString(int n)>& row_trail) {
    area.Cls();
    const double SH = area.ScaleHeight();
    const double row_height = SH / layout.row_divisor;
    for (int i = 1; i <= layout.rows; ++i) {
        // Pages count from 1. With 10 rows a page, the fourth row of page 3 is index 10 * 2 + 3 =
        // 23, printed as "024." with three digits, and typing 24 leads table_row back to 23.
        const int n = layout.rows * (page - 1) + (i - 1);
        const bool past_table = n >= table_rows;
        if (past_table && layout.stop_past_table) return;
        area.setCurrentX(0);
        area.setCurrentY(round_twips((i - 1) * row_height));
        print_list_row(area, QStringLiteral("%1.").arg(n + 1, layout.number_digits, 10, QLatin1Char('0')),
                       past_table ? QString() : row_text(n),
                       past_table || !row_trail ? QString() : row_trail(n));
    }
    area.setCurrentX(0);
    area.setCurrentY(round_twips(SH - layout.footer_rows * row_height));
    area.Tab(2);
    area.Print(QStringLiteral("第 %1 頁").arg(page) + layout.footer_suffix);
    // The heading is printed last although it stands above the footer, so that the print position
    // ends below it. Without a heading, later text follows the footer.
    if (heading.isNull()) return;
    area.setCurrentX(0);
    area.setCurrentY(round_twips(SH - layout.heading_rows * row_height));
    print_list_row(area, QString(), heading);
}

QString song_table_label(int n) {
    const auto& table = m1().song_table;
    return n >= 0 && n < table.size() ? table[n].label : QString();
}

RowOrder order_song_table_row(core::OrderQueue& queue, const QString& row_text, platform::TextCanvas& area,
                              const std::function<void()>& redraw) {
    const int row = table_row(row_text, m1().song_table.size());
    if (row < 0) return RowOrder::NoSong;
    // A copy, so the label printed at the end does not depend on what redraw does to the table.
    const core::SongRow song = m1().song_table[row];
    if (song.number.isEmpty()) return RowOrder::NoSong;
    const int answer = core::queue_song(queue, song.number);
    // The full queue is told apart before the general test for a negative answer, which would
    // report it as a missing song.
    if (answer == core::kQueueFull) return RowOrder::QueueFull;
    if (answer < 0) return RowOrder::NoSong;
    // Redrawing has to come before the confirmation, because the page printer clears the area and
    // leaves the print position where the message belongs.
    redraw();
    print_list_row(area, QStringLiteral("成功點入:"), song.label, QStringLiteral("...."));
    return RowOrder::Queued;
}

void print_queue_page(platform::TextCanvas& area, int16_t page, const QueuePage& layout,
                      const std::function<QString(int index)>& row_text) {
    area.Cls();
    const double SH = area.ScaleHeight();
    const int R = layout.rows;
    const double band = SH / (R + 2);
    for (int i = 1; i <= R; ++i) {
        // With SH = 1000 and R = 8 a band is 100: row 1 has its bar at 101 and its text at 101 -
        // 75 = 26, three quarters of a band higher. The page line below starts at 901 - 80 = 821.
        const int y = round_twips(band * i + 1);
        if (layout.bars) area.FillBox(0, y, area.ScaleWidth(), y + 10, platform::bgr_color(0x00FF00));
        const int text_y = round_twips(y - 1.5 * SH / (2 * (R + 2)));
        area.setCurrentX(layout.number_x);
        area.setCurrentY(text_y);
        area.Print(QString::number(i) + layout.number_suffix);
        // Printing the number ended the line, so the position is set back to the same height
        // before Tab moves to the label's column.
        area.setCurrentX(0);
        area.setCurrentY(text_y);
        const QString text = row_text((page - 1) * R + i - 1);
        if (!text.isEmpty()) {
            area.Tab(layout.label_column);
            if (layout.file_names) {
                print_file_name(area, QString(), text);
            } else {
                print_list_row(area, QString(), text);
            }
        }
    }
    const int y = round_twips(band * (R + 1) + 1);
    area.setCurrentX(0);
    area.setCurrentY(round_twips(y - 1.6 * SH / (2 * (R + 2))));
    area.Tab(5);
    area.Print(QStringLiteral("第 %1 頁").arg(page));
}

QString queue_slot_label(const core::OrderQueue& queue, int position) {
    return position >= 0 && position < queue.size() ? queue.at(position).label : QString();
}

// Row 3 on page 2 with 8 rows a page gives slot 3 + 8 - 1 = 10, the entry print_queue_page shows
// there. The slot is not checked against the queue's length, so it can lie past the last song;
// queue_slot_label answers such a position with an empty text.
QueueRow queue_row(const QString& typed, int rows_per_page, int16_t page) {
    bool ok = false;
    const qlonglong row = typed.toLongLong(&ok);
    if (!ok || row > rows_per_page) return {QueueRow::Kind::Ignored};
    if (row < 1) return {QueueRow::Kind::BelowOne};
    return {QueueRow::Kind::Slot, static_cast<int>(row + (page - 1) * rows_per_page - 1)};
}

}  // namespace ui
