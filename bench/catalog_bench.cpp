// Catalog benchmarks: the station's song list and song ordering, each beside the best this machine can
// do over the same catalog file (one prepared, joined SQLite query), reported as a ratio in one run.
//
// The catalog is generated into a temporary station folder: 100,000 songs and 5,000 singers, with one
// kind and title length holding exactly kListRows songs, a full song table. Before anything is timed,
// the station's results are checked against the joined queries' (same rows, same order); a benchmark of
// a wrong result would be worthless.
//
// With KARAOKE_BENCH_PG set to a libpq connection string (an empty database or schema of a PostgreSQL
// server, e.g. the one scripts/pg-test-server.sh starts), the same catalog is copied there and the
// station's list and ordering are timed on it too, beside the same on the SQLite file: a venue's room
// on its shared catalog against a room on its own.
//
// Each benchmark runs kRepetitions times a round, and rounds repeat (up to kMaxRounds) until every
// benchmark's spread over its round (the standard deviation of its repetitions over their mean) is below
// kSpreadGoal; the ratios use the medians of the last round, and the spreads are printed with them.
//
// Run: catalog_bench [Google Benchmark flags] (--benchmark_filter works).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/copy_catalog.h"
#include "core/database.h"
#include "core/lookups.h"
#include "core/module1.h"
#include "support/bench_catalog.h"

namespace {

using namespace bench;

// The best this machine does for the same questions: one prepared query each, the singer joined in, on
// its own connection to the same file, the list in stroke order by the sort keys the catalog keeps. Results
// are copied into the station's row types the way the station copies them.
class JoinedQueries {
  public:
    explicit JoinedQueries(const QString& path)
        : db_(path, SQLITE_OPEN_READONLY),
          list_(db_,
                "SELECT song_num, song_name, singer_name FROM song LEFT JOIN singer "
                "ON singer_code = song_singer_code WHERE song_kind = ? AND song_text_count = ? "
                "ORDER BY song_name_key, song_num"),
          point_(db_,
                 "SELECT song_num, song_name, singer_name FROM song LEFT JOIN singer "
                 "ON singer_code = song_singer_code WHERE song_num = ?") {
        db_.exec("PRAGMA mmap_size = 1073741824");  // as the station reads its file
    }

    void load_list(int16_t kind, int16_t length, QVector<core::SongRow>& table) const {
        table = QVector<core::SongRow>(core::kSongTableRows);
        list_.bind(1, kind);
        list_.bind(2, length);
        qsizetype r = 0;
        while (list_.step()) {
            if (r >= table.size()) table.resize(r + 1);
            table[r].number = list_.text(0);
            table[r].label = list_.text(1) + QStringLiteral("--") + singer(list_, 2);
            ++r;
        }
        list_.done();
        rows_ = r;
    }
    qsizetype rows() const { return rows_; }

    // Fills `slot` from the song `number`; false when there is no such song.
    bool find_song(const QString& number, core::QueueSlot& slot) const {
        point_.bind(1, number);
        const bool found = point_.step();
        if (found) {
            slot.number = point_.text(0);
            slot.label = point_.text(1) + QStringLiteral("--") + singer(point_, 2);
        }
        point_.done();
        return found;
    }

  private:
    static QString singer(const Statement& statement, int column) {
        return sqlite3_column_type(statement.get(), column) == SQLITE_NULL ? QStringLiteral("找不到")
                                                                           : statement.text(column);
    }

    Db db_;
    Statement list_;
    Statement point_;
    mutable qsizetype rows_ = 0;
};

// Aborts unless the station's list and ordering give exactly what the joined queries give.
void verify(const JoinedQueries& joined, const QStringList& numbers, core::OrderQueue& queue) {
    if (core::load_songs_by_kind(kListKind, kListLength) != core::kTrue) fail("the station's list is empty");
    QVector<core::SongRow> expected;
    joined.load_list(kListKind, kListLength, expected);
    if (joined.rows() != kListRows)
        fail("the joined list has " + std::to_string(joined.rows()) + " rows, not " +
             std::to_string(kListRows));
    const core::SongTable& table = core::m1().song_table;
    if (table.size() != expected.size()) fail("the station's list has another length than the joined list");
    for (qsizetype r = 0; r < table.size(); ++r) {
        if (table[r].number != expected[r].number || table[r].label != expected[r].label) {
            fail("row " + std::to_string(r) +
                 " differs: " + (table[r].number + " " + table[r].label).toStdString() + " / " +
                 (expected[r].number + " " + expected[r].label).toStdString());
        }
    }
    for (const QString& number : numbers) {
        core::QueueSlot slot;
        if (core::queue_song(queue, number) != 0 || !joined.find_song(number, slot))
            fail("song " + number.toStdString() + " was not queued at the head");
        const core::QueueSlot queued = queue.head();
        if (queued.number != slot.number || queued.label != slot.label)
            fail("song " + number.toStdString() + " was queued as " + queued.label.toStdString());
        queue.clear();
    }
}

constexpr int kRepetitions = 7;
constexpr int kMaxRounds = 10;
constexpr double kSpreadGoal = 0.10;

// Collects each benchmark's real time per repetition while printing as usual; the medians count.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    RatioReporter() : ConsoleReporter(isatty(fileno(stdout)) ? OO_ColorTabular : OO_Tabular) {}

