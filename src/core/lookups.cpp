#include "core/lookups.h"

#include <QHash>

#include "core/catalog/singers.h"
#include "core/catalog/songs.h"
#include "core/order_queue.h"

namespace core {

namespace {

const QString kNotFound = QStringLiteral("找不到");

// A list of the catalog at m1().db_path, read as pages need it: `read` gives rows [first, first + limit)
// of the list in order, `count` their number.
template <typename Row, typename Read, typename Count>
Flag load_list(PagedTable<Row>& table, Read read, Count count) {
    const QString path = m1().db_path;
    return flag(
        table.read_from([path, read](qsizetype first, qsizetype limit) { return read(path, first, limit); },
                        [path, count]() -> qsizetype { return count(path); }));
}

}  // namespace

QString singer_name_of(int32_t code) {
    const std::optional<CatalogSinger> singer = singer_by_code(m1().db_path, code);
    return singer ? singer->name : kNotFound;
}

QString song_name_of(const QString& number) {
    const std::optional<CatalogSong> song = song_by_number(m1().db_path, number);
    return song ? song->title : kNotFound + number;
}

QString song_location_of(const QString& number) {
    const std::optional<CatalogSong> song = song_by_number(m1().db_path, number);
    return song ? song->location : kNotFound + number;
}

int queue_song(OrderQueue& queue, const QString& number) {
    const std::optional<SungSong> song = sung_song_by_number(m1().db_path, number);
    if (!song) return -1;
    // A full queue refuses the song: nothing changes.
    if (queue.full()) return kQueueFull;
    return queue.append({song->number, song->title + QStringLiteral("--") + song->singer});
}

Flag load_singers_by_sex(int16_t sex) {
    return load_list(
        m1().singer_table,
        [sex](const QString& path, qsizetype first, qsizetype limit) {
            return singers_of_sex(path, sex, first, limit);
        },
        [sex](const QString& path) { return count_singers_of_sex(path, sex); });
}

Flag load_songs_by_singer(int32_t singer_code) {
    return load_list(
        m1().song_table,
        [singer_code](const QString& path, qsizetype first, qsizetype limit) {
            return songs_of_singer(path, singer_code, first, limit);
        },
        [singer_code](const QString& path) { return count_songs_of_singer(path, singer_code); });
}

void warm_up_catalog() {
    warm_up_songs(m1().db_path);
}

Flag load_songs_by_kind(int16_t kind, int16_t text_count) {
    // Labelled title "--" singer, the singers' names read in one query by the rows' song numbers
    // ("找不到" for a singer the catalog lacks, as singer_name_of() says, and for a song deleted in
    // between).
    return load_list(
        m1().song_table,
        [kind, text_count](const QString& path, qsizetype first, qsizetype limit) {
            QVector<SongRow> rows = songs_of_kind(path, kind, text_count, first, limit);
            QStringList numbers;
            for (const SongRow& row : rows) numbers << row.number;
            const QHash<QString, QString> singers = singers_of_songs(path, numbers);
            for (SongRow& row : rows)
                row.label += QStringLiteral("--") + singers.value(row.number, kNotFound);
            return rows;
        },
        [kind, text_count](const QString& path) { return count_songs_of_kind(path, kind, text_count); });
}

}  // namespace core
