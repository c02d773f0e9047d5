// A hundred rooms of a chain on one PostgreSQL catalog of a million songs: each room is a process of its
// own running the station's catalog code (no screens) at a guest's pace, while a manager registers a
// batch of songs through the station's batch registration window (offscreen). Prints, for every
// operation, the 50th and 99th percentile and its errors, the server's client connections (peak and
// mean, from pg_stat_activity, sampled every 20 ms), whether any song number was given twice, and whether
// the batch completed.
//
//   KARAOKE_BENCH_PG=CONNINFO rooms_bench [--rooms N] [--seconds S] [--batch N] [--pace MIN_MS MAX_MS]
//                                         [--stagger MS]
//
// (defaults: 100 rooms, 60 s, 500 songs, a pause of 2,000 to 8,000 ms between two actions of a room,
// the rooms switched on one every 100 ms before the minute begins, as a venue's rooms are opened one
// after another; --stagger 0 starts them all in the same moment, as after a power cut).
// KARAOKE_BENCH_PG names an empty database or schema, as for catalog_bench, or one this benchmark filled
// before: the catalog (bench/support, KARAOKE_BENCH_SONGS songs: 1000000 for a chain's) is made once,
// copied to the server with the station's --copy-catalog code and marked with the table
// rooms_bench_catalog; a later run reuses it and first takes out what the last run added (its batch
// songs and its rooms' plays). bench/rooms_bench.sh starts a private server set as a default one.
//
// A room's actions, each timed from the call to its answer:
//   order       core::queue_song of a song number (as the keypad's number + Enter)
//   kind list   core::load_songs_by_kind of a kind and title length, then the rows of its first page
//   singer list core::load_songs_by_singer of a singer, then the rows of its first page
//   search      web::search_songs, the function the phone page's server answers with: a title word,
//               two title words, a singer word or a song number prefix, in turn
//   play        core::record_play of a song's end, until flush_play_history() says it is written
// chosen at random (order 30 %, kind list 15 %, singer list 15 %, search 30 %, play 10 %), with a pause
// drawn between the pace's bounds after each, during which the room's event loop runs (so that the
// station's timers, such as the one that lets an idle catalog connection go, run as in a room).
// The manager's figure is each batch line's time, from the progress bar's step to the next.
#include <libpq-fe.h>
#include <unistd.h>

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QProgressBar>
#include <QSet>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <clocale>
#include <cstdio>
#include <map>
#include <random>
#include <thread>
#include <vector>

#include "core/copy_catalog.h"
#include "core/database.h"
#include "core/lookups.h"
#include "core/module1.h"
#include "core/play_history.h"
#include "manage/batch_registe.h"
#include "platform/fonts.h"
#include "platform/modal.h"
#include "platform/prompter.h"
#include "platform/text_file.h"
#include "support/bench_catalog.h"
#include "web/song_search.h"

namespace {

const char* const kBatchTitle = "連鎖新歌";  // the batch's titles: this and a sequence number
const char* const kRoomPrefix = "bench-room-";

// ---------------------------------------------------------------------------------------------------
// The controller's own connection (libpq directly: the catalog's upkeep and the connection count are
// the benchmark's business, not the station's).

class Server {
  public:
    explicit Server(const QString& conninfo) {
        conn_ = PQconnectdb(conninfo.toUtf8().constData());
        if (PQstatus(conn_) != CONNECTION_OK)
            bench::fail(std::string("cannot reach the server: ") + PQerrorMessage(conn_));
        PQsetNoticeProcessor(
            conn_, [](void*, const char*) {}, nullptr);
    }
    ~Server() { PQfinish(conn_); }
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // The rows of `sql`, each a list of its columns' texts; ends the benchmark on an error.
    std::vector<QStringList> rows(const QString& sql) {
        PGresult* result = PQexec(conn_, sql.toUtf8().constData());
        const ExecStatusType status = PQresultStatus(result);
        if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
            const std::string message = PQresultErrorMessage(result);
            PQclear(result);
            bench::fail("the server refused " + sql.left(80).toStdString() + ": " + message);
        }
        std::vector<QStringList> out;
        for (int r = 0; r < PQntuples(result); ++r) {
            QStringList row;
            for (int c = 0; c < PQnfields(result); ++c) row << QString::fromUtf8(PQgetvalue(result, r, c));
            out.push_back(row);
        }
        PQclear(result);
        return out;
    }
    QString value(const QString& sql) {
        const auto found = rows(sql);
        return found.empty() || found[0].isEmpty() ? QString() : found[0][0];
    }

