#include "core/play_history.h"

#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QStringList>
#include <QSysInfo>
#include <QtDebug>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "core/catalog/open_connection.h"
#include "core/catalog/wait_policy.h"
#include "core/database.h"
#include "core/module1.h"
#include "core/settings.h"
#include "core/song_date.h"
#include "platform/text_file.h"

namespace core {

namespace {

// The history's schema, in one place; on PostgreSQL the song number compares by its bytes, as
// song.song_num does, so the two join on the song's index. The table first, then (once it has
// play_counted, below) its index, which holds every column the chart reads.
QString table_schema(bool server) {
    const QString number = server ? QStringLiteral("TEXT COLLATE \"C\"") : QStringLiteral("TEXT");
    return QStringLiteral(
               "CREATE TABLE IF NOT EXISTS play_history (play_song_num %1, play_time INTEGER, "
               "play_room %2, play_seconds INTEGER, play_score INTEGER, play_counted INTEGER)")
        .arg(number, number);
}
const char* const kIndex =
    "CREATE INDEX IF NOT EXISTS play_history_for_chart ON play_history (play_time, play_song_num, "
    "play_counted)";

// A table from before scored plays that the chart does not count were kept lacks play_counted: it
// gets the column, NULL in the rows it held, all of which count; the index it had before gives way to
// kIndex.
const char* const kCountedProbe = "SELECT play_counted FROM play_history WHERE 1 = 0";
const char* const kAddCounted = "ALTER TABLE play_history ADD COLUMN play_counted INTEGER";
const char* const kAddCountedOnServer =
    "ALTER TABLE play_history ADD COLUMN IF NOT EXISTS play_counted INTEGER";
const char* const kDropOldIndex = "DROP INDEX IF EXISTS play_history_by_time";

// Brings a catalog's history to this schema: the table, play_counted where the table lacks it (with the
// old index's removal), the index. `exec` runs a statement, throwing CatalogError as the engine refuses
// it (or not at all); `has_counted` answers whether the table has play_counted. A column another room
// added a moment before is found by asking again.
template <typename Exec, typename HasCounted>
void update_history_schema(bool server, Exec exec, HasCounted has_counted) {
    exec(table_schema(server).toUtf8().constData());
    if (!has_counted()) {
        try {
            exec(server ? kAddCountedOnServer : kAddCounted);
        } catch (const CatalogError&) {
            if (!has_counted()) throw;
        }
        exec(kDropOldIndex);
    }
    exec(kIndex);
}

const char* const kInsert =
    "INSERT INTO play_history (play_song_num, play_time, play_room, play_seconds, play_score, play_counted) "
    "VALUES ";
constexpr int kHistoryColumns = 6;

// ---------------------------------------------------------------------------------------------------
// The writer thread: its own connection, so that a busy file or a server that went away holds up
// nobody but itself.

class Writer {
  public:
    static Writer& instance() {
        static Writer writer;
        return writer;
    }

    void push(const QString& location, const Play& play, std::optional<int> score) {
        {
            const std::lock_guard lock(mutex_);
            if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
            queue_.push_back({location, play, score});
        }
        wake_.notify_one();
    }

    bool flush() {
        std::unique_lock lock(mutex_);
        idle_.wait(lock, [this] { return queue_.empty() && !writing_; });
        return last_ok_;
    }

    ~Writer() {
        {
            const std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_one();
        if (thread_.joinable()) thread_.join();
        close();
    }

  private:
    struct Job {
        QString location;
        Play play;
        std::optional<int> score;
    };

    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
            if (queue_.empty()) return;  // stopping with nothing left
            const Job job = queue_.front();
            queue_.pop_front();
            writing_ = true;
            lock.unlock();
            QString failure;
            try {
                write(job);
            } catch (const CatalogError& error) {
                failure = QString::fromUtf8(error.what()).trimmed();
                close();  // the next play connects afresh
            }
            lock.lock();
            if (queue_.empty()) {
                // A connection held between songs would keep a replaced catalog file open.
                lock.unlock();
                close();
                lock.lock();
            }
            writing_ = false;
            last_ok_ = failure.isEmpty();
            if (!failure.isEmpty() && !failing_) {
                qWarning().noquote() << "play history: a play could not be written (later failures are "
                                        "not logged until one succeeds):"
                                     << failure;
            }
            failing_ = !failure.isEmpty();
            if (queue_.empty()) idle_.notify_all();
        }
    }

