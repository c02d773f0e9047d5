#include "core/play_history.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <atomic>

#include "core/catalog/wait_policy.h"
#include "core/copy_catalog.h"
#include "core/database.h"
#include "core/module1.h"
#include "core/settings.h"
#include "platform/paths.h"
#include "platform/text_file.h"
#include "support/catalog_rows.h"
#include "support/station_fixture.h"

using namespace core;
using testsupport::catalog_rows;

namespace {

constexpr int64_t kDay = 86400;

class PlayHistoryTest : public testsupport::StationTest {
  protected:
    void SetUp() override {
        StationTest::SetUp();
        ensure_play_history(db_path());
        // Taken once, so that the plays inserted and the chart asked for are measured from the
        // same second, however long the test runs.
        now_ = QDateTime::currentSecsSinceEpoch();
    }

    // `times` plays of `song`, the latest `days_ago` days before now (one a minute before it).
    void played(const QString& song, int times, double days_ago) {
        // With 3 plays and 0.5 days, the times are now less 43200, 43260 and 43320 seconds. Score
        // and counted flag are left unset, and the chart has to count such rows.
        for (int i = 0; i < times; ++i) {
            const int64_t at = now_ - static_cast<int64_t>(days_ago * kDay) - i * 60;
            execute_sql(QStringLiteral("INSERT INTO play_history (play_song_num, play_time, play_room, "
                                       "play_seconds) VALUES ('%1', %2, 'A', 200)")
                            .arg(song)
                            .arg(at),
                        db_path());
        }
    }

    // Gives each song as its number and its plays, such as "104002 3", so one comparison checks
    // order and counts together.
    static QStringList chart_text(const QVector<ListedSong>& songs) {
        QStringList out;
        for (const ListedSong& song : songs) out << QStringLiteral("%1 %2").arg(song.number).arg(song.plays);
        return out;
    }

