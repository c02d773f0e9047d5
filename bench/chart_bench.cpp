// The chart (排行榜) from the key that asks for it to the page on the screen, in the station itself,
// on a busy venue's year: 100,000 songs and 1,000,000 plays; and what writing a play adds to a song's
// end.
//
//   chart_bench --make DIR [CONNINFO]  makes a station folder DIR with the benchmarks' catalog and a
//                                      year of plays; with CONNINFO (an empty PostgreSQL database or
//                                      schema) the catalog is copied there, the plays are made there too,
//                                      and DIR's Setting.ini names it as the room's Catalog
//   chart_bench --sql DIR              prints the statement the chart runs now, for the sqlite3 and
//                                      psql commands
//   chart_bench --station DIR          opens the main screen full screen on DIR's catalog, types 8
//                                      (排行榜), then times the kind key 8 (all kinds) until the first page
//                                      is painted; prints "enter_to_page_ms <ms> rows <n>"
//   chart_bench --write DIR            ends 200 songs as the player does (the history's part of it)
//                                      and prints "play_write_ms median <ms> max <ms>", then waits for
//                                      the rows to be written and checks they were
//
// bench/chart_bench.sh runs them interleaved with the sqlite3 and psql commands and prints the ratios.
// Plays are spread over 365 days, one song in ten taking most of them (a chart has a head), the same
// plays on either engine.
#include <libpq-fe.h>

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>
#include <algorithm>
#include <clocale>
#include <cstdio>
#include <vector>

#include "core/copy_catalog.h"
#include "core/database.h"
#include "core/lookups.h"
#include "core/module1.h"
#include "core/play_history.h"
#include "core/settings.h"
#include "menu/main_menu.h"
#include "menu/warm_up.h"
#include "platform/fonts.h"
#include "platform/text_file.h"
#include "support/bench_catalog.h"

namespace {

constexpr int kPlays = 1'000'000;
constexpr int64_t kYear = 365 * 86400;

// Play g's song (an index into the catalog's songs in song_num order) and its age in seconds: a
// multiplicative hash spread, cubed so that few songs take most plays.
int song_of(int64_t g, int songs) {
    const double r = static_cast<double>((g * 2654435761LL) % 1000003) / 1000003.0;
    return std::min(songs - 1, static_cast<int>(songs * r * r * r));
}
int64_t age_of(int64_t g) {
    return (g * 7919) % kYear;
}

void fill_sqlite_plays(const QString& path, int64_t now) {
    const bench::Db db(path, SQLITE_OPEN_READWRITE);
    std::vector<QString> numbers;
    {
        const bench::Statement all(db, "SELECT song_num FROM song ORDER BY song_num");
        while (all.step()) numbers.push_back(all.text(0));
    }
    db.exec("BEGIN");
    const bench::Statement insert(
        db,
        "INSERT INTO play_history (play_song_num, play_time, play_room, play_seconds) "
        "VALUES (?, ?, ?, 200)");
    for (int64_t g = 1; g <= kPlays; ++g) {
        insert.bind(1, numbers[song_of(g, static_cast<int>(numbers.size()))]);
        insert.bind(2, now - age_of(g));
        insert.bind(3, QStringLiteral("room%1").arg(g % 20));
        insert.run();
    }
    db.exec("COMMIT");
    db.exec("ANALYZE");
}

void pg_exec(PGconn* conn, const QString& sql) {
    PGresult* result = PQexec(conn, sql.toUtf8().constData());
    const ExecStatusType status = PQresultStatus(result);
    PQclear(result);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) bench::fail(PQerrorMessage(conn));
}

void fill_pg_plays(const QString& conninfo, int64_t now) {
    PGconn* conn = PQconnectdb(conninfo.toUtf8().constData());
    if (PQstatus(conn) != CONNECTION_OK) bench::fail(PQerrorMessage(conn));
    pg_exec(conn,
            QStringLiteral("CREATE TEMP TABLE numbered AS SELECT song_num, "
                           "(row_number() OVER (ORDER BY song_num COLLATE \"C\"))::int - 1 AS k FROM song"));
    pg_exec(conn, QStringLiteral("CREATE INDEX ON numbered (k)"));
    // The same plays as fill_sqlite_plays(), made by the server.
    pg_exec(conn,
            QStringLiteral("INSERT INTO play_history (play_song_num, play_time, play_room, play_seconds) "
                           "SELECT n.song_num, %1 - (g * 7919) % %2, 'room' || (g % 20), 200 "
                           "FROM generate_series(1::bigint, %3) g JOIN numbered n ON n.k = LEAST("
                           "(SELECT count(*) FROM song) - 1, floor((SELECT count(*) FROM song) * "
                           "power(((g * 2654435761) % 1000003) / 1000003.0, 3))::int)")
                .arg(now)
                .arg(kYear)
                .arg(kPlays));
    pg_exec(conn, QStringLiteral("ANALYZE play_history"));
    PQfinish(conn);
}

