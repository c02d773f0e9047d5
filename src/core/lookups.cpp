#include "core/lookups.h"

#include <QHash>
#include <array>

#include "core/database.h"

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

// A list of the catalog at `path`: `sql` gives its rows in order and `count_sql` their number, both
// with `values`. Each read is one statement, rows [first, first + limit) of the list by LIMIT and OFFSET
// on the list's ordered index; `rows` turns a result set into table rows.
template <typename Row, typename Rows>
Flag load_list(PagedTable<Row>& table, const QString& sql, const QString& count_sql, const SqlValues& values,
               Rows rows) {
    const QString path = m1().db_path;
    const QString page_sql = sql + QStringLiteral(" LIMIT ? OFFSET ?");
    auto read = [path, page_sql, values, rows](qsizetype first, qsizetype limit) {
        SqlValues page_values = values;
        page_values << qlonglong{limit} << qlonglong{first};
        RecordsetPtr set = open_recordset(page_sql, path, page_values);
        QVector<Row> out = rows(*set, path);  // may read more of the catalog
        set->Close();
        return out;
    };
    auto count = [path, count_sql, values]() -> qsizetype {
        RecordsetPtr set = open_recordset(count_sql, path, values);
        const qsizetype n = set->Eof() ? 0 : set->value(0).toLongLong();
        set->Close();
        return n;
    };
    return flag(table.read_from(std::move(read), std::move(count)));
}