  private:
    PGconn* conn_ = nullptr;
};

qint64 now_ms() {
    return QDateTime::currentMSecsSinceEpoch();
}

// Runs the event loop until `when` (milliseconds since 1970).
void run_events_until(qint64 when) {
    const qint64 left = when - now_ms();
    if (left <= 0) return;
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(left), &loop, &QEventLoop::quit);
    loop.exec();
}

QStringList read_lines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) bench::fail("cannot read " + path.toStdString());
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

void write_lines(const QString& path, const QStringList& lines) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        bench::fail("cannot write " + path.toStdString());
    file.write((lines.join(u'\n') + u'\n').toUtf8());
}

// Reads one argument value after `name`, or `fallback`.
QString argument(const QStringList& args, const QString& name, const QString& fallback = {}) {
    const qsizetype at = args.indexOf(name);
    return at >= 0 && at + 1 < args.size() ? args[at + 1] : fallback;
}

// ---------------------------------------------------------------------------------------------------
// A room

struct Timing {
    QString op;
    double ms = 0;
    QString error;   // empty when it succeeded
    QString detail;  // what was asked: the number, list or search text
};

// The rows of the list's first page, as the screen prints them; false when the page is empty.
bool read_first_page() {
    const auto& table = core::m1().song_table;
    int rows = 0;
    for (int r = 0; r < 8 && r < table.size(); ++r) {
        if (!table[r].number.isEmpty() && !table[r].label.isEmpty()) ++rows;
    }
    return rows > 0;
}