int make(const QString& folder, const QString& conninfo) {
    QDir().mkpath(folder);
    core::set_station_folder(folder);
    core::init_globals();
    QFile::remove(core::m1().db_path);
    core::create_catalog(core::m1().db_path);
    bench::fill_catalog(core::m1().db_path);
    core::warm_up_catalog();  // the new songs' sort keys
    core::ensure_play_history(core::m1().db_path);
    const int64_t now = QDateTime::currentSecsSinceEpoch();
    if (!conninfo.isEmpty()) {
        core::copy_catalog(core::m1().db_path, conninfo, true);
        core::ensure_play_history(conninfo);
        fill_pg_plays(conninfo, now);
        platform::write_text_lines(QDir(folder).filePath(core::kSettingsFile),
                                   {QStringLiteral("Catalog = ") + conninfo});
    }
    core::close_pooled_connections();
    fill_sqlite_plays(QDir(folder).filePath(QStringLiteral("karaoke.mdb")), now);
    return 0;
}

void open_station(const QString& folder) {
    QDir::setCurrent(folder);
    core::set_station_folder(folder);
}

int print_sql(const QString& folder) {
    open_station(folder);
    // The statement the catalog store hands SQLite, its values written in, for the sqlite3 and psql
    // commands (the chart's text is the same for both but for the order of empty values, which it has
    // none of).
    const core::Statement chart = core::chart_statement(core::kAllKinds, QDateTime::currentSecsSinceEpoch());
    std::printf("%s\n", bench::with_literals(chart.sqlite(), chart.values()).toUtf8().constData());
    return 0;
}

int enter_to_page(const QString& folder) {
    open_station(folder);
    core::OrderQueue queue;
    menu::main_menu screen(queue);
    screen.Form_Load();
    screen.showFullScreen();
    menu::warm_up_main_screen();
    QApplication::processEvents();
    screen.Picture1_KeyPress('8');
    QApplication::processEvents();

    QElapsedTimer timer;
    timer.start();
    screen.Picture1_KeyPress('8');  // all kinds: the chart is asked for at once
    screen.Picture1->repaint();
    QApplication::sync();
    const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;

    const int rows = static_cast<int>(core::m1().song_table.count());
    std::printf("enter_to_page_ms %.2f rows %d\n", ms, rows);
    core::close_pooled_connections();
    return rows == core::kChartSongs && screen.menu_state == u"8_1" ? 0 : 1;
}

int write_plays(const QString& folder) {
    open_station(folder);
    core::init_globals();
    core::load_settings();
    constexpr int kSongEnds = 200;
    const QString count_sql = QStringLiteral("SELECT COUNT(*) AS n FROM play_history WHERE play_room = ") +
                              core::sql_text(core::room_name());
    const auto count = [&] {
        return core::open_recordset(count_sql, core::m1().db_path)
            ->Fields(QStringLiteral("n"))
            .Value()
            .toInt();
    };
    const int before = count();
    std::vector<double> costs;
    for (int i = 0; i < kSongEnds; ++i) {
        const QString number = QStringLiteral("104%1").arg(i % 1000, 3, 10, QChar('0'));
        core::note_play_state(3, number);
        core::note_song_ended();
        QElapsedTimer timer;
        timer.start();
        core::note_song_left(number);
        costs.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    if (!core::flush_play_history()) bench::fail("the plays were not written");
    if (count() != before + kSongEnds) bench::fail("not every play was written");
    std::sort(costs.begin(), costs.end());
    std::printf("play_write_ms median %.3f max %.3f\n", costs[costs.size() / 2], costs.back());
    core::close_pooled_connections();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    bench::use_offscreen_screen_without_display(1920, 1080);
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    platform::install_font_substitutions();
    const QStringList args = QApplication::arguments();
    if (args.size() >= 3 && args.size() <= 4 && args[1] == QLatin1String("--make"))
        return make(args[2], args.value(3));
    if (args.size() == 3 && args[1] == QLatin1String("--sql")) return print_sql(args[2]);
    if (args.size() == 3 && args[1] == QLatin1String("--station")) return enter_to_page(args[2]);
    if (args.size() == 3 && args[1] == QLatin1String("--write")) return write_plays(args[2]);
    QTextStream(stderr)
        << "usage: chart_bench --make DIR [CONNINFO] | --sql DIR | --station DIR | --write DIR\n";
    return 2;
}
