/*
 * Builds a repeatable song catalog for the benchmarks and gives them thin wrappers over SQLite.
 * The random choices all come from one generator with a fixed seed, drawn in program order, so
 * adding, removing or moving a draw changes every row after it. Singers go in first, then a
 * shuffled list of kind and length pairs becomes the songs, and a random sample of their numbers
 * is returned. A statement is used in the order bind, step, reset; errors from opening, preparing
 * and stepping end the process through fail().
 */
#include "support/bench_catalog.h"

#include <QDir>
#include <QFile>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "core/database.h"

namespace bench {

// std::exit does not unwind the stack, so the destructors of the caller's Db and Statement objects
// do not run and an open transaction is never committed.
void fail(const std::string& message) {
    std::fprintf(stderr, "benchmark: %s\n", message.c_str());
    std::exit(1);
}

namespace {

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
    // The 1 taken off is the literal's terminating null, which must not be drawn. Characters that
    // occur twice in the table are drawn proportionally more often.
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
    // The weights must add up to more than zero, as the sum is a divisor. With {30, 40, 3, ...}
    // and a pick of 35, the first weight is passed, leaving 5, and 5 < 40 answers index 1.
    int total = 0;
    for (const int w : weights) total += w;
    int pick = static_cast<int>(random() % static_cast<unsigned>(total));
    for (int i = 0; i < static_cast<int>(weights.size()); ++i) {
        if (pick < weights[i]) return i;
        pick -= weights[i];
    }
    return static_cast<int>(weights.size()) - 1;
}

}  // namespace

Db::Db(const QString& path, int flags) {
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db_, flags, nullptr) != SQLITE_OK)
        fail("cannot open " + path.toStdString());
}

Db::~Db() {
    sqlite3_close_v2(db_);
}

void Db::exec(const char* sql) const {
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) fail(sqlite3_errmsg(db_));
}

// Keeps the raw connection handle for its error messages, so the Db must outlive the statement.
Statement::Statement(const Db& db, const char* sql) : db_(db.get()) {
    if (sqlite3_prepare_v2(db_, sql, -1, &statement_, nullptr) != SQLITE_OK) fail(sqlite3_errmsg(db_));
}

Statement::~Statement() {
    sqlite3_finalize(statement_);
}

// Parameter indexes count from 1, whereas the column numbers of text() and integer() count from 0.
void Statement::bind(int index, const QString& text) const {
    const QByteArray utf8 = text.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes during the call; `utf8` is gone when this
    // method returns, before the statement is stepped.
    sqlite3_bind_text(statement_, index, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
}

void Statement::bind_blob(int index, const QByteArray& bytes) const {
    sqlite3_bind_blob(statement_, index, bytes.constData(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
}

void Statement::bind(int index, qint64 value) const {
    sqlite3_bind_int64(statement_, index, value);
}

bool Statement::step() const {
    const int rc = sqlite3_step(statement_);
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE) fail(sqlite3_errmsg(db_));
    return false;
}

// A reset alone keeps the old bindings; clearing them makes a parameter that is not bound again
// NULL instead of the previous row's value.
void Statement::done() const {
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
}

void Statement::run() const {
    while (step()) {
    }
    done();
}

QString Statement::text(int column) const {
    // The text is fetched before its byte count, so that the count is that of the UTF-8 form. A
    // NULL column gives a null pointer with length 0, which becomes a null QString.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    return QString::fromUtf8(text, sqlite3_column_bytes(statement_, column));
}

void use_offscreen_screen_without_display(int width, int height) {
    if (!qEnvironmentVariableIsEmpty("DISPLAY")) return;
    const QString config =
        QDir::temp().filePath(QStringLiteral("bench-screen-%1x%2.json").arg(width).arg(height));
    QFile file(config);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write(QStringLiteral(R"({"screens":[{"name":"s","x":0,"y":0,"width":%1,"height":%2,)"
                                  R"("logicalDpi":96,"dpr":1.0}]})")
                       .arg(width)
                       .arg(height)
                       .toUtf8());
    }
    qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).toLocal8Bit());
}

int catalog_songs() {
    const int songs = qEnvironmentVariableIntValue("KARAOKE_BENCH_SONGS");
    // An unset or non-numeric variable reads as 0 and falls back to kSongs, as does any number up
    // to kListRows: 1501 gives 100,000 songs, 1502 gives 1502.
    return songs > kListRows ? songs : kSongs;
}

