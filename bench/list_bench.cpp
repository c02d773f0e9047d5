// The song list a guest asks for most, from Enter to the page on the screen, in the station itself.
//
//   list_bench --make DIR       makes a station folder DIR with the benchmarks' catalog (100,000 songs)
//   list_bench --station DIR    opens the main screen full screen on DIR's catalog as the station does
//                               after its splash, types 1 (by title length), 1 (國語) and 4, then times
//                               Enter until the first page of the list is painted; prints
//                               "enter_to_page_ms <ms> rows <n> paint <ms>" (paint: the part of it
//                               spent painting the page); then turns the page with "+" kTurns
//                               times, each until the new page is painted, and orders the list's
//                               last row by its number typed on the page on show; prints
//                               "turn_median_ms <ms> turn_max_ms <ms> far_row_ms <ms>"
//
// One guest, one list: each measurement is a process of its own, so the page's titles were never drawn
// before in it (glyph caches are cold, as for a guest's first look at a list). bench/list_bench.sh runs
// it interleaved with the sqlite3 command running the same joined query and prints the ratio. The screen
// is the X display in DISPLAY, or an offscreen screen of 1920 x 1080 without one.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>
#include <algorithm>
#include <clocale>
#include <cstdio>

#include "core/database.h"
#include "core/lookups.h"
#include "core/module1.h"
#include "menu/main_menu.h"
#include "menu/warm_up.h"
#include "platform/fonts.h"
#include "platform/keys.h"
#include "support/bench_catalog.h"

namespace {

// Page turns timed after the first page: enough for several blocks of rows read from the catalog.
constexpr int kTurns = 30;

double ms_since(const QElapsedTimer& timer) {
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

int make(const QString& folder) {
    QDir().mkpath(folder);
    core::set_station_folder(folder);
    core::init_globals();
    QFile::remove(core::m1().db_path);
    core::create_catalog(core::m1().db_path);
    bench::fill_catalog(core::m1().db_path);
    core::warm_up_catalog();  // the station's first look makes the new songs' sort keys
    core::close_pooled_connections();
    return 0;
}

int enter_to_page(const QString& folder) {
    QDir::setCurrent(folder);
    core::set_station_folder(folder);
    core::OrderQueue queue;
    menu::main_menu screen(queue);
    screen.Form_Load();
    screen.showFullScreen();
    menu::warm_up_main_screen();  // what the station does while its splash is on show
    QApplication::processEvents();
    screen.Picture1_KeyPress('1');
    screen.Picture1_KeyPress('1');
    screen.Picture1_KeyPress('4');
    QApplication::processEvents();

    QElapsedTimer timer;
    timer.start();
    screen.Picture1_KeyPress(platform::kKeyEnter);
    const double before_paint = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    screen.Picture1->repaint();  // paints now, into the window's backing store
    QApplication::sync();        // and, on X, the server has it
    const double ms = ms_since(timer);

    const auto rows = core::m1().song_table.count();
    std::printf("enter_to_page_ms %.2f rows %lld paint %.2f\n", ms, static_cast<long long>(rows),
                ms - before_paint);

    std::vector<double> turns;
    for (int t = 0; t < kTurns; ++t) {
        timer.restart();
        screen.Picture1_KeyPress(platform::kKeyPlus);
        screen.Picture1->repaint();
        QApplication::sync();
        turns.push_back(ms_since(timer));
    }
    std::sort(turns.begin(), turns.end());
    const QString last = QString::number(rows);
    const int queued = queue.size();
    timer.restart();
    for (const QChar digit : last) screen.Picture1_KeyPress(static_cast<int16_t>(digit.unicode()));
    screen.Picture1_KeyPress(platform::kKeyEnter);
    screen.Picture1->repaint();
    QApplication::sync();
    const double far_row = ms_since(timer);
    const bool ordered = queue.size() == queued + 1;
    std::printf("turn_median_ms %.2f turn_max_ms %.2f far_row_ms %.2f%s\n", turns[turns.size() / 2],
                turns.back(), far_row, ordered ? "" : " (the last row was not ordered)");
    core::close_pooled_connections();
    return rows > 0 && ordered ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    bench::use_offscreen_screen_without_display(1920, 1080);
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    platform::install_font_substitutions();
    const QStringList args = QApplication::arguments();
    if (args.size() == 3 && args[1] == QLatin1String("--make")) return make(args[2]);
    if (args.size() == 3 && args[1] == QLatin1String("--station")) return enter_to_page(args[2]);
    QTextStream(stderr) << "usage: list_bench --make DIR | --station DIR\n";
    return 2;
}
