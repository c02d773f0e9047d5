#include "ui/chart_walk.h"

#include <QDate>
#include <QDateTime>
#include <algorithm>

#include "core/lookups.h"
#include "core/module1.h"
#include "core/play_history.h"
#include "platform/keys.h"

using core::m1;

namespace ui {

ChartWalk::ChartWalk(Screen screen, Options options)
    : screen_(screen), options_(std::move(options)), chart_kind_(core::kAllKinds) {}

bool ChartWalk::owns(const QString& state) {
    return state == u"8" || state == u"8_1" || state == u"9_1";
}

void ChartWalk::show_chart() {
    screen_.menu_state = QStringLiteral("8");
    screen_.key_input.clear();
    screen_.Label1.clear();
    screen_.Picture1.Cls();
    // Two kinds to a line, so that the menu fits the small in-play list too.
    const auto& names = m1().kind_names;
    QStringList lines{QStringLiteral("排行榜 請選擇種類"), QStringLiteral("8.全部")};
    for (int kind = 0; kind < core::kKindCount; kind += 2) {
        lines << QStringLiteral("%1.%2  %3.%4").arg(kind).arg(names[kind]).arg(kind + 1).arg(names[kind + 1]);
    }
    lines << QStringLiteral("9.上一目錄");
    print_menu_lines(screen_.Picture1, lines);
}

void ChartWalk::fill(const QStringList& numbers, const QStringList& labels, QStringList notes) {
    QVector<core::SongRow> rows;
    rows.reserve(numbers.size());
    for (qsizetype i = 0; i < numbers.size(); ++i) rows.push_back({numbers[i], labels[i]});
    m1().song_table.assign(std::move(rows));
    notes_ = std::move(notes);
}

bool ChartWalk::show_new_songs() {
    const QVector<core::ListedSong> songs =
        core::new_songs(m1().db_path, QDate::currentDate(), core::kSongTableRows);
    if (songs.isEmpty()) {
        screen_.key_input.clear();
        screen_.Label1.setText(kNoNewSongs);
        return false;
    }
    QStringList numbers, labels, notes;
    for (const core::ListedSong& song : songs) {
        numbers << song.number;
        labels << song.title + QStringLiteral("--") + song.singer;
        notes << QStringLiteral(" ") + song.registered.toString(QStringLiteral("MM/dd"));
    }
    fill(numbers, labels, notes);
    heading_ = QStringLiteral("新歌 (%1天內登錄)").arg(core::kNewSongDays);
    screen_.menu_state = QStringLiteral("9_1");
    screen_.key_input.clear();
    screen_.Label1.clear();
    screen_.page_no = 1;
    show_list_page(1);
    return true;
}

void ChartWalk::key_press(int16_t key) {
    if (options_.hot_key && options_.hot_key(key)) return;
    if (screen_.menu_state == u"8") {
        chart_kind_key(key);
    } else {
        list_key(key);
    }
}

void ChartWalk::chart_kind_key(int16_t key) {
    if (!platform::is_digit_key(key)) return;
    const int digit = key - '0';
    if (digit == 9) {
        screen_.key_input.clear();
        options_.leave();
        return;
    }
    const int16_t kind = digit == 8 ? core::kAllKinds : static_cast<int16_t>(digit);
    const QVector<core::ListedSong> songs =
        core::chart_songs(m1().db_path, kind, QDateTime::currentSecsSinceEpoch());
    if (songs.isEmpty()) {
        screen_.Label1.setText(kNoChart);
        return;
    }
    QStringList numbers, labels, notes;
    for (const core::ListedSong& song : songs) {
        numbers << song.number;
        labels << song.title + QStringLiteral("--") + song.singer;
        notes << QStringLiteral(" %1次").arg(song.plays);
    }
    fill(numbers, labels, notes);
    chart_kind_ = kind;
    heading_ = QStringLiteral("排行榜 ") +
               (kind == core::kAllKinds ? QStringLiteral("全部") : m1().kind_names[kind]);
    screen_.menu_state = QStringLiteral("8_1");
    screen_.key_input.clear();
    screen_.Label1.clear();
    screen_.page_no = 1;
    show_list_page(1);
}

void ChartWalk::list_key(int16_t key) {
    QString& input = screen_.key_input;
    if (edit_key_input(input, key)) {
        screen_.Label1.setText(input);
        return;
    }
    if (key == platform::kKeyEnter) {
        if (!is_number(input)) return;
        if (input == u"0") {
            if (screen_.menu_state == u"8_1") {
                show_chart();
            } else {
                input.clear();
                options_.leave();
            }
            return;
        }
        if (options_.song_number_first) {
            const QString number = input.trimmed();
            const int answer = core::queue_song(screen_.queue, number);
            if (answer >= 0 || answer == core::kQueueFull) {
                screen_.Label1.setText(answer >= 0 ? core::song_name_of(number) : kQueueFullMessage);
                input.clear();
                return;
            }
        }
        show_row_order(order_song_table_row(screen_.queue, input, screen_.Picture1,
                                            [this] { show_list_page(screen_.page_no); }),
                       input, screen_.Label1);
        return;
    }
    if (step_page(screen_.page_no, key, last_page())) show_list_page(screen_.page_no);
}

int16_t ChartWalk::last_page() const {
    const int rows = options_.song_page.rows;
    return static_cast<int16_t>(std::max<qsizetype>(1, (notes_.size() + rows - 1) / rows));
}

void ChartWalk::show_list_page(int16_t page) {
    print_numbered_page(screen_.Picture1, page, options_.song_page, m1().song_table.size(), song_table_label,
                        heading_, [this](int n) { return n < notes_.size() ? notes_[n] : QString(); });
}

}  // namespace ui
