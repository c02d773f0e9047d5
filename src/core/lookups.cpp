#include "core/lookups.h"

#include "core/database.h"

namespace core {

namespace {

const QString kNotFound = QStringLiteral("找不到");

QString text_of(const Recordset& set, const QString& column) {
    return set.Fields(column).Value().toString();
}

int16_t int16_of(const Recordset& set, const QString& column) {
    return static_cast<int16_t>(set.Fields(column).Value().toLongLong());
}

RecordsetPtr find_song(const QString& number) {
    return open_recordset(QStringLiteral("SELECT * FROM song WHERE song_num = ") + sql_text(number),
                          m1().db_path);
}

template <typename Row>
void empty_table(QVector<Row>& table, qsizetype usual_rows) {
    table = QVector<Row>(usual_rows);
}

// Fills `table` from `set` with `fill(set, row)`; answers whether there was a row.
template <typename Row, typename Fill>
Flag load_table(QVector<Row>& table, qsizetype usual_rows, const QString& sql, Fill fill) {
    empty_table(table, usual_rows);
    const ReadBatch batch(m1().db_path);  // the list and its per-row lookups in one read transaction
    RecordsetPtr set = open_recordset(sql, m1().db_path);
    if (set->RecordCount() <= 0) {
        set->Close();
        return kFalse;
    }
    if (set->RecordCount() > table.size()) table.resize(set->RecordCount());
    set->MoveFirst();
    for (qsizetype r = 0; !set->Eof(); ++r, set->MoveNext()) fill(*set, table[r]);
    set->Close();
    return kTrue;
}

}  // namespace

QString singer_name_of(int16_t code) {
    RecordsetPtr set = open_recordset(
        QStringLiteral("SELECT * FROM singer WHERE singer_code = ") + QString::number(code), m1().db_path);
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
}

void move_queued_song(int from, int to) {
    auto& queue = m1().order_queue;
    const QString number = queue[from].number;
    for (int i = from; i > to; --i) queue[i] = queue[i - 1];
    queue[to] = {number, song_name_of(number) + QStringLiteral("--插播")};
}

int queue_song(const QString& number) {
    const ReadBatch batch(m1().db_path);
    RecordsetPtr set = find_song(number);
    int slot = -1;
    if (!set->Eof()) {
        slot = queue_length();
        if (slot < static_cast<int>(m1().order_queue.size())) {
            QueueSlot& target = m1().order_queue[slot];
            target.number = text_of(*set, QStringLiteral("song_num"));
            target.label = text_of(*set, QStringLiteral("song_name")) + QStringLiteral("--") +
                           singer_name_of(int16_of(*set, QStringLiteral("song_singer_code")));
        } else {
            slot = kQueueFull;  // nothing changes
        }
    }
    set->Close();
    return slot;
}

Flag load_singers_by_sex(int16_t sex) {
    return load_table(m1().singer_table, kSingerTableRows,
                      QStringLiteral("SELECT * FROM singer WHERE singer_sex = ") + QString::number(sex) +
                          QStringLiteral(" ORDER BY singer_name"),
                      [](const Recordset& set, SingerRow& row) {
                          row.code = set.Fields(QStringLiteral("singer_code")).Value().toString();
                          row.name = text_of(set, QStringLiteral("singer_name"));
                      });
}

Flag load_songs_by_singer(int16_t singer_code) {
    return load_table(m1().song_table, kSongTableRows,
                      QStringLiteral("SELECT * FROM song WHERE song_singer_code = ") +
                          QString::number(singer_code) +
                          QStringLiteral(" ORDER BY song_text_count,song_name"),
                      [](const Recordset& set, SongRow& row) {
                          row.number = text_of(set, QStringLiteral("song_num"));
                          row.label = text_of(set, QStringLiteral("song_name"));
                      });
}

Flag load_songs_by_kind(int16_t kind, int16_t text_count) {
    const QString sql =
        text_count >= 10 ? QStringLiteral("SELECT * FROM song WHERE song_kind = ") + QString::number(kind) +
                               QStringLiteral(" AND song_text_count > 9  ORDER BY song_text_count, song_name")
                         : QStringLiteral("SELECT * FROM song WHERE song_kind = ") + QString::number(kind) +
                               QStringLiteral(" AND song_text_count = ") + QString::number(text_count) +
                               QStringLiteral(" ORDER BY song_name");
    return load_table(m1().song_table, kSongTableRows, sql, [](const Recordset& set, SongRow& row) {
        row.number = text_of(set, QStringLiteral("song_num"));
        row.label = text_of(set, QStringLiteral("song_name")) + QStringLiteral("--") +
                    singer_name_of(int16_of(set, QStringLiteral("song_singer_code")));
    });
}

}  // namespace core
