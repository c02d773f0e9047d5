/*
 * Builds the SQL for the table song from fixed text and separately passed values, runs it, and
 * turns the rows into typed structs. Statements used more than once come from the builders in the
 * unnamed namespace; a list and its count share one builder for their condition, so a page total
 * cannot drift from the rows listed. Reads go through open_recordset(), changes through
 * execute_sql(), both with the caller's `location`. Nothing is kept between calls: a read opens
 * its own recordset and walks it to Eof().
 */
#include "core/catalog/songs.h"

#include <functional>

#include "core/catalog/conditions.h"
#include "core/database.h"
#include "core/song_date.h"

namespace core {

namespace {

const QString kNotFound = QStringLiteral("找不到");

// A NULL column and a stored empty text give the same empty answer, so callers cannot tell them
// apart afterwards.
QString text_at(const Recordset& set, int column) {
    const QVariant& value = set.value(column);
    return value.isNull() ? QString() : value.toString();
}

// The songs of `set` (every column of song) in order.
QVector<CatalogSong> songs_in(Recordset& set) {
    // The statements behind this use SELECT *, whose column order is the table's, so positions are
    // looked up by name, once before the loop rather than for each row.
    const int number = set.column_index(QStringLiteral("song_num")),
              kind = set.column_index(QStringLiteral("song_kind")),
              title = set.column_index(QStringLiteral("song_name")),
              text_count = set.column_index(QStringLiteral("song_text_count")),
              singer = set.column_index(QStringLiteral("song_singer_code")),
              date = set.column_index(QStringLiteral("song_build_date")),
              media = set.column_index(QStringLiteral("song_location"));
    QVector<CatalogSong> songs;
    songs.reserve(set.RecordCount());
    // MoveFirst() makes the result independent of where the caller left the cursor; the other
    // readers here start from a freshly opened set instead.
    for (set.MoveFirst(); !set.Eof(); set.MoveNext()) {
        // The order of the values must follow the fields of CatalogSong. toInt() turns a NULL into
        // 0, and the casts narrow kind and length to the 16 bits of their fields.
        songs.push_back({text_at(set, number), static_cast<int16_t>(set.value(kind).toInt()),
                         text_at(set, title), static_cast<int16_t>(set.value(text_count).toInt()),
                         set.value(singer).toInt(), text_at(set, date), text_at(set, media)});
    }
    return songs;
}

// Converts every row the statement gives and keeps the first, so it suits conditions that match
// few songs. Without an ORDER BY in the statement, which of several rows comes first is up to the
// engine.
std::optional<CatalogSong> first_song(const Statement& statement, const QString& location) {
    RecordsetPtr set = open_recordset(statement, location);
    QVector<CatalogSong> songs = songs_in(*set);
    if (songs.isEmpty()) return std::nullopt;
    return songs.front();
}

// The rows of a song list: number and title.
QVector<SongRow> song_rows(const Statement& statement, const QString& location) {
    // Only song_num and song_name are needed, so the page statements can select just these two;
    // songs_in() would look for columns they do not have.
    RecordsetPtr set = open_recordset(statement, location);
    const int number = set->column_index(QStringLiteral("song_num"));
    const int title = set->column_index(QStringLiteral("song_name"));
    QVector<SongRow> rows;
    rows.reserve(set->RecordCount());
    for (; !set->Eof(); set->MoveNext()) rows.push_back({text_at(*set, number), text_at(*set, title)});
    return rows;
}

// Reads the first column of the first row, whatever its name. COUNT(*) without GROUP BY gives one
// row even when nothing matches; the Eof() test covers a statement that gives none.
qsizetype count_of(const Statement& statement, const QString& location) {
    RecordsetPtr set = open_recordset(statement, location);
    return set->Eof() ? 0 : set->value(0).toLongLong();
}

// The columns of a song with its singer's name, "找不到" for a singer the catalog lacks: song_num,
// song_name and singer_name. Append the WHERE clause.
Statement song_with_singer() {
    // The LEFT JOIN keeps a song whose singer has no row. The CASE tests singer_code, not the
    // name, so a singer who exists with a NULL name reads as an empty text and not as "找不到". The
    // text ends in WHERE: it is not valid SQL until a condition follows.
    return Statement(
        u"SELECT song.song_num AS song_num, song.song_name AS song_name, "
        u"CASE WHEN singer.singer_code IS NULL THEN '找不到' ELSE singer.singer_name END AS singer_name "
        u"FROM song LEFT JOIN singer ON singer.singer_code = song.song_singer_code WHERE ");
}

// The songs of a kind and title length (ten and more: every long title). Songs of one title are told
// apart by their numbers, on either engine. The rows are the columns of the kind's ordered index alone,
// so that rows an OFFSET skips cost no read of their song (PostgreSQL scans the index only; SQLite seeks
// a song only for the rows it gives). Long titles are ordered by length as the index holds it: no
// length is empty among them, and PostgreSQL's index keeps empty values last.
Statement songs_of_kind_where(const QString& what, int16_t kind, int16_t text_count) {
    // `what` is the select list, which lets the page and the count share this condition. Lengths
    // from ten up fall together: 9 asks for exactly 9, while 10 and 12 both ask for > 9 and give
    // the same songs.
    Statement statement(what);
    statement.add(u" FROM song WHERE song_kind = ").value(qlonglong{kind});
    if (text_count >= 10) return statement.add(u" AND song_text_count > 9");
    return statement.add(u" AND song_text_count = ").value(qlonglong{text_count});
}

// With a length below ten every row has the same song_text_count, so only long titles are ordered
// by it. The closing song_num makes the order total; without it, equal titles could change places
// between two calls and a song could appear on two pages or on none. With `first` 20 and `limit`
// 10 the page holds the rows 20 to 29, counted from 0.
Statement songs_of_kind_page(int16_t kind, int16_t text_count, qsizetype first, qsizetype limit) {
    Statement statement = songs_of_kind_where(QStringLiteral("SELECT song_num, song_name"), kind, text_count);
    statement.add(text_count >= 10 ? u" ORDER BY song_text_count NULLS LAST, " : u" ORDER BY ");
    statement.name_order(u"song_name").add(u", ").order(u"song_num");
    return statement.add(u" LIMIT ").value(qlonglong{limit}).add(u" OFFSET ").value(qlonglong{first});
}

// Shared by the singer's page and count, like songs_of_kind_where() for a kind.
Statement songs_of_singer_where(const QString& what, int32_t singer_code) {
    return Statement(what).add(u" FROM song WHERE song_singer_code = ").value(qlonglong{singer_code});
}

// Length comes before the name because one singer's songs have mixed lengths, and song_num last
// again keeps pages from overlapping.
Statement songs_of_singer_page(int32_t singer_code, qsizetype first, qsizetype limit) {
    Statement statement = songs_of_singer_where(QStringLiteral("SELECT song_num, song_name"), singer_code);
    statement.add(u" ORDER BY ").order(u"song_text_count").add(u",").name_order(u"song_name");
    statement.add(u",").order(u"song_num");
    return statement.add(u" LIMIT ").value(qlonglong{limit}).add(u" OFFSET ").value(qlonglong{first});
}

// Selects every column because first_song() reads the whole song by column name.
Statement song_of_number(const QString& number) {
    return Statement(u"SELECT * FROM song WHERE song_num = ").value(number);
}

// The booklet's columns and order; `where` between them.
Statement booklet(const std::function<void(Statement&)>& where) {
    // `where` runs while the statement ends in the table's name, so it must add its own leading "
    // WHERE "; adding nothing takes every song.
    Statement statement(
        u"SELECT song_num, song_kind, song_name, song_text_count, song_singer_code FROM song");
    where(statement);
    statement.add(u" ORDER BY ").order(u"song_kind").add(u", ").order(u"song_text_count").add(u", ");
    return statement.name_order(u"song_name");
}

}  // namespace

std::optional<CatalogSong> song_by_number(const QString& location, const QString& number) {
    return first_song(song_of_number(number), location);
}

// The positions 0, 1 and 2 follow the select list of song_with_singer(); a column moved there must
// be moved here and in singers_of_songs() too.
std::optional<SungSong> sung_song_by_number(const QString& location, const QString& number) {
    RecordsetPtr set = open_recordset(song_with_singer().add(u"song.song_num = ").value(number), location);
    if (set->Eof()) return std::nullopt;
    return SungSong{text_at(*set, 0), text_at(*set, 1), text_at(*set, 2)};
}

QHash<QString, QString> singers_of_songs(const QString& location, const QStringList& numbers) {
    QHash<QString, QString> singers;
    // An empty list would produce "IN ()", which PostgreSQL rejects as a syntax error, so it is
    // answered without asking the catalog.
    if (numbers.isEmpty()) return singers;
    SqlValues values(numbers.begin(), numbers.end());
    RecordsetPtr set =
        open_recordset(song_with_singer().add(u"song.song_num IN (").value_list(values).add(u")"), location);
    // A number given twice in `numbers` still matches its song once. A song without a singer row
    // is present in the answer, with "找不到" as its name.
    for (; !set->Eof(); set->MoveNext()) singers.insert(text_at(*set, 0), text_at(*set, 2));
    return singers;
}

QVector<SongRow> songs_of_kind(const QString& location, int16_t kind, int16_t text_count, qsizetype first,
                               qsizetype limit) {
    return song_rows(songs_of_kind_page(kind, text_count, first, limit), location);
}

// Counts the whole list, not a page, and folds lengths from ten up exactly as songs_of_kind()
// does, so its result bounds the `first` worth asking for.
qsizetype count_songs_of_kind(const QString& location, int16_t kind, int16_t text_count) {
    return count_of(songs_of_kind_where(QStringLiteral("SELECT COUNT(*)"), kind, text_count), location);
}

QVector<SongRow> songs_of_singer(const QString& location, int32_t singer_code, qsizetype first,
                                 qsizetype limit) {
    return song_rows(songs_of_singer_page(singer_code, first, limit), location);
}

qsizetype count_songs_of_singer(const QString& location, int32_t singer_code) {
    return count_of(songs_of_singer_where(QStringLiteral("SELECT COUNT(*)"), singer_code), location);
}

// Tests whether a kind was given, not its value: kind 0 counts the songs of kind 0, and only an
// absent kind counts the whole table.
qsizetype count_songs(const QString& location, std::optional<int16_t> kind) {
    Statement statement(u"SELECT COUNT(*) FROM song");
    if (kind) statement.add(u" WHERE song_kind = ").value(qlonglong{*kind});
    return count_of(statement, location);
}

void warm_up_songs(const QString& location) {
    // No song has kind -1: the statements are prepared and the file mapped, and nothing is read.
    for (const int16_t length : {int16_t{1}, int16_t{10}}) {
        songs_of_kind(location, -1, length, 0, 1);
        count_songs_of_kind(location, -1, length);
    }
    // Ordering by number: the song, and the song with its singer, for a number no song has.
    song_by_number(location, QString());
    sung_song_by_number(location, QString());
}

// The range is half open, so neighbouring ranges share no song: with "12" to "13" and "13" to
// "14", number "13" is found only by the second. Equal bounds give an empty set.
QSet<QString> song_numbers_between(const QString& location, const QString& low, const QString& high) {
    Statement statement(u"SELECT song_num FROM song WHERE ");
    statement.compare_codes(u"song_num", u">=", low).add(u" AND ").compare_codes(u"song_num", u"<", high);
    RecordsetPtr set = open_recordset(statement, location);
    QSet<QString> numbers;
    for (; !set->Eof(); set->MoveNext()) numbers.insert(text_at(*set, 0));
    return numbers;
}

// Leaving out `number` keeps a song from being reported as its own duplicate. When no song has
// that number, nothing is left out and any song with exactly this title answers.
std::optional<CatalogSong> song_titled(const QString& location, const QString& title, const QString& number) {
    return first_song(Statement(u"SELECT * FROM song WHERE song_name = ")
                          .value(title)
                          .add(u" AND song_num <> ")
                          .value(number),
                      location);
}

// Only the stored text is trimmed: a stored " a.mpg " matches `media` "a.mpg", but a `media`
// passed with outer spaces matches nothing, so it must come trimmed.
bool song_at(const QString& location, const QString& media) {
    return !open_recordset(Statement(u"SELECT song_num FROM song WHERE trim(song_location) = ").value(media),
                           location)
                ->Eof();
}

// The length is compared exactly, without the grouping of songs_of_kind(): 12 finds titles of 12,
// not every title above nine.
RecordsetPtr songs_titled_from(const QString& location, const QString& title, int16_t text_count) {
    Statement statement(u"SELECT * FROM song WHERE ");
    begins_with(statement, u"song_name", title).add(u" AND song_text_count = ").value(qlonglong{text_count});
    return open_recordset(statement, location);
}

namespace {

// The songs whose title or number begins with `keyword`.
Statement& song_begins_with(Statement& statement, const QString& keyword) {
    // AND binds tighter than OR, so the parentheses are needed when other conditions come before.
    // Without them songs_of_singers_from() would let a matching number through for any singer.
    statement.add(u"(");
    begins_with(statement, u"song.song_name", keyword).add(u" OR ");
    return begins_with(statement, u"song.song_num", keyword).add(u")");
}

}  // namespace

QVector<FoundTitle> songs_from(const QString& location, const QString& keyword) {
    Statement statement(
        u"SELECT song.song_name AS song_name, song.song_num AS song_num, "
        u"song.song_singer_code AS song_singer_code FROM song WHERE ");
    // The conditions name their columns with "song.", so the FROM clause must keep the table under
    // that name.
    song_begins_with(statement, keyword).add(u" ORDER BY ").name_order(u"song.song_name");
    RecordsetPtr set = open_recordset(statement, location);
    QVector<FoundTitle> found;
    for (; !set->Eof(); set->MoveNext())
        found.push_back({text_at(*set, 0), text_at(*set, 1), set->value(2).toInt(), {}});
    return found;
}

// The inner join drops songs without a singer row, and <> '' drops NULL names as well as empty
// ones. Columns are read by position: 3 is the singer's code and 2 the name, in the order
// FoundTitle wants them.
QVector<FoundTitle> songs_of_singers_from(const QString& location, const QString& singer,
                                          const QString& keyword) {
    Statement statement(
        u"SELECT song.song_name AS song_name, song.song_num AS song_num, "
        u"singer.singer_name AS sung_by, singer.singer_code AS singer_code FROM singer JOIN song ON "
        u"song.song_singer_code = singer.singer_code WHERE singer.singer_name <> '' AND ");
    begins_with(statement, u"singer.singer_name", singer).add(u" AND ");
    song_begins_with(statement, keyword).add(u" ORDER BY ").name_order(u"singer.singer_name");
    // The code between the two names keeps singers of the same name apart: with codes 5 and 9, all
    // songs of 5 come before those of 9 instead of mixing by title.
    statement.add(u", ").order(u"singer.singer_code").add(u", ").name_order(u"song.song_name");
    RecordsetPtr set = open_recordset(statement, location);
    QVector<FoundTitle> found;
    for (; !set->Eof(); set->MoveNext())
        found.push_back({text_at(*set, 0), text_at(*set, 1), set->value(3).toInt(), text_at(*set, 2)});
    return found;
}

// An empty name begins with no keyword but the empty one, so any other `singer` counts 0. NULL
// names are not counted.
int nameless_singers_from(const QString& location, const QString& singer) {
    Statement statement(u"SELECT COUNT(*) AS n FROM singer WHERE singer.singer_name = '' AND ");
    return static_cast<int>(count_of(begins_with(statement, u"singer.singer_name", singer), location));
}

RecordsetPtr booklet_songs(const QString& location) {
    return open_recordset(booklet([](Statement&) {}), location);
}

RecordsetPtr booklet_songs_since(const QString& location, const QString& word, const QDate& since) {
    // Dates stored in another form than the station's own ("2026-12-25", "2026/2/1") compare as dates.
    return open_recordset(booklet([&](Statement& statement) {
                              // like_literal() escapes the word, so a % or _ in it matches itself
                              // and only the two outer % are wildcards. Both sides of the date
                              // comparison are brought to one text form first, and >= includes the
                              // day `since` itself. Capturing by reference is sound because
                              // booklet() calls the lambda before it returns.
                              statement.add(u" WHERE ")
                                  .like(u"song_name", u'%' + like_literal(word, u'\\') + u'%', u'\\')
                                  .add(u" AND ")
                                  .compare_codes(song_date_sql(QStringLiteral("song_build_date")), u">=",
                                                 song_date_text(since));
                          }),
                          location);
}

void insert_song(const QString& location, const CatalogSong& song) {
    Statement statement(
        u"INSERT INTO song (song_num, song_kind, song_name, song_text_count, song_singer_code, "
        u"song_build_date, song_location) VALUES (");
    // The values must stay in the order of the column list above, seven of each; a swap of two of
    // one type would be stored without an error.
    statement.value_list({song.number, qlonglong{song.kind}, song.title, qlonglong{song.text_count},
                          qlonglong{song.singer_code}, song.build_date, song.location});
    execute_sql(statement.add(u")"), location);
}

// Overwrites all these columns, so `song` must be filled completely, usually from a song just
// read: a field left at its default is stored as that default. A number that was NULL when read
// goes back as 0. When no song has the number, no row changes.
void update_song(const QString& location, const CatalogSong& song) {
    Statement statement(u"UPDATE song SET song_kind = ");
    statement.value(qlonglong{song.kind}).add(u", song_name = ").value(song.title);
    statement.add(u", song_text_count = ").value(qlonglong{song.text_count});
    statement.add(u", song_singer_code = ").value(qlonglong{song.singer_code});
    statement.add(u", song_build_date = ").value(song.build_date);
    statement.add(u", song_location = ").value(song.location);
    execute_sql(statement.add(u" WHERE song_num = ").value(song.number), location);
}

// Touches the title alone. song_text_count stays as stored, and the lists select and order by that
// count, so a title of another length calls for update_song().
void rename_song(const QString& location, const QString& number, const QString& title) {
    execute_sql(
        Statement(u"UPDATE song SET song_name = ").value(title).add(u" WHERE song_num = ").value(number),
        location);
}

// Removes only the row in song, not the media file its song_location names. A number no song has
// deletes nothing.
void delete_song(const QString& location, const QString& number) {
    execute_sql(Statement(u"DELETE FROM song WHERE song_num = ").value(number), location);
}

}  // namespace core