    int64_t now_ = 0;
};

TEST_F(PlayHistoryTest, ChartCountsTheLastThirtyDaysTiesByTheLatestPlay) {
    const int16_t lin = add_singer("林雨晴", 0);
    add_song("104001", 1, "月光小路", lin);
    add_song("104002", 1, "高山青青", lin);
    add_song("004001", 0, "雨夜花開", 999);  // singer row missing
    add_song("104003", 1, "不曾唱過", lin);
    played("104001", 3, 1);
    played("104002", 3, 0.5);  // as many plays, later: first
    played("004001", 4, 29);
    played("104003", 5, 31);  // too long ago
    played("999999", 9, 0);   // no longer in the catalog

    const QVector<ListedSong> all = chart_songs(db_path(), kAllKinds, now_);
    // 104003 and 999999 have the most plays but are missing: one was sung before the thirty days,
    // the other has no song row. 004001 stays in although its singer has no row.
    EXPECT_EQ(chart_text(all), QStringList({"004001 4", "104002 3", "104001 3"}));
    ASSERT_FALSE(all.isEmpty());
    EXPECT_EQ(all[0].singer, "找不到");
    EXPECT_EQ(all[1].title, "高山青青");
    EXPECT_EQ(all[1].singer, "林雨晴");
    // Asking for kind 1 takes out 004001, which is of kind 0, and keeps the order of the others.
    EXPECT_EQ(chart_text(chart_songs(db_path(), 1, now_)), QStringList({"104002 3", "104001 3"}));
    EXPECT_TRUE(chart_songs(db_path(), 3, now_).isEmpty());
}

TEST_F(PlayHistoryTest, ChartHoldsAHundredSongs) {
    const int16_t lin = add_singer("林雨晴", 0);
    {
        Transaction many(db_path());
        // Plays run from 1 to 7 and each number falls to 15 songs, which makes 420 plays. There
        // are more songs than the chart holds, so some of those sung least must drop out.
        for (int i = 0; i < 105; ++i) {
            const QString number = QStringLiteral("104%1").arg(i, 3, 10, QChar('0'));
            add_song(number, 1, QStringLiteral("歌%1").arg(i), lin);
            played(number, 1 + i % 7, 2);
        }
        many.commit();
    }
    const QVector<ListedSong> chart = chart_songs(db_path(), kAllKinds, now_);
    ASSERT_EQ(chart.size(), kChartSongs);
    // Many songs tie, so the check asks for counts that do not rise, not for a fixed order.
    for (qsizetype i = 1; i < chart.size(); ++i) EXPECT_GE(chart[i - 1].plays, chart[i].plays);
    EXPECT_EQ(chart.first().plays, 7);
}

TEST_F(PlayHistoryTest, NewSongsReadEveryDateFormNewestFirst) {
    const int16_t lin = add_singer("林雨晴", 0);
    // Read once and passed to new_songs, so the dates written and the date asked about agree even
    // if midnight passes during the test.
    const QDate today = QDate::currentDate();
    // A negative number of days gives a date to come: form(-1, ...) is tomorrow.
    const auto form = [&](int days_ago, const char* format) {
        return today.addDays(-days_ago).toString(QString::fromLatin1(format));
    };
    add_song("104001", 1, "今天登錄", lin, {}, form(0, "yyyy/MM/dd"));
    add_song("104002", 1, "不補零的", lin, {}, form(3, "yyyy/M/d"));
    add_song("104003", 1, "橫線日期", lin, {}, form(10, "yyyy-MM-dd"));
    add_song("104004", 1, "前後空白", lin, {}, " " + form(20, "yyyy/M/dd") + " ");
    // The edge of the range: 59 days ago is still new, 60 days ago is not, so today and the 59
    // days before it count.
    add_song("104005", 1, "剛好六十", lin, {}, form(59, "yyyy-M-d"));
    add_song("104006", 1, "太舊的歌", lin, {}, form(60, "yyyy/MM/dd"));
    add_song("104007", 1, "明天的歌", lin, {}, form(-1, "yyyy/MM/dd"));
    add_song("104008", 1, "不是日期", lin, {}, "新歌");
    // The same day as 104002 but with zeros in front. The two must tie as dates and follow by
    // number, which a comparison of the texts would not give.
    add_song("104009", 1, "同一天的", lin, {}, form(3, "yyyy/MM/dd"));
    add_song("104010", 1, "帶著時間", lin, {}, form(5, "yyyy/M/d") + " 21:30");

    QStringList numbers;
    for (const ListedSong& song : new_songs(db_path(), today, 100)) numbers << song.number;
    // Left out are the song from 60 days ago, tomorrow's, and the one whose text is no date;
    // spaces around a date and a time after it do no harm.
    EXPECT_EQ(numbers, QStringList({"104001", "104002", "104009", "104010", "104003", "104004", "104005"}));
    EXPECT_EQ(new_songs(db_path(), today, 2).size(), 2);
    EXPECT_EQ(new_songs(db_path(), today, 1).first().registered, today);
}

TEST_F(PlayHistoryTest, WriterRecordsThePlayWithTheRoom) {
    platform::write_text_lines(kSettingsFile, {QStringLiteral("Room = 牡丹廳")});
    EXPECT_EQ(room_name(), "牡丹廳");
    // With the settings file gone the name has to come from elsewhere, so the file must be read
    // anew and not remembered from the call above.
    QFile::remove(platform::local_path(kSettingsFile));
    EXPECT_FALSE(room_name().isEmpty()) << "the host name without a Room line";

    // No score is passed, so play_score is stored as null and shows as nothing after the last bar.
    record_play(db_path(), {"104001", 1'700'000'000, "牡丹廳", 215});
    ASSERT_TRUE(flush_play_history());
    EXPECT_EQ(catalog_rows("SELECT play_song_num, play_time, play_room, play_seconds, play_score "
                           "FROM play_history"),
              QStringList({"104001|1700000000|牡丹廳|215|"}));
}

TEST_F(PlayHistoryTest, HeadSongCountsWhenItEndedOrPlayedAMinute) {
    QString head;  // the song at the head of the queue
    head = "104001";
    note_play_state(3, head);
    note_song_left("104001");  // cut at once: not sung
    head = "104002";
    note_play_state(3, head);
    note_song_ended();
    note_song_left("104002");
    note_song_left("104003");  // left without playing since
    head = "104004";
    note_play_state(3, head);
    note_play_state(1, head);  // the player closed; the song was deleted from the queue meanwhile
    head = "104005";
    note_play_state(3, head);
    note_song_ended();
    note_song_left("104005");
    ASSERT_TRUE(flush_play_history());
    EXPECT_EQ(catalog_rows("SELECT play_song_num FROM play_history ORDER BY play_song_num"),
              QStringList({"104002", "104005"}));
}

// A scored play is kept even where the chart does not count it (cut before a minute, or sung again or
// left on closing the player, whose play goes on); the chart counts what it counted before, sung to its
// end however short included.
TEST_F(PlayHistoryTest, ScoredPlaysTheChartDoesNotCountAreKeptWithTheirScore) {
    const int16_t lin = add_singer("林雨晴", 0);
    for (const QString number : {"104001", "104002", "104003", "104004"})
        add_song(number, 1, "歌" + number, lin);
    QString head;  // the song at the head of the queue
    head = "104001";
    note_play_state(3, head);
    note_song_ended();
    note_song_left("104001", 91);  // sung to its end in under a minute
    head = "104002";
    note_play_state(3, head);
    note_song_left("104002", 64);  // cut in under a minute, scored
    head = "104003";
    note_play_state(3, head);
    note_song_left("104003");  // cut in under a minute, not scored
    head = "104004";
    note_play_state(3, head);
    note_song_cut("104004", 72);  // sung again
    note_play_state(3, head);
    note_song_cut("104004", std::nullopt);  // sung again too soon to score
    note_play_state(3, head);
    note_song_ended();
    note_song_left("104004", 88);
    ASSERT_TRUE(flush_play_history());
    EXPECT_EQ(catalog_rows("SELECT play_song_num, play_score, play_counted FROM play_history "
                           "ORDER BY play_song_num, play_score"),
              QStringList({"104001|91|1", "104002|64|0", "104004|72|0", "104004|88|1"}));
    QStringList chart = chart_text(chart_songs(db_path(), kAllKinds, now_ + 10));
    chart.sort();
    EXPECT_EQ(chart, QStringList({"104001 1", "104004 1"}));
}

// A history table from before play_counted gets the column, by the writer or at start-up, and all its
// rows still count; on the room's file and the venue's server alike.
TEST_F(PlayHistoryTest, AnOlderHistoryGetsTheCountedColumnAndItsRowsCount) {
    const int16_t lin = add_singer("林雨晴", 0);
    add_song("104001", 1, "月光小路", lin);
    add_song("104002", 1, "高山青青", lin);
    const QString older =
        "CREATE TABLE play_history (play_song_num TEXT, play_time INTEGER, play_room TEXT, "
        "play_seconds INTEGER, play_score INTEGER)";
    const QString old_row = "INSERT INTO play_history VALUES ('%1', %2, 'A', 40, NULL)";
    for (const bool by_writer : {true, false}) {
        SCOPED_TRACE(by_writer ? "the writer" : "start-up");
        execute_sql("DROP TABLE play_history", db_path());
        execute_sql(older, db_path());
        execute_sql(old_row.arg("104001").arg(now_ - kDay), db_path());  // sung to its end, short
        close_pooled_connections();
        if (by_writer) {
            record_play(db_path(), {"104002", now_ - 60, "A", 45, false}, 55);
            ASSERT_TRUE(flush_play_history());
        } else {
            ensure_play_history(db_path());
            execute_sql(
                QString("INSERT INTO play_history VALUES ('104002', %1, 'A', 45, 55, 0)").arg(now_ - 60),
                db_path());
        }
        EXPECT_EQ(chart_text(chart_songs(db_path(), kAllKinds, now_)), QStringList({"104001 1"}));
        EXPECT_EQ(catalog_rows("SELECT play_song_num, play_score, play_counted FROM play_history "
                               "ORDER BY play_song_num"),
                  QStringList({"104001||", "104002|55|0"}));
    }
}

// Another program holding the catalog file holds up nobody but the writer: the song's end queues its
// play and goes on, and the play is written once the file is free.
TEST_F(PlayHistoryTest, ABusyCatalogFileHoldsUpOnlyTheWriter) {
    if (testsupport::catalog_on_server()) GTEST_SKIP() << "about the SQLite catalog file";
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(db_path()).constData(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    record_play(db_path(), {"104001", now_, "A", 100});
    // Back while the file is still held: a write made before returning would have waited out the
    // lock and failed, and the play would be lost.
    EXPECT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    EXPECT_TRUE(flush_play_history());
    EXPECT_EQ(catalog_rows("SELECT play_song_num, play_time FROM play_history"),
              QStringList({QStringLiteral("104001|%1").arg(now_)}));
}

// Atomic because Qt calls a message handler on whichever thread logs the message.
std::atomic<int> g_history_warnings{0};

// While this is installed it takes the place of the usual handler, so messages of other kinds are
// dropped, not printed.
void count_history_warnings(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtWarningMsg && message.startsWith("play history:")) ++g_history_warnings;
}

QString g_last_history_warning;

void keep_history_warning(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtWarningMsg && message.startsWith("play history:")) g_last_history_warning = message;
}

// The writer waits for a file another program holds as every connection of the station waits, only
// longer: then it gives the play up with the catalog's own message, and the next play is written.
TEST_F(PlayHistoryTest, AFileHeldLongerThanTheWriterWaitsLosesThatPlayOnly) {
    SKIP_ON_SERVER();
    g_last_history_warning.clear();
    const QtMessageHandler previous = qInstallMessageHandler(keep_history_warning);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(db_path()).constData(), &other), SQLITE_OK);
    // Another writer: readers go on, writers wait.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    QElapsedTimer held;
    held.start();
    record_play(db_path(), {"104001", now_, "A", 100});
    EXPECT_FALSE(flush_play_history());
    EXPECT_GE(held.elapsed(), core::engine::kBackgroundWaitMs) << "gave up before its wait was over";
    EXPECT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    qInstallMessageHandler(previous);
    EXPECT_TRUE(g_last_history_warning.contains(QStringLiteral("無法連線點歌資料庫伺服器")))
        << g_last_history_warning.toStdString();
    record_play(db_path(), {"104002", now_, "A", 100});
    EXPECT_TRUE(flush_play_history());
    EXPECT_EQ(catalog_rows("SELECT play_song_num FROM play_history"), QStringList({"104002"}));
}

