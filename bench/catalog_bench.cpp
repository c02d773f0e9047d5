// Catalog benchmarks: the station's song list and song ordering, each beside the best this machine can
// do over the same catalog file (one prepared, joined SQLite query), reported as a ratio in one run.
//
// The catalog is generated into a temporary station folder: 100,000 songs and 5,000 singers, with one
// kind and title length holding exactly kListRows songs, a full song table. Before anything is timed,
// the station's results are checked against the joined queries' (same rows, same order); a benchmark of
// a wrong result would be worthless.
//
// Run: catalog_bench [Google Benchmark flags], e.g. --benchmark_repetitions=5 (ratios use the median).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "core/database.h"
#include "core/lookups.h"
#include "core/module1.h"

namespace {

constexpr int kSongs = 100'000;
constexpr int kSingers = 5'000;
constexpr int16_t kListKind = 1;    // 國語
constexpr int16_t kListLength = 5;  // five-character titles
constexpr int kListRows = 1'501;
constexpr int kQueueNumbers = 1'000;  // songs ordered in turn by the ordering benchmarks

[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "catalog_bench: %s\n", message.c_str());
    std::exit(1);
}

// Common characters of Traditional Chinese song titles and names.
const char16_t kCharacters[] =
    u"愛你我他她的心人情夢雨風花月夜天地山海水火光影星雲春夏秋冬日年時間路口港城家鄉"
    u"思念想望等待離別相逢再見回頭走過一生世界今明昨永遠無有不是在這那裡小大美好真假"
    u"紅白青黑金銀玉寶珠酒杯茶淚笑哭歌舞曲聲音樂唱說話語言字詩書畫窗門燈車船橋站街"
    u"東西南北中上下前後左右高低長短深淺快慢多少新舊老少男女父母兄弟姊妹朋友伴侶情人"
    u"溫柔甜蜜苦澀寂寞孤單自由幸福快樂傷悲痛恨怨憂愁思君念郎娘仔阿嬤阿公故事傳說記憶"
    u"青春少年浪子流浪漂泊追尋等候守護承諾約定告白祝福感謝原諒放手擁抱牽手微笑眼淚"
    u"一二三四五六七八九十百千萬兩雙對半片朵顆隻條首場次回";

QChar random_character(std::mt19937& random) {
    constexpr unsigned kCount = sizeof(kCharacters) / sizeof(kCharacters[0]) - 1;
    return QChar(kCharacters[random() % kCount]);
}

QString random_text(std::mt19937& random, int length) {
    QString text;
    text.reserve(length);
    for (int i = 0; i < length; ++i) text += random_character(random);
    return text;
}

// A weighted choice: the index of one of `weights`, in proportion to its weight.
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

// An open SQLite connection with one owner.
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

// A prepared statement with one owner.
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
    // Steps once; false at the end. Aborts on an engine error.
    bool step() const {
        const int rc = sqlite3_step(statement_);
        if (rc == SQLITE_ROW) return true;
        if (rc != SQLITE_DONE) fail(sqlite3_errmsg(db_));
        return false;
    }
    void done() const {
        sqlite3_reset(statement_);
        sqlite3_clear_bindings(statement_);
    }
    void run() const {
        while (step()) {
        }
        done();
    }
    QString text(int column) const {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
        return QString::fromUtf8(text, sqlite3_column_bytes(statement_, column));
    }

  private:
    sqlite3* db_;
    sqlite3_stmt* statement_ = nullptr;
};

// Writes the generated catalog into the empty catalog file at `path`, in one transaction; answers the
// song numbers the ordering benchmarks take in turn.
QStringList fill_catalog(const QString& path) {
    std::mt19937 random(20240501);
    Db db(path, SQLITE_OPEN_READWRITE);
    db.exec("BEGIN");

    Statement singer(db, "INSERT INTO singer (singer_name, singer_sex) VALUES (?, ?)");
    for (int s = 0; s < kSingers; ++s) {
        singer.bind(1, random_text(random, 2 + static_cast<int>(random() % 3)));
        singer.bind(2, static_cast<qint64>(random() % 3));
        singer.run();
    }

    // Kinds 0..7 and title lengths 2..15 in rough proportion to a venue's catalog; the listed pair gets
    // exactly kListRows songs, the others share the rest.
    const std::vector<int> kind_weights = {30, 40, 3, 10, 7, 2, 3, 5};
    const std::vector<int> length_weights = {6, 10, 16, 18, 14, 10, 8, 6, 4, 3, 2, 1, 1, 1};
    std::vector<std::pair<int, int>> kinds_and_lengths(kListRows, {kListKind, kListLength});
    while (static_cast<int>(kinds_and_lengths.size()) < kSongs) {
        const int kind = weighted(random, kind_weights);
        const int length = 2 + weighted(random, length_weights);
        if (kind != kListKind || length != kListLength) kinds_and_lengths.emplace_back(kind, length);
    }
    for (int i = kSongs - 1; i > 0; --i)
        std::swap(kinds_and_lengths[i], kinds_and_lengths[random() % static_cast<unsigned>(i + 1)]);

    Statement song(db,
                   "INSERT INTO song (song_num, song_kind, song_name, song_text_count, song_singer_code, "
                   "song_build_date, song_location) VALUES (?, ?, ?, ?, ?, ?, ?)");
    std::map<std::pair<int, int>, int> last_sequence;
    QStringList numbers;
    for (const auto& [kind, length] : kinds_and_lengths) {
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
        numbers << number;
    }
    db.exec("COMMIT");

    QStringList ordered;
    for (int i = 0; i < kQueueNumbers; ++i) ordered << numbers[static_cast<int>(random() % kSongs)];
    return ordered;
}

