// Printing benchmark: the whole catalog of 100,000 songs printed as a booklet into a PDF file (about
// 4,800 pages) by the station, beside the floor this machine can do for the same booklet: one prepared,
// joined SQLite query whose rows are drawn straight onto a QPdfWriter with the same geometry and font.
// The ratio of the two is printed at the end, with the station's peak memory when its 1,000th page and
// its last page are drawn (memory must stay flat as the pages grow).
//
// The catalog is generated into a temporary station folder as catalog_bench does (100,000 songs, 5,000
// singers, kinds and title lengths in a venue's proportions). The machine's printers are kept out of it:
// the station writes its PDF file because the print server it is pointed at does not exist.
//
// Run: print_bench [--repetitions N] (default 1; the ratio uses the medians of the processor times, which
// the machine's other work disturbs less than the wall clock). The station runs first, so its peak
// memory is its own.
#include <sqlite3.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QPdfWriter>
#include <QProgressBar>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "core/database.h"
#include "core/module1.h"
#include "manage/catalog_print.h"
#include "manage/print_progress.h"
#include "platform/fonts.h"
#include "platform/page_surface.h"
#include "platform/prompter.h"
#include "support/bench_catalog.h"

namespace {

using namespace bench;

constexpr int kMemoryPage = 1'000;

// The process's peak and current resident memory in MB (Linux /proc/self/status).
std::pair<double, double> memory_mb() {
    QFile status(QStringLiteral("/proc/self/status"));
    double peak = 0, now = 0;
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            const QList<QByteArray> parts = line.simplified().split(' ');
            if (parts.size() < 2) continue;
            if (parts[0] == "VmHWM:") peak = parts[1].toDouble() / 1024;
            if (parts[0] == "VmRSS:") now = parts[1].toDouble() / 1024;
        }
    }
    return {peak, now};
}

// Answers the double-sided question with No and every message with Ok, keeping what was shown.
class BenchPrompter : public platform::Prompter {
  public:
    platform::Answer message_box(const QString& text, platform::Buttons buttons, const QString&) override {
        shown << text;
        return buttons == platform::Buttons::Ok ? platform::Answer::Ok : platform::Answer::No;
    }
    QString open_file(const QString&, const QString&) override { return {}; }
    QStringList shown;
};

// Processor time of this thread in seconds: the machine's other work does not count, as it does in the
// wall-clock time printed beside it.
double cpu_seconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

struct StationRun {
    double seconds = 0;
    double cpu = 0;
    int pages = 0;
    QString pdf;
};

// The station's whole-catalog print, single-sided, into its PDF file.
StationRun station_print(BenchPrompter& prompter, bool measure_memory) {
    for (const QString& old : QDir(core::m1().app_dir).entryList({QStringLiteral("*.pdf")}))
        QFile::remove(core::m1().app_dir + old);
    prompter.shown.clear();
    StationRun run;
    manage::print_progress::set_page_hook([&](manage::print_progress& window) {
        run.pages = window.ProgressBar1->value() + 1;
        if (!measure_memory) return;
        if (run.pages == kMemoryPage || run.pages == window.ProgressBar1->maximum()) {
            const auto [peak, now] = memory_mb();
            std::printf("station: page %d of %d: peak RSS %.1f MB, RSS %.1f MB\n", run.pages,
                        window.ProgressBar1->maximum(), peak, now);
        }
    });
    QElapsedTimer timer;
    timer.start();
    const double cpu = cpu_seconds();
    manage::print_whole_catalog(nullptr);
    run.cpu = cpu_seconds() - cpu;
    run.seconds = timer.nsecsElapsed() / 1e9;
    manage::print_progress::set_page_hook({});
    const QStringList pdfs = QDir(core::m1().app_dir).entryList({QStringLiteral("*.pdf")});
    if (pdfs.size() != 1) fail("the station wrote " + std::to_string(pdfs.size()) + " PDF files");
    run.pdf = core::m1().app_dir + pdfs.front();
    return run;
}

// The floor: one joined query, drawn straight onto a QPdfWriter with the booklet's geometry.
struct FloorRun {
    double seconds = 0;
    double cpu = 0;
    int pages = 0;
};

