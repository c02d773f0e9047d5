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

namespace {

constexpr int kSongs = 100'000;
constexpr int kSingers = 5'000;
constexpr int kMemoryPage = 1'000;

[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "print_bench: %s\n", message.c_str());
    std::exit(1);
}

const char16_t kCharacters[] =
    u"愛你我他她的心人情夢雨風花月夜天地山海水火光影星雲春夏秋冬日年時間路口港城家鄉"
    u"思念想望等待離別相逢再見回頭走過一生世界今明昨永遠無有不是在這那裡小大美好真假"
    u"紅白青黑金銀玉寶珠酒杯茶淚笑哭歌舞曲聲音樂唱說話語言字詩書畫窗門燈車船橋站街"
    u"東西南北中上下前後左右高低長短深淺快慢多少新舊老少男女父母兄弟姊妹朋友伴侶情人";

QString random_text(std::mt19937& random, int length) {
    constexpr unsigned kCount = sizeof(kCharacters) / sizeof(kCharacters[0]) - 1;
    QString text;
    for (int i = 0; i < length; ++i) text += QChar(kCharacters[random() % kCount]);
    return text;
}

int weighted(std::mt19937& random, const std::vector<int>& weights) {
    int total = 0;
    for (const int w : weights) total += w;
    int pick = static_cast<int>(random() % static_cast<unsigned>(total));
    for (int i = 0; i < static_cast<int>(weights.size()); ++i) {
        if (pick < weights[i]) return i;
        pick -= weights[i];
    }
    return static_cast<int>(weights.size()) - 1;
}

class Db {
  public:
    Db(const QString& path, int flags) {
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db_, flags, nullptr) != SQLITE_OK)
            fail("cannot open " + path.toStdString());
    }
    ~Db() { sqlite3_close_v2(db_); }
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;
    sqlite3* get() const { return db_; }
    void exec(const char* sql) const {
        if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) fail(sqlite3_errmsg(db_));
    }

  private:
    sqlite3* db_ = nullptr;
};

class Statement {
  public:
    Statement(const Db& db, const char* sql) : db_(db.get()) {
        if (sqlite3_prepare_v2(db_, sql, -1, &statement_, nullptr) != SQLITE_OK) fail(sqlite3_errmsg(db_));
    }
    ~Statement() { sqlite3_finalize(statement_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    sqlite3_stmt* get() const { return statement_; }
    void bind(int index, const QString& text) const {
        const QByteArray utf8 = text.toUtf8();
        sqlite3_bind_text(statement_, index, utf8.constData(), static_cast<int>(utf8.size()),
                          SQLITE_TRANSIENT);
    }
    void bind(int index, qint64 value) const { sqlite3_bind_int64(statement_, index, value); }
    bool step() const {
        const int rc = sqlite3_step(statement_);
        if (rc == SQLITE_ROW) return true;
        if (rc != SQLITE_DONE) fail(sqlite3_errmsg(db_));
        return false;
    }
    void run() const {
        while (step()) {
        }
        sqlite3_reset(statement_);
    }
    QString text(int column) const {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
        return QString::fromUtf8(text, sqlite3_column_bytes(statement_, column));
    }
    int integer(int column) const { return sqlite3_column_int(statement_, column); }

  private:
    sqlite3* db_;
    sqlite3_stmt* statement_ = nullptr;
};

void fill_catalog(const QString& path) {
    std::mt19937 random(20240501);
    Db db(path, SQLITE_OPEN_READWRITE);
    db.exec("BEGIN");
    Statement singer(db, "INSERT INTO singer (singer_name, singer_sex) VALUES (?, ?)");
    for (int s = 0; s < kSingers; ++s) {
        singer.bind(1, random_text(random, 2 + static_cast<int>(random() % 3)));
        singer.bind(2, static_cast<qint64>(random() % 3));
        singer.run();
    }
    const std::vector<int> kind_weights = {30, 40, 3, 10, 7, 2, 3, 5};
    const std::vector<int> length_weights = {6, 10, 16, 18, 14, 10, 8, 6, 4, 3, 2, 1, 1, 1};
    Statement song(db,
                   "INSERT INTO song (song_num, song_kind, song_name, song_text_count, song_singer_code, "
                   "song_build_date, song_location) VALUES (?, ?, ?, ?, ?, ?, ?)");
    std::map<std::pair<int, int>, int> last_sequence;
    for (int i = 0; i < kSongs; ++i) {
        const int kind = weighted(random, kind_weights);
        const int length = 2 + weighted(random, length_weights);
        const int sequence = ++last_sequence[{kind, length}];
        const QString number = QStringLiteral("%1%2%3")
                                   .arg(kind)
                                   .arg(length, 2, 10, QChar(u'0'))
                                   .arg(sequence, 3, 10, QChar(u'0'));
        song.bind(1, number);
        song.bind(2, static_cast<qint64>(kind));
        song.bind(3, random_text(random, length));
        song.bind(4, static_cast<qint64>(length));
        song.bind(5, static_cast<qint64>(1 + random() % kSingers));
        song.bind(6, QStringLiteral("2024/%1/%2").arg(1 + random() % 12).arg(1 + random() % 28));
        song.bind(7, QStringLiteral("D:\\KTV\\") + number + QStringLiteral(".mpg"));
        song.run();
    }
    db.exec("COMMIT");
}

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