int room_main(const QStringList& args) {
    const int room = argument(args, QStringLiteral("--room")).toInt();
    const QString pg = qEnvironmentVariable("KARAOKE_BENCH_PG");
    const qint64 start = argument(args, QStringLiteral("--start")).toLongLong();
    const qint64 end = start + argument(args, QStringLiteral("--seconds")).toLongLong() * 1000;
    const int pace_min = argument(args, QStringLiteral("--pace-min")).toInt();
    const int pace_max = argument(args, QStringLiteral("--pace-max")).toInt();
    const QString data = argument(args, QStringLiteral("--data"));
    const QStringList numbers = read_lines(data + QStringLiteral("/numbers.txt"));
    const QStringList words = read_lines(data + QStringLiteral("/words.txt"));
    const QStringList singer_words = read_lines(data + QStringLiteral("/singer_words.txt"));

    QTemporaryDir folder;
    const QString room_name = kRoomPrefix + QString::number(room);
    platform::write_text_lines(folder.filePath(QStringLiteral("Setting.ini")),
                               {QStringLiteral("Room = ") + room_name});
    core::set_station_folder(folder.path());
    core::init_globals();
    core::m1().db_path = pg;
    std::vector<Timing> timings;
    core::OrderQueue queue;
    // As the station starts: the catalog opened and the lists' statements prepared.
    try {
        core::ensure_catalog(pg);
        core::warm_up_catalog();
    } catch (const core::CatalogError& error) {
        timings.push_back({QStringLiteral("start"), 0, QString::fromUtf8(error.what()), {}});
    }
    std::mt19937 random(static_cast<unsigned>(1000 + room));
    const auto pick = [&](int below) { return static_cast<int>(random() % static_cast<unsigned>(below)); };
    const auto pick_of = [&](const QStringList& list) { return list[pick(static_cast<int>(list.size()))]; };
    // The rooms begin together, each a random part of its pace later.
    run_events_until(start + pick(pace_max));
    int search_turn = room;
    while (now_ms() < end) {
        const int choice = pick(100);
        Timing timing;
        QElapsedTimer timer;
        try {
            if (choice < 30) {
                timing.op = QStringLiteral("order");
                const QString number = pick_of(numbers);
                timer.start();
                timing.detail = number;
                const int slot = core::queue_song(queue, number);
                if (slot < 0)
                    timing.error = QStringLiteral("queue_song gave %1 for %2").arg(slot).arg(number);
                if (queue.size() > 4000) queue.remove(0);  // the player sings them
            } else if (choice < 45) {
                timing.op = QStringLiteral("kind list");
                const auto kind = static_cast<int16_t>(pick(8));
                const auto length = static_cast<int16_t>(2 + pick(9));
                timing.detail = QStringLiteral("kind %1 length %2").arg(kind).arg(length);
                timer.start();
                const core::Flag found = core::load_songs_by_kind(kind, length);
                if (found == core::kTrue && !read_first_page())
                    timing.error = QStringLiteral("an empty first page");
            } else if (choice < 60) {
                timing.op = QStringLiteral("singer list");
                const auto singer = static_cast<int32_t>(1 + pick(bench::kSingers));
                timing.detail = QStringLiteral("singer %1").arg(singer);
                timer.start();
                if (core::load_songs_by_singer(singer) == core::kTrue && !read_first_page())
                    timing.error = QStringLiteral("an empty first page");
            } else if (choice < 90) {
                const int turn = search_turn++ % 4;
                web::SearchBy by = web::SearchBy::Title;
                QString text;
                if (turn == 0) {
                    timing.op = QStringLiteral("search title");
                    text = pick_of(words);
                } else if (turn == 1) {
                    timing.op = QStringLiteral("search two words");
                    text = pick_of(words) + u' ' + pick_of(words);
                } else if (turn == 2) {
                    timing.op = QStringLiteral("search singer");
                    by = web::SearchBy::Singer;
                    text = pick_of(singer_words);
                } else {
                    timing.op = QStringLiteral("search number");
                    by = web::SearchBy::Number;
                    text = pick_of(numbers).left(4);
                }
                timing.detail = text;
                timer.start();
                const web::SearchPage page = web::search_songs(by, text, 0);
                if (turn == 3 && page.songs.isEmpty())
                    timing.error = QStringLiteral("no song for the number prefix ") + text;
            } else {
                timing.op = QStringLiteral("play");
                const core::Play play{pick_of(numbers), QDateTime::currentSecsSinceEpoch(), room_name, 200};
                timer.start();
                core::record_play(pg, play);
                if (!core::flush_play_history()) timing.error = QStringLiteral("the play was not written");
            }
        } catch (const core::CatalogError& error) {
            timing.error = QString::fromUtf8(error.what());
        } catch (const std::exception& error) {
            timing.error = QStringLiteral("crash: ") + QString::fromUtf8(error.what());
        }
        timing.ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        timings.push_back(timing);
        run_events_until(now_ms() + pace_min + pick(std::max(1, pace_max - pace_min)));
    }
    QStringList out;
    for (const Timing& t : timings)
        out << t.op + u'\t' + QString::number(t.ms, 'f', 3) + u'\t' + t.error + u'\t' + t.detail;
    write_lines(argument(args, QStringLiteral("--out")), out);
    core::close_pooled_connections();
    return 0;
}

// ---------------------------------------------------------------------------------------------------
// The manager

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