    // Prints the aggregates of repetitions, not each repetition.
    void ReportRuns(const std::vector<Run>& reports) override {
        std::vector<Run> shown;
        for (const Run& run : reports)
            if (run.run_type == Run::RT_Aggregate || run.repetitions <= 1) shown.push_back(run);
        if (!shown.empty()) ConsoleReporter::ReportRuns(shown);
        for (const Run& run : reports) {
            if (run.error_occurred) continue;
            const std::string& name = run.run_name.function_name;
            if (run.run_type == Run::RT_Iteration) times_[name].push_back(run.GetAdjustedRealTime());
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                medians_[name] = run.GetAdjustedRealTime();
        }
    }

    // Forgets the round before.
    void clear() {
        times_.clear();
        medians_.clear();
    }

    // The largest spread of any benchmark's repetitions, and its name.
    std::pair<double, std::string> worst_spread() const {
        std::pair<double, std::string> worst{0, ""};
        for (const auto& [name, values] : times_) {
            if (spread(values) > worst.first) worst = {spread(values), name};
        }
        return worst;
    }

    // Prints each benchmark's median and spread.
    void print_spreads() const {
        for (const auto& [name, values] : times_) {
            std::printf("%-24s median %10.2f us  spread %5.1f %% (%zu repetitions)\n", name.c_str(),
                        median(name), 100 * spread(values), values.size());
        }
    }

    // Prints "label = ratio" when both benchmarks were run.
    void print_ratio(const std::string& label, const std::string& name, const std::string& baseline) const {
        const double time = median(name);
        const double best = median(baseline);
        if (time > 0 && best > 0) std::printf("%s = %.2f\n", label.c_str(), time / best);
    }

  private:
    // The standard deviation of `values` over their mean.
    static double spread(const std::vector<double>& values) {
        if (values.size() < 2) return 0;
        double sum = 0;
        for (const double value : values) sum += value;
        const double mean = sum / static_cast<double>(values.size());
        double squares = 0;
        for (const double value : values) squares += (value - mean) * (value - mean);
        return mean > 0 ? std::sqrt(squares / static_cast<double>(values.size() - 1)) / mean : 0;
    }

    double median(const std::string& name) const {
        if (const auto found = medians_.find(name); found != medians_.end()) return found->second;
        const auto found = times_.find(name);
        if (found == times_.end()) return 0;
        std::vector<double> values = found->second;
        std::sort(values.begin(), values.end());
        const size_t n = values.size();
        return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    }

    std::map<std::string, std::vector<double>> times_;
    std::map<std::string, double> medians_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    QTemporaryDir station;
    if (!station.isValid()) fail("cannot make a temporary station folder");
    core::set_station_folder(station.path());
    core::init_globals();
    core::create_catalog(core::m1().db_path);
    const QStringList numbers = fill_catalog(core::m1().db_path);
    // The first look makes the new songs' sort keys; then both sides open the catalog as it stays.
    core::warm_up_catalog();
    core::close_pooled_connections();
    const JoinedQueries joined(core::m1().db_path);
    core::OrderQueue queue;
    verify(joined, numbers, queue);