TEST_F(PlayHistoryTest, AFailingWriteNeverThrowsAndIsLoggedOnce) {
    g_history_warnings = 0;
    const QtMessageHandler previous = qInstallMessageHandler(count_history_warnings);
    const QString missing = path("gone/karaoke.mdb");
    for (int i = 0; i < 3; ++i) record_play(missing, {"104001", 1, "A", 100});
    EXPECT_FALSE(flush_play_history());
    EXPECT_EQ(g_history_warnings, 1);
    EXPECT_FALSE(QFile::exists(missing)) << "no catalog is made by a write";

    record_play(db_path(), {"104001", 1, "A", 100});
    EXPECT_TRUE(flush_play_history());
    record_play(missing, {"104001", 1, "A", 100});
    EXPECT_FALSE(flush_play_history());
    EXPECT_EQ(g_history_warnings, 2) << "a new failure after a success is logged again";
    qInstallMessageHandler(previous);
}

TEST_F(PlayHistoryTest, AnOlderCatalogGetsTheTableWithItsSongsKept) {
    SKIP_ON_SERVER();
    const int16_t lin = add_singer("林雨晴", 0);
    add_song("104001", 1, "月光小路", lin);
    execute_sql("DROP TABLE play_history", db_path());
    close_pooled_connections();
    ensure_play_history(db_path());
    EXPECT_EQ(catalog_rows("SELECT song_num, song_name FROM song"), QStringList({"104001|月光小路"}));
    EXPECT_TRUE(catalog_rows("SELECT * FROM play_history").isEmpty());
    // A chart asked of a catalog without the table makes it too.
    execute_sql("DROP TABLE play_history", db_path());
    // Nothing calls ensure_play_history after this second drop, so the chart itself must find the
    // table missing and make it.
    EXPECT_TRUE(chart_songs(db_path(), kAllKinds, now_).isEmpty());
    EXPECT_TRUE(catalog_rows("SELECT * FROM play_history").isEmpty());
}