    void write(const Job& job) {
        if (!connection_ || job.location != location_) {
            close();
            open(job.location);
        }
        const Play& p = job.play;
        Statement insert(QString::fromLatin1(kInsert));
        insert.add(u"(").value_list({p.song_num, qlonglong{p.played_at}, p.room, p.seconds,
                                     job.score ? QVariant(*job.score) : QVariant(), p.counted ? 1 : 0});
        connection_->execute(insert.add(u")"));
    }

    // A connection of the writer's own, waiting as long as work no one waits on may (never making a
    // file: a catalog that is not there stays missing), with the history's table made where it lacks it.
    void open(const QString& location) {
        connection_ = engine::open_connection(location, engine::kBackgroundWaitMs);
        location_ = location;
        const bool server = is_catalog_server(location);
        const auto has_counted = [this] {
            try {
                connection_->query(Statement(QString::fromLatin1(kCountedProbe)));
                return true;
            } catch (const CatalogError&) {
                return false;
            }
        };
        update_history_schema(
            server,
            [this, server](const char* statement) {
                try {
                    connection_->execute(Statement(QString::fromUtf8(statement)));
                } catch (const CatalogError&) {
                    // Two rooms making the table at one moment: the one that lost finds it made.
                    if (!server) throw;
                }
            },
            has_counted);
    }

    void close() {
        connection_.reset();
        location_.clear();
    }

    std::mutex mutex_;
    std::condition_variable wake_;  // a play was queued, or the writer is to stop
    std::condition_variable idle_;  // the queue ran empty
    std::deque<Job> queue_;         // plays not written yet
    std::thread thread_;            // started with the first play
    bool stop_ = false;
    bool writing_ = false;  // a play is being written
    bool last_ok_ = true;   // the last write succeeded
    bool failing_ = false;  // the last write failed (and was logged, or followed one that was)
    // Only the writer thread touches these.
    QString location_;  // where the open connection writes
    std::unique_ptr<engine::Connection> connection_;
};

// ---------------------------------------------------------------------------------------------------
// The head song's playing time

struct HeadSong {
    QString number;  // the head song the time is counted for
    std::chrono::steady_clock::duration played{};
    std::chrono::steady_clock::time_point playing_since{};
    bool playing = false;
    bool ended = false;
};

HeadSong& head() {
    static HeadSong song;
    return song;
}

QString text_of(const QVariant& value) {
    return value.isNull() ? QString() : value.toString();
}

}  // namespace

void ensure_play_history(const QString& location) {
    update_history_schema(
        is_catalog_server(location),
        [&location](const char* statement) {
            execute_sql(Statement(QString::fromUtf8(statement)), location);
        },
        [&location] {
            try {
                open_recordset(Statement(QString::fromLatin1(kCountedProbe)), location);
                return true;
            } catch (const CatalogError&) {
                return false;
            }
        });
}

QString room_name() {
    QString named;
    if (const auto lines = platform::read_text_lines(kSettingsFile)) {
        for (const QString& line : *lines) {
            const QString trimmed = line.trimmed();
            const qsizetype equals = trimmed.indexOf(u'=');
            if (!trimmed.startsWith(u'#') && equals > 0 &&
                trimmed.left(equals).trimmed().toUpper() == u"ROOM")
                named = trimmed.mid(equals + 1).trimmed();
        }
    }
    return named.isEmpty() ? QSysInfo::machineHostName() : named;
}

void record_play(const QString& location, const Play& play, std::optional<int> score) {
    try {
        Writer::instance().push(location, play, score);
    } catch (...) {
        // out of memory or threads: the song goes on without its row
    }
}

bool flush_play_history() {
    return Writer::instance().flush();
}

