// Batch registration of 500 lines with 50 new singers into the benchmarks' catalog (100,000 songs), in
// the station's own window, beside the floor for registering each line durably: the same statements on
// a copy of the same catalog file, prepared once, one transaction per line. Printed as a ratio in one
// run.
//
//   batch_bench [runs]     (default 3; the figures are the medians)
//
// Pass 1 is timed on its own by running the batch with one bad line after the 500: the window checks
// every line and stops there. Pass 2 is the rest of a full run. Before anything is reported the catalog
// each side wrote is compared: the same 500 songs and 50 singers, nothing sent to the same-title
// window. The screen is offscreen (1024 x 768) unless DISPLAY names one.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <clocale>
#include <cstdio>
#include <vector>

#include "core/collation.h"
#include "core/database.h"
#include "core/module1.h"
#include "manage/batch_registe.h"
#include "manage/design.h"
#include "manage/singer_picker.h"
#include "platform/fonts.h"
#include "platform/modal.h"
#include "platform/prompter.h"
#include "platform/text_file.h"
#include "support/bench_catalog.h"

namespace {

constexpr int kLines = 500;
constexpr int kNewSingers = 50;

// Answers every message box with OK and keeps its text.
class QuietPrompter : public platform::Prompter {
  public:
    platform::Answer message_box(const QString& text, platform::Buttons, const QString&) override {
        shown << text;
        return platform::Answer::Ok;
    }
    QString open_file(const QString&, const QString&) override { return {}; }
    QStringList shown;
};

struct Line {
    QString file, title, singer;
    int16_t kind = 0, length = 0;
};

// Lines of every kind, titles the catalog does not hold; every tenth line brings a new singer.
std::vector<Line> make_lines() {
    std::vector<Line> lines;
    for (int i = 0; i < kLines; ++i) {
        Line line;
        line.file = QStringLiteral("song%1.mpg").arg(i, 3, 10, QLatin1Char('0'));
        line.title = QStringLiteral("批次新歌%1").arg(i, 3, 10, QLatin1Char('0'));
        line.kind = static_cast<int16_t>(i % 8);
        line.length = static_cast<int16_t>(line.title.size());
        line.singer = QStringLiteral("批次歌手%1").arg(i / (kLines / kNewSingers), 2, 10, QLatin1Char('0'));
        lines.push_back(line);
    }
    return lines;
}

QStringList batch_text(const std::vector<Line>& lines) {
    const QStringList kinds = {"台語", "國語", "客語", "英語", "日語", "兒歌", "其它", "粵語"};
    QStringList text = {QStringLiteral("# 500 首新歌")};
    for (const Line& line : lines) {
        text << QStringList{line.file, line.title, kinds[line.kind], line.singer,
                            QString::number(line.length)}
                    .join(u',');
    }
    return text;
}

void copy_catalog(const QString& from, const QString& to) {
    core::close_pooled_connections();
    QFile::remove(to);
    QFile::remove(to + QStringLiteral("-journal"));
    if (!QFile::copy(from, to)) bench::fail("cannot copy the catalog to " + to.toStdString());
}

// The songs and singers a run added, in a form both sides can be compared by.
QStringList added_rows(const QString& path) {
    bench::Db db(path, SQLITE_OPEN_READONLY);
    bench::Statement songs(
        db,
        "SELECT song_num || '|' || song_kind || '|' || song_name || '|' || song_text_count || '|' "
        "|| singer_name || '|' || song_location FROM song JOIN singer ON singer_code = "
        "song_singer_code WHERE song_name LIKE '批次新歌%' ORDER BY song_num");
    QStringList rows;
    while (songs.step()) rows << songs.text(0);
    songs.done();
    bench::Statement singers(db, "SELECT COUNT(*) FROM singer WHERE singer_name LIKE '批次歌手%'");
    singers.step();
    rows << QStringLiteral("singers ") + singers.text(0);
    singers.done();
    return rows;
}

struct StationTimes {
    double pass1_ms = 0, full_ms = 0;
};

// The station's window on `catalog`: pass 1 alone, then a full run. Answers the times.
StationTimes run_station(const QString& catalog, const QString& good_file, const QString& stopped_file,
                         QuietPrompter& prompter) {
    core::m1().db_path = catalog;
    int singers_offered = 0, same_titles = 0;
    platform::set_modal_hook([&](QWidget& window) {
        if (auto* registration = dynamic_cast<manage::batch_singer_add*>(&window)) {
            ++singers_offered;
            registration->singer_sex->setCurrentIndex(2);
            registration->Command1_Click();
        } else {
            ++same_titles;
        }
    });
    manage::batch_registe window;
    window.show();
    QApplication::processEvents();
    StationTimes times;
    QElapsedTimer timer;

    prompter.shown.clear();
    window.reg_file_name->setText(stopped_file);
    timer.start();
    window.batch_reg_do_Click();
    times.pass1_ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    if (prompter.shown.size() != 1 || !prompter.shown.first().endsWith(QStringLiteral("<=找不到指定的檔!")))
        bench::fail("pass 1 did not stop at the bad line");

    prompter.shown.clear();
    window.reg_file_name->setText(good_file);
    timer.start();
    window.batch_reg_do_Click();
    times.full_ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    platform::set_modal_hook({});
    if (prompter.shown != QStringList{QStringLiteral("500筆資料已批次登錄完成")} ||
        singers_offered != kNewSingers || same_titles != 0) {
        bench::fail("the station's run did not register the 500 lines plainly");
    }
    core::close_pooled_connections();
    return times;
}

// `text` with its last character one higher: the end of the range of values that begin with `text`.
QString next_up(QString text) {
    text.back() = QChar(static_cast<char16_t>(text.back().unicode() + 1));
    return text;
}

// The floor: the statements the station sends for each line, prepared once on one connection, each line
// one transaction. Answers its time.
QByteArray sort_key(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    return core::stroke_sort_key_utf8(utf8.constData(), static_cast<int>(utf8.size()));
}

double run_floor(const QString& catalog, const std::vector<Line>& lines, const QString& folder) {
    bench::Db db(catalog, SQLITE_OPEN_READWRITE);
    db.exec("PRAGMA mmap_size = 1073741824");  // as the station's connections read the file
    bench::Statement singer(db, "SELECT * FROM singer WHERE singer_name = ?");
    // Titles and names go in with their stroke-order sort keys, as the station stores them.
    bench::Statement add_singer(
        db, "INSERT INTO singer (singer_name, singer_sex, singer_name_key) VALUES (?, 2, ?)");
    bench::Statement numbers(
        db,
        "SELECT song_num FROM song WHERE (song_num >= ?1 AND song_num < ?2 AND song_num LIKE ?3 "
        "ESCAPE '!') ORDER BY song_num");
    bench::Statement similar(
        db,
        "SELECT * FROM song WHERE (song_name >= ?1 AND song_name < ?2 AND song_name LIKE ?3 "
        "ESCAPE '!') AND song_text_count = ?4");
    bench::Statement add_song(
        db,
        "INSERT INTO song (song_num, song_kind, song_name, song_text_count, song_singer_code, "
        "song_build_date, song_location, song_name_key) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    const QString today = manage::today_text();
    QElapsedTimer timer;
    timer.start();
    for (const Line& line : lines) {
        db.exec("BEGIN");
        const QString prefix =
            QString::number(line.kind) + QStringLiteral("%1").arg(line.length, 2, 10, QLatin1Char('0'));
        numbers.bind(1, prefix);
        numbers.bind(2, next_up(prefix));
        numbers.bind(3, prefix + u'%');
        QSet<QString> taken;
        while (numbers.step()) taken.insert(numbers.text(0));
        numbers.done();
        int n = 1;
        while (taken.contains(prefix + QStringLiteral("%1").arg(n, 3, 10, QLatin1Char('0')))) ++n;
        singer.bind(1, line.singer);
        qint64 code = -1;
        if (singer.step()) code = singer.text(0).toLongLong();
        singer.done();
        if (code < 0) {
            add_singer.bind(1, line.singer);
            add_singer.bind_blob(2, sort_key(line.singer));
            add_singer.run();
            singer.bind(1, line.singer);
            if (singer.step()) code = singer.text(0).toLongLong();
            singer.done();
        }
        const QString exact = line.title.left(4);  // "批次新歌", the part before any letter
        similar.bind(1, exact);
        similar.bind(2, next_up(exact));
        similar.bind(3, line.title + u'%');
        similar.bind(4, line.length);
        const bool found = similar.step();
        similar.done();
        if (found) bench::fail("the floor met a similar title");
        add_song.bind(1, prefix + QStringLiteral("%1").arg(n, 3, 10, QLatin1Char('0')));
        add_song.bind(2, line.kind);
        add_song.bind(3, line.title);
        add_song.bind(4, line.length);
        add_song.bind(5, code);
        add_song.bind(6, today);
        add_song.bind(7, folder + u'/' + line.file);
        add_song.bind_blob(8, sort_key(line.title));
        add_song.run();
        db.exec("COMMIT");
    }
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    bench::use_offscreen_screen_without_display(1024, 768);
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    platform::install_font_substitutions();
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;

    QTemporaryDir dir;
    if (!dir.isValid()) bench::fail("no temporary folder");
    core::set_station_folder(dir.path());
    core::init_globals();
    const QString template_catalog = dir.filePath(QStringLiteral("template.mdb"));
    core::create_catalog(template_catalog);
    bench::fill_catalog(template_catalog);
    core::close_pooled_connections();

    const QString folder = dir.filePath(QStringLiteral("ktv"));
    QDir().mkpath(folder);
    const std::vector<Line> lines = make_lines();
    for (const Line& line : lines) {
        QFile media(folder + u'/' + line.file);
        if (!media.open(QIODevice::WriteOnly)) bench::fail("cannot make the media files");
    }
    const QStringList text = batch_text(lines);
    const QString good_file = folder + QStringLiteral("/batch.txt");
    const QString stopped_file = folder + QStringLiteral("/stopped.txt");
    if (!platform::write_text_lines(good_file, text) ||
        !platform::write_text_lines(stopped_file,
                                    text + QStringList{QStringLiteral("missing.mpg,缺檔,國語,某人,2")})) {
        bench::fail("cannot write the batch files");
    }

    auto* prompter = new QuietPrompter;
    platform::set_prompter(std::unique_ptr<platform::Prompter>(prompter));
    const QString station_catalog = dir.filePath(QStringLiteral("karaoke.mdb"));
    const QString floor_catalog = dir.filePath(QStringLiteral("floor.mdb"));
    std::vector<double> pass1, pass2, floor;
    for (int run = 0; run < runs; ++run) {
        copy_catalog(template_catalog, station_catalog);
        const StationTimes times = run_station(station_catalog, good_file, stopped_file, *prompter);
        copy_catalog(template_catalog, floor_catalog);
        floor.push_back(run_floor(floor_catalog, lines, folder));
        pass1.push_back(times.pass1_ms);
        pass2.push_back(times.full_ms - times.pass1_ms);
        const QStringList station_rows = added_rows(station_catalog), floor_rows = added_rows(floor_catalog);
        if (station_rows != floor_rows) {
            for (qsizetype i = 0; i < std::max(station_rows.size(), floor_rows.size()); ++i) {
                if (station_rows.value(i) != floor_rows.value(i)) {
                    bench::fail("the two catalogs differ: " + station_rows.value(i).toStdString() + " / " +
                                floor_rows.value(i).toStdString());
                }
            }
        }
    }
    const double p1 = median(pass1), p2 = median(pass2), f = median(floor);
    std::printf("batch of %d lines, %d new singers, catalog of %d songs, %d runs (medians)\n", kLines,
                kNewSingers, bench::kSongs, runs);
    std::printf("pass1_ms %.1f\npass2_ms %.1f\nfloor_ms %.1f (one transaction per line)\n", p1, p2, f);
    std::printf("pass2/floor %.2f\n(pass1+pass2)/floor %.2f\n", p2 / f, (p1 + p2) / f);
    core::close_pooled_connections();
    return 0;
}