int manager_main(const QStringList& args) {
    const QString pg = qEnvironmentVariable("KARAOKE_BENCH_PG");
    const qint64 start = argument(args, QStringLiteral("--start")).toLongLong();
    const int count = argument(args, QStringLiteral("--batch")).toInt();
    const QString data = argument(args, QStringLiteral("--data"));
    const QStringList singers = read_lines(data + QStringLiteral("/singers.txt"));
    platform::install_font_substitutions();

    QTemporaryDir station;
    core::set_station_folder(station.path());
    core::init_globals();
    core::m1().db_path = pg;
    // The batch's folder: one empty media file per line, the file naming them, lines of every kind by
    // singers the catalog holds.
    const QString folder = data + QStringLiteral("/batch");
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    const QStringList kinds = {"台語", "國語", "客語", "英語", "日語", "兒歌", "其它", "粵語"};
    QStringList text = {QStringLiteral("# 連鎖店的新歌")};
    for (int i = 0; i < count; ++i) {
        const QString file = QStringLiteral("song%1.mpg").arg(i, 3, 10, QLatin1Char('0'));
        QFile media(folder + u'/' + file);
        if (!media.open(QIODevice::WriteOnly)) bench::fail("cannot make the batch's media files");
        const QString title =
            QString::fromUtf8(kBatchTitle) + QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0'));
        text << QStringList{file, title, kinds[i % 8], singers[i % singers.size()],
                            QString::number(title.size())}
                    .join(u',');
    }
    const QString batch_file = folder + QStringLiteral("/batch.txt");
    if (!platform::write_text_lines(batch_file, text)) bench::fail("cannot write the batch file");

    auto* prompter = new QuietPrompter;
    platform::set_prompter(std::unique_ptr<platform::Prompter>(prompter));
    int other_windows = 0;
    platform::set_modal_hook([&](QWidget&) { ++other_windows; });
    manage::batch_registe window;
    window.show();
    QApplication::processEvents();
    window.reg_file_name->setText(batch_file);
    std::vector<double> lines;
    QElapsedTimer line_timer, whole;
    QObject::connect(window.batch_progress, &QProgressBar::valueChanged, [&](int) {
        if (line_timer.isValid()) lines.push_back(static_cast<double>(line_timer.nsecsElapsed()) / 1e6);
        line_timer.start();
    });
    run_events_until(start + 1000);  // the rooms are under way
    QString error;
    whole.start();
    try {
        window.batch_reg_do_Click();
    } catch (const core::CatalogError& failure) {
        error = QString::fromUtf8(failure.what());
    }
    const double whole_ms = static_cast<double>(whole.nsecsElapsed()) / 1e6;
    if (line_timer.isValid()) lines.push_back(static_cast<double>(line_timer.nsecsElapsed()) / 1e6);
    QStringList out;
    for (const double ms : lines) out << QStringLiteral("batch line\t%1\t").arg(ms, 0, 'f', 3);
    out << QStringLiteral("batch whole\t%1\t%2").arg(whole_ms, 0, 'f', 3).arg(error);
    out << QStringLiteral("#message\t") + prompter->shown.join(u'|');
    out << QStringLiteral("#other windows\t%1").arg(other_windows);
    write_lines(argument(args, QStringLiteral("--out")), out);
    platform::set_modal_hook({});
    core::close_pooled_connections();
    return 0;
}

// ---------------------------------------------------------------------------------------------------
// The controller

double percentile(std::vector<double> values, int p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t rank = (values.size() * static_cast<size_t>(p) + 99) / 100;  // nearest rank
    return values[std::max<size_t>(rank, 1) - 1];
}

QString load_average() {
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()).section(u' ', 0, 2)
                                          : QString();
}

