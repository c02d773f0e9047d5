#include "core/lookups.h"

#include <array>

#include "core/database.h"
#include "core/queue_store.h"

namespace core {

namespace {

const QString kNotFound = QStringLiteral("找不到");

QString text_of(const Recordset& set, const QString& column) {
    return set.Fields(column).Value().toString();
}

// The columns of a song with its singer's name as singer_name_of() gives it, from one joined query:
// `song_num`, `song_name` and `singer_name`. Append the WHERE clause.
const QString kSongWithSinger = QStringLiteral(
    "SELECT song.song_num AS song_num, song.song_name AS song_name, "
    "CASE WHEN singer.singer_code IS NULL THEN '找不到' ELSE singer.singer_name END AS singer_name "
    "FROM song LEFT JOIN singer ON singer.singer_code = song.song_singer_code ");

// The song of `number` with its singer's name (none, when no song has the number).
RecordsetPtr find_song_with_singer(const QString& number) {
    return open_recordset(kSongWithSinger + QStringLiteral("WHERE song.song_num = ?"), m1().db_path,
                          {number});
}

QString song_label(const Recordset& set) {
    return text_of(set, QStringLiteral("song_name")) + QStringLiteral("--") +
           text_of(set, QStringLiteral("singer_name"));
}

RecordsetPtr find_song(const QString& number) {
    return open_recordset(QStringLiteral("SELECT * FROM song WHERE song_num = ?"), m1().db_path, {number});
}

template <typename Row>
void empty_table(QVector<Row>& table, qsizetype usual_rows) {
    table = QVector<Row>(usual_rows);
}

// Fills `table` from the rows of `sql`, row r with `fill(read, table[r])`, where read(i) is the text of
// column `columns[i]` of the current row (positions found once for the whole list). Answers whether
// there was a row.
template <typename Row, size_t N, typename Fill>
Flag load_table(QVector<Row>& table, qsizetype usual_rows, const QString& sql, const SqlValues& values,
                const std::array<QString, N>& columns, Fill fill) {
    empty_table(table, usual_rows);
    RecordsetPtr set = open_recordset(sql, m1().db_path, values);
    if (set->RecordCount() <= 0) {
        set->Close();
        return kFalse;
    }
    std::array<int, N> at{};
    for (size_t i = 0; i < N; ++i) at[i] = set->column_index(columns[i]);
    const auto read = [&](size_t i) { return set->value(at[i]).toString(); };
    if (set->RecordCount() > table.size()) table.resize(set->RecordCount());
    set->MoveFirst();
    for (qsizetype r = 0; !set->Eof(); ++r, set->MoveNext()) fill(read, table[r]);
    set->Close();
    return kTrue;
}

}  // namespace

QString singer_name_of(int32_t code) {
    RecordsetPtr set =
        open_recordset(QStringLiteral("SELECT * FROM singer WHERE singer_code = ?"), m1().db_path, {code});
    QString name = set->Eof() ? kNotFound : text_of(*set, QStringLiteral("singer_name"));
    set->Close();
    return name;
}

QString song_name_of(const QString& number) {
    RecordsetPtr set = find_song(number);
    QString name = set->Eof() ? kNotFound + number : text_of(*set, QStringLiteral("song_name"));
    set->Close();
    return name;
}

QString song_location_of(const QString& number) {
    RecordsetPtr set = find_song(number);
    QString location = set->Eof() ? kNotFound + number : text_of(*set, QStringLiteral("song_location"));
    set->Close();
    return location;
}

int queue_length() {
    const auto& queue = m1().order_queue;
    for (int i = 0; i < static_cast<int>(queue.size()); ++i) {
        if (queue[i].number.isEmpty()) return i;
    }
    return static_cast<int>(queue.size());
}

void remove_queued_song(int slot) {
    auto& queue = m1().order_queue;
    const int last = static_cast<int>(queue.size()) - 1;
    for (int i = slot; i <= last; ++i) {
        queue[i] = i < last ? queue[i + 1] : QueueSlot{};
        if (queue[i].number.isEmpty()) break;
    }
    queue_changed();
}

void move_queued_song(int from, int to) {
    auto& queue = m1().order_queue;
    const QString number = queue[from].number;
    for (int i = from; i > to; --i) queue[i] = queue[i - 1];
    queue[to] = {number, song_name_of(number) + QStringLiteral("--插播")};
    queue_changed();
}

int queue_song(const QString& number) {
    RecordsetPtr set = find_song_with_singer(number);
    int slot = -1;
    if (!set->Eof()) {
        slot = queue_length();
        if (slot < static_cast<int>(m1().order_queue.size())) {
            QueueSlot& target = m1().order_queue[slot];
            target.number = text_of(*set, QStringLiteral("song_num"));
            target.label = song_label(*set);
        } else {
            slot = kQueueFull;  // nothing changes
        }
    }
    set->Close();
    if (slot >= 0) queue_changed();
    return slot;
}

Flag load_singers_by_sex(int16_t sex) {
    return load_table(m1().singer_table, kSingerTableRows,
                      QStringLiteral("SELECT * FROM singer WHERE singer_sex = ? ORDER BY singer_name"),
                      {qlonglong{sex}},
                      std::array{QStringLiteral("singer_code"), QStringLiteral("singer_name")},
                      [](const auto& read, SingerRow& row) {
                          row.code = read(0);
                          row.name = read(1);
                      });
}

Flag load_songs_by_singer(int32_t singer_code) {
    return load_table(m1().song_table, kSongTableRows,
                      QStringLiteral("SELECT * FROM song WHERE song_singer_code = ? "
                                     "ORDER BY song_text_count,song_name,song_num"),
                      {qlonglong{singer_code}},
                      std::array{QStringLiteral("song_num"), QStringLiteral("song_name")},
                      [](const auto& read, SongRow& row) {
                          row.number = read(0);
                          row.label = read(1);
                      });
}

namespace {

// The songs of a kind and title length (ten and more: every long title), each with its singer's name.
// Songs of one title are told apart by their numbers, on either engine.
// Its values: the kind, and the length below ten.
QString songs_by_kind_sql(int16_t text_count) {
    return kSongWithSinger + QStringLiteral("WHERE song.song_kind = ?") +
           (text_count >= 10
                ? QStringLiteral(" AND song.song_text_count > 9 "
                                 "ORDER BY song.song_text_count, song.song_name, song.song_num")
                : QStringLiteral(" AND song.song_text_count = ? ORDER BY song.song_name, song.song_num"));
}

SqlValues songs_by_kind_values(int16_t kind, int16_t text_count) {
    if (text_count >= 10) return {qlonglong{kind}};
    return {qlonglong{kind}, qlonglong{text_count}};
}

}  // namespace

void warm_up_catalog() {
    // No song has kind -1: the statements are prepared and the file mapped, and nothing is read.
    for (const int16_t length : {int16_t{1}, int16_t{10}})
        open_recordset(songs_by_kind_sql(length), m1().db_path, songs_by_kind_values(-1, length));
    // Ordering by number: the song, and the song with its singer, for a number no song has.
    find_song(QString())->Close();
    find_song_with_singer(QString())->Close();
}

Flag load_songs_by_kind(int16_t kind, int16_t text_count) {
    return load_table(
        m1().song_table, kSongTableRows, songs_by_kind_sql(text_count),
        songs_by_kind_values(kind, text_count),
        std::array{QStringLiteral("song_num"), QStringLiteral("song_name"), QStringLiteral("singer_name")},
        [](const auto& read, SongRow& row) {
            row.number = read(0);
            row.label = read(1) + QStringLiteral("--") + read(2);
        });
}

}  // namespace core
