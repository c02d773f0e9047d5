// The play history: one row for every song the station sang, and the two lists guests read from it and
// from the catalog, the chart (排行榜: the songs sung most over the last 30 days) and the new songs
// (新歌: registered in the last 60 days).
//
// The history is the table play_history of the catalog (beside song and singer): on a room's own
// karaoke.mdb each room keeps its own; on a venue's PostgreSQL catalog every room writes into the one
// table, so each room's chart is the venue's. Columns:
//   play_song_num  TEXT     the song's song_num
//   play_time      INTEGER  when it ended, seconds since 1970-01-01 UTC
//   play_room      TEXT     the room (Setting.ini `Room`, the host name without it)
//   play_seconds   INTEGER  how long it played
//   play_score     INTEGER  the singer's score; NULL until something scores
//   play_counted   INTEGER  1 where the chart counts the play (sung to its end, or kCountedPlaySeconds
//                           before it was cut), 0 for a scored play it does not; NULL in rows written
//                           before the column was added, which all count
//
// Writing a play never holds up the song: record_play() hands the row to a writer thread of its own
// with its own connection, and a write that fails is dropped and logged once (until one succeeds
// again). Everything else runs on the user-interface thread and throws CatalogError as the catalog
// store does.
#pragma once

#include <QDate>
#include <QString>
#include <QVector>
#include <cstdint>
#include <optional>

#include "core/catalog/statement.h"

namespace core {

// Songs on the chart, plays counted over the days before now, and new songs' days.
inline constexpr int kChartSongs = 100;
inline constexpr int kChartDays = 30;
inline constexpr int kNewSongDays = 60;
// A song cut short counts as sung once it played this long.
inline constexpr int kCountedPlaySeconds = 60;
// All kinds, for chart_songs().
inline constexpr int16_t kAllKinds = -1;

// Makes the history table and its index in the catalog at `location` when it has none; songs and
// singers are left alone. Once per location and run: later calls return at once.
void ensure_play_history(const QString& location);

// The room's name as the history records it: Setting.ini's `Room` line, or the host name.
QString room_name();

struct Play {
    QString song_num;
    int64_t played_at = 0;  // seconds since 1970 UTC
    QString room;
    int seconds = 0;
    bool counted = true;  // the chart counts it
};

// Queues one play to be written into the history of `location`, with the singer's `score` where it was
// scored. Returns at once; never throws.
void record_play(const QString& location, const Play& play, std::optional<int> score = {});

// Waits until every queued play has been written or dropped (tests, benchmarks, shutdown); answers
// whether the last write succeeded.
bool flush_play_history();

// What the player tells the history about the song at the head of the queue: the media's play
// state as it changes (3 playing) and the head's number then, that the song played to its end, and that it
// left the head of the queue (ended, cut or broken). A song that ended, or played kCountedPlaySeconds before
// it was cut, is recorded then, for m1().db_path, with its singing score where it has one; a shorter cut one
// that was scored is recorded too, with its score, as a play the chart does not count. The count starts
// afresh for the next song, and for a song that reached the head while the one counted had not left it
// (deleted while the player was closed).
void note_play_state(int state, const QString& head_number = {});
void note_song_ended();
void note_song_left(const QString& song_num, std::optional<int> score = {});
// The head song was cut but stays at the head (sung again, or the player closed): where it was
// scored, that singing is recorded with its score and its time so far, as a play the chart does not
// count; the song's own play goes on counting and is recorded when it leaves the head.
void note_song_cut(const QString& song_num, std::optional<int> score);

// One row of the chart or of the new songs.
struct ListedSong {
    QString number;    // song_num
    QString title;     // song_name
    QString singer;    // the singer's name, "找不到" when the singer row is missing
    int plays = 0;     // chart: plays in the last kChartDays days
    QDate registered;  // new songs: song_build_date read as a date
};

// The statement that gives the chart of one kind (kAllKinds: every kind) at `now` (seconds since
// 1970 UTC): the songs with the most plays since now - kChartDays days, ties by the latest play, at
// most kChartSongs; songs no longer in the catalog are left out. Columns: song_num, song_name,
// singer_name, plays, last_play.
Statement chart_statement(int16_t kind, int64_t now);
QVector<ListedSong> chart_songs(const QString& location, int16_t kind, int64_t now);

// The songs registered from today - kNewSongDays + 1 through today, newest first (the same day: by
// song number), at most `limit`. Dates in every form registration has stored are read (core/song_date.h).
QVector<ListedSong> new_songs(const QString& location, const QDate& today, int limit);

// The history rows of `from` as a copy takes them (none when it has no history table yet), and
// writing them into `to` inside the caller's transaction; answers the row count.
struct HistoryRows {
    // play_song_num, play_time, play_room, play_seconds, play_score, play_counted per row
    QVector<QVariant> cells;
};
HistoryRows read_play_history(const QString& from);
int write_play_history(const HistoryRows& rows, const QString& to, bool replace);

}  // namespace core