QStringList fill_catalog(const QString& path) {
    const int songs = catalog_songs();
    std::mt19937 random(20240501);
    // Without SQLITE_OPEN_CREATE a missing file is an error; the catalog and its tables must
    // already exist.
    Db db(path, SQLITE_OPEN_READWRITE);
    // One transaction around all the inserts spares a commit to disk for each row.
    db.exec("BEGIN");

    Statement singer(db, "INSERT INTO singer (singer_name, singer_sex) VALUES (?, ?)");
    std::set<QString> names;  // a catalog holds one singer of a name
    for (int s = 0; s < kSingers; ++s) {
        QString name;
        do {
            name = random_text(random, 2 + static_cast<int>(random() % 3));
        } while (!names.insert(name).second);
        singer.bind(1, name);
        singer.bind(2, static_cast<qint64>(random() % 3));
        singer.run();
    }

    // Kinds 0..7 and title lengths 2..15 in rough proportion to a venue's catalog; the listed pair gets
    // exactly kListRows songs, the others share the rest.
    const std::vector<int> kind_weights = {30, 40, 3, 10, 7, 2, 3, 5};
    const std::vector<int> length_weights = {6, 10, 16, 18, 14, 10, 8, 6, 4, 3, 2, 1, 1, 1};
    std::vector<std::pair<int, int>> kinds_and_lengths(kListRows, {kListKind, kListLength});
    while (static_cast<int>(kinds_and_lengths.size()) < songs) {
        const int kind = weighted(random, kind_weights);
        const int length = 2 + weighted(random, length_weights);
        // Draws that hit the listed pair are thrown away and drawn again, which keeps its count at
        // exactly kListRows.
        if (kind != kListKind || length != kListLength) kinds_and_lengths.emplace_back(kind, length);
    }
    // A Fisher-Yates shuffle spreads the listed pair's songs through the table; otherwise they
    // would be its first kListRows rows. The `i + 1` lets an entry stay where it is.
    for (int i = songs - 1; i > 0; --i)
        std::swap(kinds_and_lengths[i], kinds_and_lengths[random() % static_cast<unsigned>(i + 1)]);

    Statement song(db,
                   "INSERT INTO song (song_num, song_kind, song_name, song_text_count, song_singer_code, "
                   "song_build_date, song_location) VALUES (?, ?, ?, ?, ?, ?, ?)");
    std::map<std::pair<int, int>, int> last_sequence;
    QStringList numbers;
    for (const auto& [kind, length] : kinds_and_lengths) {
        // A pair's first lookup creates a 0, so sequences start at 1. Kind 1, length 5, sequence 7
        // gives "105007"; sequence 1501 widens it to "1051501". Numbers stay unique because kind
        // and length always fill the first three digits.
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
        // Days stop at 28, so that each date exists in every month.
        song.bind(6, QStringLiteral("2024/%1/%2").arg(1 + random() % 12).arg(1 + random() % 28));
        song.bind(7, QStringLiteral("D:\\KTV\\") + number + QStringLiteral(".mpg"));
        song.run();
        numbers << number;
    }
    // Committing releases the write lock before the update below, which is given the file's path
    // and not this connection.
    db.exec("COMMIT");
    // The rows went in without their stroke-order sort keys; the station's store gives every title and
    // name its key on its first change, as it does for a catalog another program wrote. Done here, once,
    // so that no benchmark times that one-off fill.
    core::execute_sql(QStringLiteral("UPDATE singer SET singer_sex = singer_sex WHERE 0 = 1"), path);
    core::close_pooled_connections();

    QStringList ordered;
    // Picks are made with replacement, so a song number can occur more than once.
    for (int i = 0; i < kQueueNumbers; ++i)
        ordered << numbers[static_cast<int>(random() % static_cast<unsigned>(songs))];
    return ordered;
}

QString with_literals(const QString& sql, const core::SqlValues& values) {
    QString out;
    qsizetype next = 0;
    for (const QChar c : sql) {
        // Once the values run out, further question marks are copied as they stand. Inserted
        // values are not scanned again: "a = ? AND b = ?" with 1 and the string xy becomes "a = 1
        // AND b = 'xy'".
        if (c != u'?' || next >= values.size()) {
            out += c;
            continue;
        }
        const QVariant& value = values[next++];
        out += value.typeId() == QMetaType::QString ? u'\'' + value.toString() + u'\'' : value.toString();
    }
    return out;
}

}  // namespace bench