void note_play_state(int state, const QString& head_number) {
    HeadSong& song = head();
    const auto now = std::chrono::steady_clock::now();
    if (song.playing) song.played += now - song.playing_since;
    song.playing = state == 3;
    song.playing_since = now;
    // Another song at the head (the one counted so far was deleted while the player was closed) starts
    // its own count.
    if (song.playing && song.number != head_number) {
        song = HeadSong{head_number, {}, now, true, false};
    }
}

void note_song_ended() {
    head().ended = true;
}

namespace {

int head_seconds() {
    return static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(head().played).count());
}

}  // namespace

void note_song_left(const QString& song_num, std::optional<int> score) {
    note_play_state(0);
    HeadSong& song = head();
    const int seconds = head_seconds();
    const bool played = song.number == song_num;
    const bool counted = played && (song.ended || seconds >= kCountedPlaySeconds);
    song = HeadSong{};
    if ((!counted && !(played && score)) || song_num.isEmpty()) return;
    record_play(m1().db_path, {song_num, QDateTime::currentSecsSinceEpoch(), room_name(), seconds, counted},
                score);
}

void note_song_cut(const QString& song_num, std::optional<int> score) {
    if (!score || song_num.isEmpty()) return;
    note_play_state(0);
    const HeadSong& song = head();
    if (song.number != song_num) return;
    record_play(m1().db_path,
                {song_num, QDateTime::currentSecsSinceEpoch(), room_name(), head_seconds(), false}, score);
}

Statement chart_statement(int16_t kind, int64_t now) {
    const int64_t since = now - int64_t{kChartDays} * 86400;
    Statement statement(
        u"SELECT s.song_num AS song_num, s.song_name AS song_name, g.singer_name AS singer_name, "
        u"c.plays AS plays, c.last_play AS last_play FROM "
        u"(SELECT play_song_num, COUNT(*) AS plays, MAX(play_time) AS last_play FROM play_history "
        u"WHERE play_time >= ");
    statement.value(qlonglong{since});
    statement.add(
        u" AND COALESCE(play_counted, 1) <> 0 GROUP BY play_song_num) c "
        u"JOIN song s ON s.song_num = c.play_song_num "
        u"LEFT JOIN singer g ON g.singer_code = s.song_singer_code");
    if (kind != kAllKinds) statement.add(u" WHERE s.song_kind = ").value(qlonglong{kind});
    statement.add(u" ORDER BY ").order(u"c.plays", true).add(u", ").order(u"c.last_play", true).add(u", ");
    return statement.order(u"s.song_num").add(u" LIMIT ").value(qlonglong{kChartSongs});
}

QVector<ListedSong> chart_songs(const QString& location, int16_t kind, int64_t now) {
    RecordsetPtr set;
    try {
        set = open_recordset(chart_statement(kind, now), location);
    } catch (const CatalogError&) {
        // A catalog that has not sung yet has no history: it gets its table, and the chart is asked again.
        ensure_play_history(location);
        set = open_recordset(chart_statement(kind, now), location);
    }
    const int number = set->column_index(QStringLiteral("song_num")),
              title = set->column_index(QStringLiteral("song_name")),
              singer = set->column_index(QStringLiteral("singer_name")),
              plays = set->column_index(QStringLiteral("plays"));
    QVector<ListedSong> songs;
    songs.reserve(set->RecordCount());
    for (; !set->Eof(); set->MoveNext()) {
        const QVariant& name = set->value(singer);
        songs.push_back({text_of(set->value(number)),
                         text_of(set->value(title)),
                         name.isNull() ? QStringLiteral("找不到") : name.toString(),
                         set->value(plays).toInt(),
                         {}});
    }
    return songs;
}

namespace {

// Every text registration may have stored for `date` without blanks in it (read_song_date's forms).
void add_date_forms(const QDate& date, QSet<QString>& forms) {
    const QString year = QString::number(date.year());
    QStringList months{QString::number(date.month())}, days{QString::number(date.day())};
    if (date.month() < 10) months << QStringLiteral("0") + months[0];
    if (date.day() < 10) days << QStringLiteral("0") + days[0];
    for (const QChar separator : {u'/', u'-'}) {
        for (const QString& month : months) {
            for (const QString& day : days) forms.insert(year + separator + month + separator + day);
        }
    }
}

}  // namespace