FloorRun floor_print(const QString& pdf) {
    using namespace manage::booklet;
    QElapsedTimer timer;
    timer.start();
    const double cpu = cpu_seconds();
    Db db(core::m1().db_path, SQLITE_OPEN_READONLY);
    Statement rows(db,
                   "SELECT song_num, song_kind, song_name, song_text_count, singer_name FROM song LEFT JOIN "
                   "singer ON singer_code = song_singer_code ORDER BY song_kind, song_text_count, song_name");
    QPdfWriter writer(pdf);
    writer.setResolution(1200);
    QPainter painter(&writer);
    painter.scale(1200.0 / 1440, 1200.0 / 1440);
    QFont font(platform::kKaiFace);
    font.setPixelSize(480);
    painter.setFont(font);
    const double ascent = QFontMetricsF(font).ascent();
    auto text = [&](double x, double y, const QString& s) { painter.drawText(QPointF(x, y + ascent), s); };
    auto row = [&](int line, const QString& a, const QString& b, const QString& c) {
        text(kColumnX[0], row_top(line), a);
        text(kColumnX[1], row_top(line), b);
        text(kColumnX[2], row_top(line), c);
    };
    auto box = [&](double x1, double y1, double x2, double y2) {
        painter.fillRect(QRectF(QPointF(x1, y1), QPointF(x2, y2)), Qt::black);
    };
    const QStringList kinds = {"台語", "國語", "客語", "英語", "日語", "兒歌", "其它", "粵語"};
    FloorRun run;
    int line = 1, page_kind = -1, page_length = -1;
    while (rows.step()) {
        const int kind = rows.integer(1);
        const int length = rows.integer(3);
        const bool same = kind == page_kind && (page_length > 10 || length == page_length);
        if (page_kind < 0 || !same || line > kRowsPerPage) {
            if (run.pages > 0) writer.newPage();
            ++run.pages;
            page_kind = kind;
            page_length = length;
            for (int i = 1; i <= 23; ++i) box(737.1, kCm * (1 + 1.15 * i), 10943.1, kCm * (1.05 + 1.15 * i));
            for (int i = 1; i <= 22; ++i) {
                const double top = kCm * (1 + 1.15 * i), bottom = kCm * (1 + 1.15 * (i + 1));
                box(737.1, top, 765.45, bottom);
                box(6860.7, top, 6889.05, bottom);
                box(8901.9, top, 8930.25, bottom);
                box(10943.1, top, 10971.45, kCm * (1.05 + 1.15 * (i + 1)));
            }
            text(kHeadingX, kHeadingY,
                 kinds.value(kind) +
                     (length > 10 ? QStringLiteral("-- 多字部") : QStringLiteral("-- %1字部").arg(length)));
            text(kPageNumberX, kHeadingY, QStringLiteral("第 %1頁").arg(run.pages));
            row(1, QStringLiteral("歌曲名稱"), QStringLiteral("編號"), QStringLiteral("演唱者"));
            line = 2;
        }
        row(line++, rows.text(2), rows.text(0), rows.text(4));
    }
    painter.end();
    run.cpu = cpu_seconds() - cpu;
    run.seconds = timer.nsecsElapsed() / 1e9;
    return run;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    int repetitions = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--repetitions" && i + 1 < argc)
            repetitions = std::max(1, std::atoi(argv[++i]));
    }
    // No printer: a print server that is not there.
    qputenv("CUPS_SERVER", "/nonexistent/print_bench.sock");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    platform::install_font_substitutions();

    QTemporaryDir station;
    if (!station.isValid()) fail("cannot make a temporary station folder");
    core::set_station_folder(station.path());
    core::init_globals();
    core::create_catalog(core::m1().db_path);
    fill_catalog(core::m1().db_path);
    auto owned = std::make_unique<BenchPrompter>();
    BenchPrompter& prompter = *owned;
    platform::set_prompter(std::move(owned));

    std::vector<double> station_times, floor_times, station_wall, floor_wall;
    for (int r = 0; r < repetitions; ++r) {
        const StationRun s = station_print(prompter, r == 0);
        const FloorRun f = floor_print(QDir(station.path()).filePath(QStringLiteral("floor.pdf")));
        if (s.pages != f.pages)
            fail("the station printed " + std::to_string(s.pages) + " pages, the floor " +
                 std::to_string(f.pages));
        const double floor_mb =
            QFileInfo(QDir(station.path()).filePath(QStringLiteral("floor.pdf"))).size() / 1e6;
        std::printf(
            "run %d: station %.2f s CPU, %.2f s wall (%d pages, %.1f MB); floor %.2f s CPU, %.2f s wall "
            "(%.1f MB)\n",
            r + 1, s.cpu, s.seconds, s.pages, QFileInfo(s.pdf).size() / 1e6, f.cpu, f.seconds, floor_mb);
        station_times.push_back(s.cpu);
        floor_times.push_back(f.cpu);
        station_wall.push_back(s.seconds);
        floor_wall.push_back(f.seconds);
    }
    std::printf("station/floor = %.2f (CPU time; wall clock %.2f)\n",
                median(station_times) / median(floor_times), median(station_wall) / median(floor_wall));
    core::close_pooled_connections();
    return 0;
}