    benchmark::RegisterBenchmark("load_songs_by_kind",
                                 [](benchmark::State& state) {
                                     for (auto _ : state) {
                                         core::load_songs_by_kind(kListKind, kListLength);
                                         benchmark::DoNotOptimize(core::m1().song_table[0]);
                                     }
                                 })
        ->Unit(benchmark::kMicrosecond)
        ->Repetitions(kRepetitions);
    benchmark::RegisterBenchmark("joined_list_query",
                                 [&joined](benchmark::State& state) {
                                     QVector<core::SongRow> table;
                                     for (auto _ : state) {
                                         joined.load_list(kListKind, kListLength, table);
                                         benchmark::DoNotOptimize(table.data());
                                     }
                                 })
        ->Unit(benchmark::kMicrosecond)
        ->Repetitions(kRepetitions);
    benchmark::RegisterBenchmark("queue_song",
                                 [&numbers, &queue](benchmark::State& state) {
                                     qsizetype next = 0;
                                     for (auto _ : state) {
                                         benchmark::DoNotOptimize(core::queue_song(queue, numbers[next]));
                                         queue.clear();  // keep the queue empty
                                         next = (next + 1) % numbers.size();
                                     }
                                 })
        ->Unit(benchmark::kMicrosecond)
        ->Repetitions(kRepetitions);
    benchmark::RegisterBenchmark(
        "joined_point_query",
        [&joined, &numbers](benchmark::State& state) {
            std::vector<core::QueueSlot> queue(core::kQueueSlots);  // the same slot type and storage
            qsizetype next = 0;
            for (auto _ : state) {
                benchmark::DoNotOptimize(joined.find_song(numbers[next], queue[0]));
                queue[0] = core::QueueSlot();
                next = (next + 1) % numbers.size();
            }
        })
        ->Unit(benchmark::kMicrosecond)
        ->Repetitions(kRepetitions);

    const QString server = qEnvironmentVariable("KARAOKE_BENCH_PG");
    if (!server.isEmpty()) {
        const QString file = core::m1().db_path;
        try {
            core::copy_catalog(file, server, true);
        } catch (const core::CatalogError& error) {
            fail(std::string("cannot copy the catalog to the server: ") + error.what());
        }
        core::load_songs_by_kind(kListKind, kListLength);
        const core::SongTable on_file = core::m1().song_table;
        core::m1().db_path = server;
        core::load_songs_by_kind(kListKind, kListLength);
        for (qsizetype r = 0; r < on_file.size(); ++r) {
            if (on_file[r].number != core::m1().song_table[r].number ||
                on_file[r].label != core::m1().song_table[r].label)
                fail("the server's list differs from the file's at row " + std::to_string(r));
        }
        core::m1().db_path = file;
        // Each runs on the server and gives the file back to the others.
        auto on_server = [server, file](auto body) {
            return [server, file, body](benchmark::State& state) {
                core::m1().db_path = server;
                body(state);
                core::m1().db_path = file;
            };
        };
        benchmark::RegisterBenchmark("pg_load_songs_by_kind", on_server([](benchmark::State& state) {
                                         for (auto _ : state) {
                                             core::load_songs_by_kind(kListKind, kListLength);
                                             benchmark::DoNotOptimize(core::m1().song_table[0]);
                                         }
                                     }))
            ->Unit(benchmark::kMicrosecond)
            ->Repetitions(kRepetitions);
        benchmark::RegisterBenchmark("pg_queue_song", on_server([&numbers, &queue](benchmark::State& state) {
                                         qsizetype next = 0;
                                         for (auto _ : state) {
                                             benchmark::DoNotOptimize(core::queue_song(queue, numbers[next]));
                                             queue.clear();
                                             next = (next + 1) % numbers.size();
                                         }
                                     }))
            ->Unit(benchmark::kMicrosecond)
            ->Repetitions(kRepetitions);
    }

    RatioReporter reporter;
    for (int round = 1;; ++round) {
        reporter.clear();
        benchmark::RunSpecifiedBenchmarks(&reporter);
        const auto [spread, name] = reporter.worst_spread();
        if (spread < kSpreadGoal) {
            std::printf("round %d: every spread below %.0f %%\n", round, 100 * kSpreadGoal);
            break;
        }
        if (round == kMaxRounds) {
            std::printf("round %d: %s still spreads %.1f %%; giving the last round (the machine is busy)\n",
                        round, name.c_str(), 100 * spread);
            break;
        }
        std::printf("round %d: %s spreads %.1f %%, another round\n", round, name.c_str(), 100 * spread);
    }
    reporter.print_spreads();
    reporter.print_ratio("list/joined", "load_songs_by_kind", "joined_list_query");
    reporter.print_ratio("queue_song/point", "queue_song", "joined_point_query");
    reporter.print_ratio("pg list/sqlite list", "pg_load_songs_by_kind", "load_songs_by_kind");
    reporter.print_ratio("pg queue_song/sqlite queue_song", "pg_queue_song", "queue_song");
    benchmark::Shutdown();
    core::close_pooled_connections();
    return 0;
}