// The catalog on the server: made and copied once, reused while its mark says it holds `songs` songs.
void prepare_catalog(Server& server, const QString& pg, int songs) {
    const bool marked = !server.value(QStringLiteral("SELECT to_regclass('rooms_bench_catalog')")).isEmpty();
    if (marked && server.value(QStringLiteral("SELECT songs FROM rooms_bench_catalog")).toInt() == songs) {
        // What the last run added goes.
        server.rows(QStringLiteral("DELETE FROM song WHERE song_name LIKE '%1%%'")
                        .arg(QString::fromUtf8(kBatchTitle)));
        server.rows(QStringLiteral("DELETE FROM play_history WHERE play_room LIKE '%1%%'")
                        .arg(QLatin1String(kRoomPrefix)));
        std::printf("the catalog of %d songs on the server is reused\n", songs);
        // Brought up to date as the first room would (an index a newer station adds), before the rooms start.
        QElapsedTimer timer;
        timer.start();
        core::ensure_catalog(pg);
        core::close_pooled_connections();
        if (timer.elapsed() > 1000)
            std::printf("its indexes brought up to date in %.0f s\n",
                        static_cast<double>(timer.elapsed()) / 1000);
        return;
    }
    std::printf("making the catalog of %d songs and copying it to the server (once)...\n", songs);
    std::fflush(stdout);
    QElapsedTimer timer;
    timer.start();
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("karaoke.mdb"));
    core::create_catalog(file);
    bench::fill_catalog(file);
    try {
        const core::CopyCounts counts = core::copy_catalog(file, pg, true);
        core::ensure_catalog(pg);
        core::ensure_play_history(pg);
        std::printf("copied %d songs, %d singers in %.0f s\n", counts.songs, counts.singers,
                    static_cast<double>(timer.elapsed()) / 1000);
    } catch (const core::CatalogError& error) {
        bench::fail(std::string("cannot copy the catalog to the server: ") + error.what());
    }
    core::close_pooled_connections();
    server.rows(QStringLiteral("ANALYZE"));
    server.rows(QStringLiteral("DROP TABLE IF EXISTS rooms_bench_catalog"));
    server.rows(QStringLiteral("CREATE TABLE rooms_bench_catalog (songs INTEGER)"));
    server.rows(QStringLiteral("INSERT INTO rooms_bench_catalog VALUES (%1)").arg(songs));
}

// What the rooms order and search for, drawn from the catalog itself.
void write_room_data(Server& server, const QString& data) {
    QStringList numbers, words, singer_words, singers;
    for (const QStringList& row :
         server.rows(QStringLiteral("SELECT song_num, song_name FROM song TABLESAMPLE SYSTEM (1) "
                                    "REPEATABLE (29) LIMIT 2000"))) {
        numbers << row[0];
        if (!row[1].isEmpty()) words << row[1].left(1);
    }
    for (const QStringList& row :
         server.rows(QStringLiteral("SELECT singer_name FROM singer ORDER BY singer_code LIMIT 500"))) {
        singers << row[0];
        singer_words << row[0].left(1);
    }
    if (numbers.size() < 100 || singers.size() < 100) bench::fail("the catalog on the server is too small");
    write_lines(data + QStringLiteral("/numbers.txt"), numbers);
    write_lines(data + QStringLiteral("/words.txt"), words);
    write_lines(data + QStringLiteral("/singer_words.txt"), singer_words);
    write_lines(data + QStringLiteral("/singers.txt"), singers);
}