// The rows of `set`, each the texts of `columns` in order, as `Row` is made of them.
template <typename Row, size_t N, typename Fill>
QVector<Row> rows_of(Recordset& set, const std::array<QString, N>& columns, Fill fill) {
    std::array<int, N> at{};
    for (size_t i = 0; i < N; ++i) at[i] = set.column_index(columns[i]);
    const auto read = [&](size_t i) { return set.value(at[i]).toString(); };
    QVector<Row> out;
    out.reserve(set.RecordCount());
    for (set.MoveFirst(); !set.Eof(); set.MoveNext()) fill(read, out.emplace_back());
    return out;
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

int queue_song(OrderQueue& queue, const QString& number) {
    RecordsetPtr set = find_song_with_singer(number);
    int slot = -1;
    if (!set->Eof()) {
        // A full queue refuses the song: nothing changes.
        slot = queue.full() ? kQueueFull
                            : queue.append({text_of(*set, QStringLiteral("song_num")), song_label(*set)});
    }
    set->Close();
    return slot;
}

Flag load_singers_by_sex(int16_t sex) {
    return load_list(m1().singer_table,
                     QStringLiteral("SELECT singer_code, singer_name FROM singer WHERE singer_sex = ? "
                                    "ORDER BY singer_name"),
                     QStringLiteral("SELECT COUNT(*) FROM singer WHERE singer_sex = ?"), {qlonglong{sex}},
                     [](Recordset& set, const QString&) {
                         return rows_of<SingerRow>(
                             set, std::array{QStringLiteral("singer_code"), QStringLiteral("singer_name")},
                             [](const auto& read, SingerRow& row) {
                                 row.code = read(0);
                                 row.name = read(1);
                             });
                     });
}

Flag load_songs_by_singer(int32_t singer_code) {
    return load_list(m1().song_table,
                     QStringLiteral("SELECT song_num, song_name FROM song WHERE song_singer_code = ? "
                                    "ORDER BY song_text_count,song_name,song_num"),
                     QStringLiteral("SELECT COUNT(*) FROM song WHERE song_singer_code = ?"),
                     {qlonglong{singer_code}}, [](Recordset& set, const QString&) {
                         return rows_of<SongRow>(
                             set, std::array{QStringLiteral("song_num"), QStringLiteral("song_name")},
                             [](const auto& read, SongRow& row) {
                                 row.number = read(0);
                                 row.label = read(1);
                             });
                     });
}

namespace {

// The songs of a kind and title length (ten and more: every long title), and how many there are.
// Songs of one title are told apart by their numbers, on either engine. The rows are the columns of
// the kind's ordered index alone, so that rows an OFFSET skips cost no read of their song (PostgreSQL
// scans the index only; SQLite seeks a song only for the rows it gives). Long titles are ordered by
// length as the index holds it: no length is empty among them, and PostgreSQL's index keeps empty
// values last. Its values: the kind, and the length below ten.
QString songs_of_kind(int16_t text_count) {
    return QStringLiteral(" FROM song WHERE song_kind = ?") +
           (text_count >= 10 ? QStringLiteral(" AND song_text_count > 9")
                             : QStringLiteral(" AND song_text_count = ?"));
}

QString songs_by_kind_sql(int16_t text_count) {
    return QStringLiteral("SELECT song_num, song_name") + songs_of_kind(text_count) +
           (text_count >= 10 ? QStringLiteral(" ORDER BY song_text_count NULLS LAST, song_name, song_num")
                             : QStringLiteral(" ORDER BY song_name, song_num"));
}

QString count_songs_by_kind_sql(int16_t text_count) {
    return QStringLiteral("SELECT COUNT(*)") + songs_of_kind(text_count);
}

SqlValues songs_by_kind_values(int16_t kind, int16_t text_count) {
    if (text_count >= 10) return {qlonglong{kind}};
    return {qlonglong{kind}, qlonglong{text_count}};
}

// Rows of songs_by_kind_sql(), labelled title "--" singer, the singers' names read in one query by
// the rows' song numbers ("找不到" for a singer the catalog lacks, as singer_name_of() says, and for a
// song deleted in between).
QVector<SongRow> songs_with_singers(Recordset& set, const QString& path) {
    const int number_at = set.column_index(QStringLiteral("song_num"));
    const int name_at = set.column_index(QStringLiteral("song_name"));
    QVector<SongRow> out;
    out.reserve(set.RecordCount());
    QString in_list;
    SqlValues numbers;
    for (set.MoveFirst(); !set.Eof(); set.MoveNext()) {
        out.push_back({set.value(number_at).toString(), set.value(name_at).toString()});
        in_list += in_list.isEmpty() ? QStringLiteral("?") : QStringLiteral(",?");
        numbers << out.back().number;
    }
    QHash<QString, QString> singers;
    if (!numbers.isEmpty()) {
        RecordsetPtr names = open_recordset(
            kSongWithSinger + QStringLiteral("WHERE song.song_num IN (") + in_list + QStringLiteral(")"),
            path, numbers);
        const int song_at = names->column_index(QStringLiteral("song_num"));
        const int singer_at = names->column_index(QStringLiteral("singer_name"));
        for (; !names->Eof(); names->MoveNext())
            singers.insert(names->value(song_at).toString(), names->value(singer_at).toString());
        names->Close();
    }
    for (SongRow& row : out) row.label += QStringLiteral("--") + singers.value(row.number, kNotFound);
    return out;
}

}  // namespace

void warm_up_catalog() {
    // No song has kind -1: the statements are prepared and the file mapped, and nothing is read.
    for (const int16_t length : {int16_t{1}, int16_t{10}}) {
        open_recordset(songs_by_kind_sql(length) + QStringLiteral(" LIMIT ? OFFSET ?"), m1().db_path,
                       songs_by_kind_values(-1, length) << qlonglong{1} << qlonglong{0});
        open_recordset(count_songs_by_kind_sql(length), m1().db_path, songs_by_kind_values(-1, length));
    }
    // Ordering by number: the song, and the song with its singer, for a number no song has.
    find_song(QString())->Close();
    find_song_with_singer(QString())->Close();
}

Flag load_songs_by_kind(int16_t kind, int16_t text_count) {
    return load_list(m1().song_table, songs_by_kind_sql(text_count), count_songs_by_kind_sql(text_count),
                     songs_by_kind_values(kind, text_count), songs_with_singers);
}

}  // namespace core