// The best this machine does for the same questions: one prepared query each, the singer joined in, on
// its own connection to the same file. Results are copied into the station's row types the way the
// station copies them.
class JoinedQueries {
  public:
    explicit JoinedQueries(const QString& path)
        : db_(path, SQLITE_OPEN_READONLY),
          list_(db_,
                "SELECT song_num, song_name, singer_name FROM song LEFT JOIN singer "
                "ON singer_code = song_singer_code WHERE song_kind = ? AND song_text_count = ? "
                "ORDER BY song_name"),
          point_(db_,
                 "SELECT song_num, song_name, singer_name FROM song LEFT JOIN singer "
                 "ON singer_code = song_singer_code WHERE song_num = ?") {}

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
void verify(const JoinedQueries& joined, const QStringList& numbers) {
    if (core::load_songs_by_kind(kListKind, kListLength) != core::kTrue) fail("the station's list is empty");
    QVector<core::SongRow> expected;
    joined.load_list(kListKind, kListLength, expected);
    if (joined.rows() != kListRows)
        fail("the joined list has " + std::to_string(joined.rows()) + " rows, not " +
             std::to_string(kListRows));
    const QVector<core::SongRow>& table = core::m1().song_table;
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
        if (core::queue_song(number) != 0 || !joined.find_song(number, slot))
            fail("song " + number.toStdString() + " was not queued at the head");
        const core::QueueSlot& queued = core::m1().order_queue[0];
        if (queued.number != slot.number || queued.label != slot.label)
            fail("song " + number.toStdString() + " was queued as " + queued.label.toStdString());
        core::m1().order_queue[0] = core::QueueSlot();
    }
}

// Collects each benchmark's real time per iteration while printing as usual. Over repetitions the
// median counts (the reported one, or the median of the reported runs).
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    RatioReporter() : ConsoleReporter(isatty(fileno(stdout)) ? OO_ColorTabular : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& reports) override {
        ConsoleReporter::ReportRuns(reports);
        for (const Run& run : reports) {
            if (run.error_occurred) continue;
            const std::string& name = run.run_name.function_name;
            if (run.run_type == Run::RT_Iteration) times_[name].push_back(run.GetAdjustedRealTime());
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                medians_[name] = run.GetAdjustedRealTime();
        }
    }

    // Prints "label = ratio" when both benchmarks were run.
    void print_ratio(const std::string& label, const std::string& name, const std::string& baseline) const {
        const double time = median(name);
        const double best = median(baseline);
        if (time > 0 && best > 0) std::printf("%s = %.2f\n", label.c_str(), time / best);
    }

  private:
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
    const JoinedQueries joined(core::m1().db_path);
    verify(joined, numbers);

    benchmark::RegisterBenchmark("load_songs_by_kind", [](benchmark::State& state) {
        for (auto _ : state) {
            core::load_songs_by_kind(kListKind, kListLength);
            benchmark::DoNotOptimize(core::m1().song_table.data());
        }
    })->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("joined_list_query", [&joined](benchmark::State& state) {
        QVector<core::SongRow> table;
        for (auto _ : state) {
            joined.load_list(kListKind, kListLength, table);
            benchmark::DoNotOptimize(table.data());
        }
    })->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("queue_song", [&numbers](benchmark::State& state) {
        qsizetype next = 0;
        for (auto _ : state) {
            benchmark::DoNotOptimize(core::queue_song(numbers[next]));
            core::m1().order_queue[0] = core::QueueSlot();  // keep the queue empty
            next = (next + 1) % numbers.size();
        }
    })->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("joined_point_query", [&joined, &numbers](benchmark::State& state) {
        std::vector<core::QueueSlot> queue(core::kQueueSlots);  // the same slot type and storage
        qsizetype next = 0;
        for (auto _ : state) {
            benchmark::DoNotOptimize(joined.find_song(numbers[next], queue[0]));
            queue[0] = core::QueueSlot();
            next = (next + 1) % numbers.size();
        }
    })->Unit(benchmark::kMicrosecond);

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_ratio("list/joined", "load_songs_by_kind", "joined_list_query");
    reporter.print_ratio("queue_song/point", "queue_song", "joined_point_query");
    benchmark::Shutdown();
    core::close_pooled_connections();
    return 0;
}