QVector<ListedSong> new_songs(const QString& location, const QDate& today, int limit) {
    const QDate first = today.addDays(-(kNewSongDays - 1));
    QSet<QString> forms;
    for (QDate day = first; day <= today; day = day.addDays(1)) add_date_forms(day, forms);
    QStringList sorted(forms.begin(), forms.end());
    sorted.sort();
    // Dates with blanks in them (around the date, or a time after it) are few: those are read one by one.
    Statement statement(
        u"SELECT s.song_num AS song_num, s.song_name AS song_name, g.singer_name AS singer_name, "
        u"s.song_build_date AS song_build_date FROM song s "
        u"LEFT JOIN singer g ON g.singer_code = s.song_singer_code WHERE s.song_build_date IN (");
    statement.value_list(SqlValues(sorted.begin(), sorted.end())).add(u") OR ");
    RecordsetPtr set = open_recordset(statement.like(u"s.song_build_date", QStringLiteral("% %")), location);
    const int number = set->column_index(QStringLiteral("song_num")),
              title = set->column_index(QStringLiteral("song_name")),
              singer = set->column_index(QStringLiteral("singer_name")),
              date = set->column_index(QStringLiteral("song_build_date"));
    QVector<ListedSong> songs;
    for (; !set->Eof(); set->MoveNext()) {
        const QDate registered = read_song_date(text_of(set->value(date)));
        if (!registered.isValid() || registered < first || registered > today) continue;
        const QVariant& name = set->value(singer);
        songs.push_back({text_of(set->value(number)), text_of(set->value(title)),
                         name.isNull() ? QStringLiteral("找不到") : name.toString(), 0, registered});
    }
    std::sort(songs.begin(), songs.end(), [](const ListedSong& a, const ListedSong& b) {
        return a.registered != b.registered ? a.registered > b.registered : a.number < b.number;
    });
    if (songs.size() > limit) songs.resize(limit);
    return songs;
}

// ---------------------------------------------------------------------------------------------------
// Copying

HistoryRows read_play_history(const QString& from) {
    HistoryRows rows;
    RecordsetPtr set;
    try {
        set = open_recordset(Statement(u"SELECT play_song_num, play_time, play_room, play_seconds, "
                                       u"play_score, play_counted FROM play_history ORDER BY ")
                                 .order(u"play_time"),
                             from);
    } catch (const CatalogError&) {
        try {
            // A history from before play_counted: every row of it counted.
            set = open_recordset(Statement(u"SELECT play_song_num, play_time, play_room, play_seconds, "
                                           u"play_score, NULL FROM play_history ORDER BY ")
                                     .order(u"play_time"),
                                 from);
        } catch (const CatalogError&) {
            return rows;  // a catalog that has never sung
        }
    }
    rows.cells.reserve(qsizetype{set->RecordCount()} * kHistoryColumns);
    for (; !set->Eof(); set->MoveNext()) {
        for (int c = 0; c < kHistoryColumns; ++c) rows.cells.push_back(set->value(c));
    }
    return rows;
}

int write_play_history(const HistoryRows& rows, const QString& to, bool replace) {
    ensure_play_history(to);
    if (replace) execute_sql(Statement(u"DELETE FROM play_history"), to);
    constexpr int kRowsPerStatement = 500;
    const qsizetype count = rows.cells.size() / kHistoryColumns;
    for (qsizetype first = 0; first < count; first += kRowsPerStatement) {
        Statement statement(QString::fromLatin1(kInsert));
        for (qsizetype r = first; r < std::min(count, first + kRowsPerStatement); ++r) {
            if (r > first) statement.add(u",");
            statement.add(u"(").value_list(rows.cells.mid(r * kHistoryColumns, kHistoryColumns)).add(u")");
        }
        execute_sql(statement, to);
    }
    return static_cast<int>(count);
}

}  // namespace core