TEST_F(PlayHistoryTest, CopyCatalogTakesTheHistory) {
    SKIP_ON_SERVER();
    const int16_t lin = add_singer("林雨晴", 0);
    add_song("104001", 1, "月光小路", lin);
    played("104001", 2, 1);
    // The two plays are at now less 86400 and 86460 seconds. The later gets the score and no
    // counted value, the earlier a counted value of 0 and no score, so the copy has to keep nulls
    // in both columns.
    execute_sql("UPDATE play_history SET play_score = 87 WHERE play_time = " + QString::number(now_ - kDay),
                db_path());
    execute_sql("UPDATE play_history SET play_counted = 0 WHERE play_time <> " + QString::number(now_ - kDay),
                db_path());
    const QString copy = path("copy.mdb");
    const CopyCounts counts = copy_catalog(db_path(), copy, false);
    EXPECT_EQ(counts.plays, 2);
    const QString sql =
        "SELECT play_song_num, play_time, play_room, play_seconds, play_score, play_counted FROM "
        "play_history ORDER BY play_time";
    QStringList copied;
    // catalog_rows takes no path, so the copy is read here by hand, in the same form with bars
    // between the values.
    auto set = open_recordset(sql, copy);
    for (; !set->Eof(); set->MoveNext()) {
        QStringList row;
        for (int c = 0; c < 6; ++c) row << set->value(c).toString();
        copied << row.join('|');
    }
    EXPECT_EQ(copied, catalog_rows(sql));
    // Ordered by time, the last row is the scored play; the bar at its end shows that the unset
    // counted value was not turned into 0 or 1.
    EXPECT_TRUE(copied.last().endsWith("|87|"));
    EXPECT_TRUE(copied.first().endsWith("|0")) << "the copy keeps what the chart counts";

    // And onto a venue's server, when the tests have one.
    if (qEnvironmentVariableIsEmpty("KARAOKE_TEST_PG")) return;
    const QString server = testsupport::make_server_schema();
    EXPECT_EQ(copy_catalog(db_path(), server, false).plays, 2);
    QStringList on_server;
    set = open_recordset(sql, server);
    for (; !set->Eof(); set->MoveNext()) {
        QStringList row;
        for (int c = 0; c < 6; ++c) row << set->value(c).toString();
        on_server << row.join('|');
    }
    EXPECT_EQ(on_server, copied);
    // Pooled connections go before the schema does, so that none is kept for a schema that no
    // longer exists.
    close_pooled_connections();
    testsupport::drop_server_schema(server);
}

}  // namespace