int controller_main(const QStringList& args) {
    const QString pg = qEnvironmentVariable("KARAOKE_BENCH_PG");
    if (pg.isEmpty()) bench::fail("KARAOKE_BENCH_PG names no server (bench/rooms_bench.sh starts one)");
    const int rooms = argument(args, QStringLiteral("--rooms"), QStringLiteral("100")).toInt();
    const int seconds = argument(args, QStringLiteral("--seconds"), QStringLiteral("60")).toInt();
    const int batch = argument(args, QStringLiteral("--batch"), QStringLiteral("500")).toInt();
    int pace_min = 2000, pace_max = 8000;
    if (const qsizetype at = args.indexOf(QStringLiteral("--pace")); at >= 0 && at + 2 < args.size()) {
        pace_min = args[at + 1].toInt();
        pace_max = std::max(pace_min + 1, args[at + 2].toInt());
    }
    const int stagger = argument(args, QStringLiteral("--stagger"), QStringLiteral("100")).toInt();
    Server server(pg);
    prepare_catalog(server, pg, bench::catalog_songs());
    QTemporaryDir data;
    write_room_data(server, data.path());
    const int max_connections = server.value(QStringLiteral("SHOW max_connections")).toInt();
    const QString load_before = load_average();

    const qint64 start =
        now_ms() + 4000 + qint64{stagger} * rooms;  // every room started and warmed up by then
    const QString program = QCoreApplication::applicationFilePath();
    const QStringList common = {QStringLiteral("--start"),    QString::number(start),
                                QStringLiteral("--seconds"),  QString::number(seconds),
                                QStringLiteral("--data"),     data.path(),
                                QStringLiteral("--pace-min"), QString::number(pace_min),
                                QStringLiteral("--pace-max"), QString::number(pace_max)};
    std::vector<std::unique_ptr<QProcess>> processes;
    const auto launch = [&](const QStringList& more) {
        auto process = std::make_unique<QProcess>();
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->setStandardOutputFile(QProcess::nullDevice());
        process->start(program, more + common);
        processes.push_back(std::move(process));
    };
    for (int r = 0; r < rooms; ++r) {
        if (r > 0 && stagger > 0) QThread::msleep(static_cast<unsigned long>(stagger));
        launch({QStringLiteral("--room"), QString::number(r), QStringLiteral("--out"),
                data.filePath(QStringLiteral("room%1.txt").arg(r))});
    }
    launch({QStringLiteral("--manager"), QStringLiteral("--batch"), QString::number(batch),
            QStringLiteral("--out"), data.filePath(QStringLiteral("manager.txt"))});

    // The server's client connections, every 20 ms, from the rooms' start until every process has ended.
    const QString count_sql = QStringLiteral(
        "SELECT count(*) FROM pg_stat_activity WHERE backend_type = 'client backend' AND pid <> "
        "pg_backend_pid()");
    int peak = 0, peak_during = 0;
    double sum = 0;
    int samples = 0;
    for (;;) {
        const bool running = std::any_of(processes.begin(), processes.end(), [](const auto& p) {
            return p->state() != QProcess::NotRunning && !p->waitForFinished(0);
        });
        if (!running) break;
        const int count = server.value(count_sql).toInt();
        peak = std::max(peak, count);
        const qint64 now = now_ms();
        if (now >= start && now < start + seconds * 1000LL) {
            peak_during = std::max(peak_during, count);
            sum += count;
            ++samples;
        }
        QThread::msleep(20);
        QCoreApplication::processEvents();
    }
    const QString load_after = load_average();
    int crashed = 0;
    for (const auto& p : processes) {
        if (p->exitStatus() != QProcess::NormalExit || p->exitCode() != 0) ++crashed;
    }

    std::map<QString, std::vector<double>> times;
    std::map<QString, std::vector<std::pair<double, QString>>>
        asked;  // each operation's times and what was asked
    std::map<QString, int> errors;
    std::map<QString, QString> first_error;
    QString message;
    int other_windows = -1;
    for (int r = 0; r <= rooms; ++r) {
        const QString file = r < rooms ? data.filePath(QStringLiteral("room%1.txt").arg(r))
                                       : data.filePath(QStringLiteral("manager.txt"));
        if (!QFile::exists(file)) continue;
        for (const QString& line : read_lines(file)) {
            const QStringList fields = line.split(u'\t');
            if (fields[0] == u"#message") {
                message = fields.value(1);
                continue;
            }
            if (fields[0] == u"#other windows") {
                other_windows = fields.value(1).toInt();
                continue;
            }
            times[fields[0]].push_back(fields.value(1).toDouble());
            asked[fields[0]].emplace_back(fields.value(1).toDouble(), fields.value(3));
            if (!fields.value(2).isEmpty()) {
                ++errors[fields[0]];
                if (!first_error.count(fields[0])) first_error[fields[0]] = fields.value(2);
            }
        }
    }

    std::printf(
        "\n%d rooms (switched on %d ms apart) for %d s on one server (max_connections %d), a pause "
        "of %d-%d ms between a room's actions, a manager registering %d songs; catalog of %d songs\n",
        rooms, stagger, seconds, max_connections, pace_min, pace_max, batch, bench::catalog_songs());
    std::printf("load average before %s, after %s (%d cores)\n", qPrintable(load_before),
                qPrintable(load_after), QThread::idealThreadCount());
    std::printf("%-18s %8s %10s %10s %10s %8s\n", "operation", "count", "p50 ms", "p99 ms", "max ms",
                "errors");
    bool goals = true;
    for (const auto& [op, values] : times) {
        const double p99 = percentile(values, 99);
        const int failed = errors.count(op) ? errors.at(op) : 0;
        const bool timed_goal = op != u"batch whole";
        if (failed > 0 || (timed_goal && p99 > 100)) goals = false;
        std::printf("%-18s %8zu %10.2f %10.2f %10.2f %8d%s\n", qPrintable(op), values.size(),
                    percentile(values, 50), p99, *std::max_element(values.begin(), values.end()), failed,
                    timed_goal && p99 > 100 ? "   p99 above 100 ms" : "");
    }
    for (auto& [op, list] :
         asked) {  // where an operation missed its goal: its three slowest, and what they asked
        if (percentile(times[op], 99) <= 100 || op.startsWith(u"batch")) continue;
        std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        QStringList slowest;
        for (size_t i = 0; i < std::min<size_t>(3, list.size()); ++i)
            slowest << QStringLiteral("%1 ms (%2)").arg(list[i].first, 0, 'f', 1).arg(list[i].second);
        std::printf("slowest %s: %s\n", qPrintable(op), qPrintable(slowest.join(QStringLiteral(", "))));
    }
    for (const auto& [op, text] : first_error)
        std::printf("first error of %s: %s\n", qPrintable(op), qPrintable(text));
    std::printf(
        "server client connections: peak %d (%d while the rooms ran), mean %.1f while they ran; "
        "limit %d\n",
        peak, peak_during, samples ? sum / samples : 0.0, max_connections);

    // No number given twice: the catalog holds each once, and the batch's songs got a number each.
    const QString twice = server.value(QStringLiteral(
        "SELECT count(*) FROM (SELECT song_num FROM song GROUP BY song_num HAVING count(*) > 1) twice"));
    const auto batch_rows = server.rows(QStringLiteral("SELECT count(*), count(DISTINCT song_num) FROM song "
                                                       "WHERE song_name LIKE '%1%%'")
                                            .arg(QString::fromUtf8(kBatchTitle)));
    const int registered = batch_rows[0][0].toInt(), distinct = batch_rows[0][1].toInt();
    const QString done_message = QStringLiteral("%1筆資料已批次登錄完成").arg(batch);
    const bool batch_complete = registered == batch && message == done_message && other_windows == 0;
    std::printf(
        "song numbers held twice: %s; batch songs registered %d of %d, %d distinct numbers; manager's "
        "message \"%s\"%s\n",
        qPrintable(twice), registered, batch, distinct, qPrintable(message),
        other_windows > 0 ? " (other windows opened)" : "");
    int plays_ok = 0;
    if (times.count(QStringLiteral("play")))
        plays_ok = static_cast<int>(times.at(QStringLiteral("play")).size()) -
                   (errors.count(QStringLiteral("play")) ? errors.at(QStringLiteral("play")) : 0);
    const int plays_held =
        server
            .value(QStringLiteral("SELECT count(*) FROM play_history WHERE play_room LIKE '%1%%'")
                       .arg(QLatin1String(kRoomPrefix)))
            .toInt();
    std::printf("plays written %d, held by the history %d\n", plays_ok, plays_held);
    if (crashed > 0) std::printf("%d processes did not end normally\n", crashed);
    const bool all = goals && twice == u"0" && distinct == registered && batch_complete && crashed == 0 &&
                     plays_held == plays_ok && peak < max_connections;
    std::printf("goals %s\n", all ? "met" : "MISSED");
    return all ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    QStringList args;
    for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
    if (args.contains(QStringLiteral("--manager"))) {
        qunsetenv("DISPLAY");  // the window is drawn offscreen, as in a manager's room nobody watches
        bench::use_offscreen_screen_without_display(1024, 768);
        QApplication app(argc, argv);
        std::setlocale(LC_NUMERIC, "C");
        return manager_main(args);
    }
    QCoreApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    if (args.contains(QStringLiteral("--room"))) return room_main(args);
    return controller_main(args);
}
