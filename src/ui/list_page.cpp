#include "ui/list_page.h"

#include <cmath>

#include "core/lookups.h"
#include "core/module1.h"
#include "platform/keys.h"

using core::m1;

namespace ui {

namespace {

int round_twips(double twips) {
    return static_cast<int>(std::lround(twips));
}

}  // namespace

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

int table_row(const QString& text, qsizetype rows) {
    bool ok = false;
    const qlonglong row = text.toLongLong(&ok);
    return ok && row >= 1 && row <= rows ? static_cast<int>(row - 1) : -1;
}

void print_numbered_page(platform::TextCanvas& area, int16_t page, const NumberedPage& layout,
                         qsizetype table_rows, const std::function<QString(int n)>& row_text,
                         const QString& heading) {
    area.Cls();
    const double SH = area.ScaleHeight();
    const double row_height = SH / layout.row_divisor;
    for (int i = 1; i <= layout.rows; ++i) {
        const int n = layout.rows * (page - 1) + (i - 1);
        const bool past_table = n >= table_rows;
        if (past_table && layout.stop_past_table) return;
        area.setCurrentX(0);
        area.setCurrentY(round_twips((i - 1) * row_height));
        area.Print(QStringLiteral("%1.").arg(n + 1, layout.number_digits, 10, QLatin1Char('0')) +
                   (past_table ? QString() : row_text(n)));
    }
    area.setCurrentX(0);
    area.setCurrentY(round_twips(SH - layout.footer_rows * row_height));
    area.Tab(2);
    area.Print(QStringLiteral("第 %1 頁").arg(page) + layout.footer_suffix);
    if (heading.isNull()) return;
    area.setCurrentX(0);
    area.setCurrentY(round_twips(SH - layout.heading_rows * row_height));
    area.Print(heading);
}

QString song_table_label(int n) {
    const auto& table = m1().song_table;
    return n >= 0 && n < table.size() ? table[n].label : QString();
}

bool order_song_table_row(const QString& row_text, platform::TextCanvas& area,
                          const std::function<void()>& redraw) {
    const int row = table_row(row_text, m1().song_table.size());
    if (row < 0) return false;
    const core::SongRow song = m1().song_table[row];
    if (song.number.isEmpty() || core::queue_song(song.number) < 0) return false;
    redraw();
    area.Print(QStringLiteral("成功點入:") + song.label + QStringLiteral("...."));
    return true;
}

void print_queue_page(platform::TextCanvas& area, int16_t page, const QueuePage& layout,
                      const std::function<QString(int index)>& row_text) {
    area.Cls();
    const double SH = area.ScaleHeight();
    const int R = layout.rows;
    const double band = SH / (R + 2);
    for (int i = 1; i <= R; ++i) {
        const int y = round_twips(band * i + 1);
        if (layout.bars) area.FillBox(0, y, area.ScaleWidth(), y + 10, platform::bgr_color(0x00FF00));
        const int text_y = round_twips(y - 1.5 * SH / (2 * (R + 2)));
        area.setCurrentX(layout.number_x);
        area.setCurrentY(text_y);
        area.Print(QString::number(i) + layout.number_suffix);
        area.setCurrentX(0);
        area.setCurrentY(text_y);
        const QString text = row_text((page - 1) * R + i - 1);
        if (!text.isEmpty()) {
            area.Tab(layout.label_column);
            area.Print(text);
        }
    }
    const int y = round_twips(band * (R + 1) + 1);
    area.setCurrentX(0);
    area.setCurrentY(round_twips(y - 1.6 * SH / (2 * (R + 2))));
    area.Tab(5);
    area.Print(QStringLiteral("第 %1 頁").arg(page));
}

QString queue_slot_label(int slot) {
    const auto& queue = m1().order_queue;
    return slot >= 0 && slot < static_cast<int>(queue.size()) && !queue[slot].number.isEmpty()
               ? queue[slot].label
               : QString();
}

QueueRow queue_row(const QString& typed, int rows_per_page, int16_t page) {
    bool ok = false;
    const qlonglong row = typed.toLongLong(&ok);
    if (!ok || row > rows_per_page) return {QueueRow::Kind::Ignored};
    if (row < 1) return {QueueRow::Kind::BelowOne};
    return {QueueRow::Kind::Slot, static_cast<int>(row + (page - 1) * rows_per_page - 1)};
}

}  // namespace ui
