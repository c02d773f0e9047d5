#include "core/jet_import.h"

#include <sqlite3.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <algorithm>
#include <memory>
#include <optional>

#include "core/catalog/catalog_load.h"
#include "core/catalog/songs.h"
#include "core/catalog/sqlite_file.h"
#include "core/catalog/wait_policy.h"
#include "core/collation.h"
#include "core/database.h"
#include "core/jet_catalog.h"
#include "core/module1.h"
#include "core/registration.h"

namespace core {

namespace {

constexpr int kHighestCode = 32767;  // the station holds singer codes as 16-bit numbers

const QStringList kSingerColumns = {QStringLiteral("singer_code"), QStringLiteral("singer_name"),
                                    QStringLiteral("singer_sex")};
const QStringList kSongColumns = {QStringLiteral("song_num"),         QStringLiteral("song_kind"),
                                  QStringLiteral("song_name"),        QStringLiteral("song_text_count"),
                                  QStringLiteral("song_singer_code"), QStringLiteral("song_build_date"),
                                  QStringLiteral("song_location")};

// A whole number read from a number or a text column; nullopt for NULL and anything else.
std::optional<qlonglong> whole(const QVariant& value) {
    if (value.isNull()) return std::nullopt;
    if (value.typeId() == QMetaType::Double) {
        const double d = value.toDouble();
        if (d != static_cast<double>(static_cast<qlonglong>(d))) return std::nullopt;
        return static_cast<qlonglong>(d);
    }
    bool ok = false;
    const qlonglong n = value.toString().trimmed().toLongLong(&ok);
    return ok ? std::optional<qlonglong>(n) : std::nullopt;
}

QString text_of(const QVariant& value) {
    return value.isNull() ? QString() : value.toString();
}

// A date the registration screens accept: year/month/day (or with dashes) that names a real day.
bool is_date(const QString& text) {
    static const QRegularExpression form(QStringLiteral("^\\s*(\\d{4})[/-](\\d{1,2})[/-](\\d{1,2})\\s*$"));
    const QRegularExpressionMatch match = form.match(text);
    return match.hasMatch() &&
           QDate(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt()).isValid();
}

int characters(const QString& text) {
    return static_cast<int>(text.toUcs4().size());
}

QString shown(const QVariant& value) {
    if (value.isNull()) return QStringLiteral("NULL");
    QString text = value.toString();
    text.replace(u'\t', u' ').replace(u'\n', u' ').replace(u'\r', u' ');
    return text;
}

enum TableIndex { kSingers = 0, kSongs = 1 };

// Where the rows go, all in one transaction: finish() keeps them; a target destroyed unfinished keeps
// nothing.
class Target {
  public:
    virtual ~Target() = default;
    virtual int songs_held() = 0;
    virtual void empty() = 0;
    virtual void add(TableIndex table, const QVector<QVariant>& row) = 0;
    virtual void finish() = 0;

    // Numbers the next singer registered after `code`: a singer given the code and taken away again
    // moves either engine's numbering past it.
    void reserve(qlonglong code) {
        add(kSingers, {code, QStringLiteral("copy-catalog %1").arg(code), 2LL});
        remove_singer(code);
    }

  protected:
    virtual void remove_singer(qlonglong code) = 0;
};

// A venue's server, through the catalog store: rows many to a statement.
class ServerTarget : public Target {
  public:
    explicit ServerTarget(QString to)
        : to_(std::move(to)),
          transaction_(to_),
          singers_(to_, QStringLiteral("singer"), kSingerColumns),
          songs_(to_, QStringLiteral("song"), kSongColumns) {}
    int songs_held() override { return static_cast<int>(count_songs(to_)); }
    void empty() override { empty_catalog(to_); }
    void add(TableIndex table, const QVector<QVariant>& row) override {
        if (table == kSongs) singers_.flush();  // a song's singer is there before it
        (table == kSongs ? songs_ : singers_).add(row);
    }
    void finish() override {
        singers_.flush();
        songs_.flush();
        transaction_.commit();
        // The server plans the lists from what it knows of the tables: tell it what was just loaded.
        analyze_catalog(to_);
    }

  protected:
    void remove_singer(qlonglong code) override {
        singers_.flush();
        execute_sql(Statement(u"DELETE FROM singer WHERE singer_code = ").value(code), to_);
    }

  private:
    QString to_;
    Transaction transaction_;
    RowInserter singers_;
    RowInserter songs_;
};

// A catalog file the store has made: loaded on a connection of its own with one prepared insert per
// table, each row with the sort key of its title or name (the key the store keeps beside it), and the
// indexes made again over all rows at the end, which sorts them in one pass.
class FileTarget : public Target {
  public:
    // A connection of the import's own, waiting as every connection does (core/catalog/wait_policy.h).
    explicit FileTarget(const QString& to) : file_(to, engine::kBackgroundWaitMs), db_(file_.db()) {}
    // Opens the transaction and sets the indexes aside; the destructor undoes both unless finish() ran.
    void begin() {
        exec("BEGIN IMMEDIATE");
        open_ = true;
        set_indexes_aside();
        inserts_[kSingers] = prepare(
            "INSERT INTO singer (singer_code, singer_name, singer_sex, singer_name_key) "
            "VALUES (?, ?, ?, ?)");
        inserts_[kSongs] = prepare(
            "INSERT INTO song (song_num, song_kind, song_name, song_text_count, "
            "song_singer_code, song_build_date, song_location, song_name_key) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    }
    ~FileTarget() override {
        for (sqlite3_stmt* insert : inserts_) sqlite3_finalize(insert);
        if (open_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    FileTarget(const FileTarget&) = delete;
    FileTarget& operator=(const FileTarget&) = delete;

    int songs_held() override {
        sqlite3_stmt* count = prepare("SELECT COUNT(*) FROM song");
        const int held = sqlite3_step(count) == SQLITE_ROW ? sqlite3_column_int(count, 0) : 0;
        sqlite3_finalize(count);
        return held;
    }
    void empty() override {
        exec("DELETE FROM song");
        exec("DELETE FROM singer");
    }
    void add(TableIndex table, const QVector<QVariant>& row) override {
        sqlite3_stmt* insert = inserts_[table];
        const int named = table == kSongs ? 2 : 1;
        for (int i = 0; i < row.size(); ++i) bind(insert, i + 1, row[i]);
        if (row[named].isNull()) {
            sqlite3_bind_null(insert, static_cast<int>(row.size()) + 1);
        } else {
            const QByteArray utf8 = row[named].toString().toUtf8();
            const QByteArray key = stroke_sort_key_utf8(utf8.constData(), static_cast<int>(utf8.size()));
            sqlite3_bind_blob(insert, static_cast<int>(row.size()) + 1, key.constData(),
                              static_cast<int>(key.size()), SQLITE_TRANSIENT);
        }
        const int rc = sqlite3_step(insert);
        sqlite3_reset(insert);
        if (rc != SQLITE_DONE) fail();
    }
    void finish() override {
        for (const QByteArray& index : later_) exec(index.constData());
        exec("COMMIT");
        open_ = false;
    }

  protected:
    void remove_singer(qlonglong code) override {
        exec(("DELETE FROM singer WHERE singer_code = " + QByteArray::number(code)).constData());
    }

  private:
    [[noreturn]] void fail() { engine::fail_on(db_); }
    void exec(const char* sql) { engine::exec_on(db_, sql); }
    sqlite3_stmt* prepare(const char* sql) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr) != SQLITE_OK) fail();
        return statement;
    }
    static void bind(sqlite3_stmt* statement, int at, const QVariant& value) {
        if (value.isNull()) {
            sqlite3_bind_null(statement, at);
        } else if (value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int) {
            sqlite3_bind_int64(statement, at, value.toLongLong());
        } else {
            const QByteArray utf8 = value.toString().toUtf8();
            sqlite3_bind_text(statement, at, utf8.constData(), static_cast<int>(utf8.size()),
                              SQLITE_TRANSIENT);
        }
    }
    // Drops the indexes of the two tables, to be made again by finish().
    void set_indexes_aside() {
        sqlite3_stmt* indexes = prepare(
            "SELECT name, sql FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL "
            "AND tbl_name IN ('song', 'singer')");
        QList<QByteArray> names;
        while (sqlite3_step(indexes) == SQLITE_ROW) {
            names << reinterpret_cast<const char*>(sqlite3_column_text(indexes, 0));
            later_ << reinterpret_cast<const char*>(sqlite3_column_text(indexes, 1));
        }
        sqlite3_finalize(indexes);
        for (QByteArray name : names) exec(("DROP INDEX \"" + name.replace('"', "\"\"") + "\"").constData());
    }

    engine::SqliteFile file_;
    sqlite3* db_;        // file_'s handle
    bool open_ = false;  // a transaction is open
    sqlite3_stmt* inserts_[2] = {nullptr, nullptr};
    QList<QByteArray> later_;  // the statements that make the indexes again
};

class Import {
  public:
    Import(const JetCatalog& jet, Target& to, const JetProgress& progress)
        : jet_(jet), to_(to), progress_(progress) {
        for (const char* table : {"song", "singer"}) {
            if (!jet_.has_table(QString::fromLatin1(table)))
                throw CatalogError(std::string("the Access catalog has no table ") + table);
        }
        total_ = jet_.recorded_rows(QStringLiteral("singer")) + jet_.recorded_rows(QStringLiteral("song"));
    }

    JetImport run() {
        copy_singers();
        copy_songs();
        // A song may name a singer the old station deleted: no singer registered later takes that code.
        if (highest_named_ > highest_written_) to_.reserve(highest_named_);
        JetImport done;
        done.singers = singers_written_;
        done.songs = songs_written_;
        done.report = report_;
        if (progress_) progress_(total_, total_);
        return done;
    }

  private:
    void note(const char* table, int row, const QStringList& columns, const QVector<QVariant>& values,
              const QString& why, const QString& done) {
        QStringList fields;
        for (qsizetype i = 0; i < columns.size(); ++i) fields << columns[i] + u'=' + shown(values[i]);
        report_ << QStringLiteral("%1\t%2\t%3\t%4\t%5")
                       .arg(QString::fromLatin1(table))
                       .arg(row)
                       .arg(fields.join(QStringLiteral(" | ")), why, done);
    }

    void step() {
        if (progress_ && ++done_ % 500 == 0) progress_(done_, total_);
    }

    struct Singer {
        int row;
        QVector<QVariant> values;
    };

    void copy_singers() {
        std::vector<Singer> read;
        int row = 0;
        jet_.read(QStringLiteral("singer"), kSingerColumns, [&](const QVector<QVariant>& values) {
            read.push_back({++row, values});
            step();
        });
        // Codes the file kept within the station's range; those outside get free codes after them.
        QSet<qlonglong> taken;
        qlonglong highest = 0;
        for (const Singer& singer : read) {
            const auto code = whole(singer.values[0]);
            if (code && *code <= kHighestCode) {
                taken.insert(*code);
                highest = std::max(highest, *code);
            }
        }
        auto free_code = [&]() -> qlonglong {
            qlonglong code = highest + 1;
            if (code > kHighestCode) {
                code = 1;
                while (taken.contains(code)) ++code;
                if (code > kHighestCode) throw CatalogError("no free singer code is left under 32768");
            }
            taken.insert(code);
            highest = std::max(highest, code);
            given_.insert(code);
            return code;
        };

        QHash<QString, qlonglong> by_name;  // name -> the code kept for it
        QHash<qlonglong, int> first_row;    // code kept -> the row that holds it
        for (const Singer& singer : read) {
            QVector<QVariant> values = singer.values;
            const auto original = whole(values[0]);
            QStringList why;
            QStringList done;
            qlonglong code = 0;
            if (!original) {
                code = free_code();
                why << QStringLiteral("沒有歌手編號 (no singer code)");
                done << QStringLiteral("給新編號 %1 (given the code %1)").arg(code);
            } else if (*original > kHighestCode || *original < -kHighestCode - 1) {
                code = free_code();
                moved_[*original] = code;
                why << QStringLiteral("歌手編號 %1 超過 32767 (a code above 32767)").arg(*original);
                done << QStringLiteral("改編為 %1, 其歌曲隨之更改 (given the code %1; its songs follow)")
                            .arg(code);
            } else if (first_row.contains(*original)) {
                code = free_code();
                why << QStringLiteral("歌手編號與第 %1 筆相同 (the same code as row %1)")
                           .arg(first_row[*original]);
                done << QStringLiteral(
                            "給新編號 %1; 編號 %2 的歌曲屬於第 %3 筆 (given the code %1; songs of code %2 "
                            "name row %3)")
                            .arg(code)
                            .arg(*original)
                            .arg(first_row[*original]);
            } else {
                code = *original;
            }
            const QString name = text_of(values[1]);
            if (name.isEmpty()) {
                why << QStringLiteral("沒有歌手名 (no name)");
                done << QStringLiteral("名字保留為空白 (the name is kept empty)");
            }
            if (by_name.contains(name)) {
                const qlonglong kept = by_name[name];
                if (original && !first_row.contains(*original)) moved_[*original] = kept;
                report_singer(
                    singer, why, done,
                    QStringLiteral("與歌手 %1 同名 (the same name as singer %1)").arg(kept),
                    QStringLiteral("併入歌手 %1, 其歌曲改屬該歌手 (merged into singer %1; its songs "
                                   "name that singer)")
                        .arg(kept));
                given_.remove(code);
                continue;
            }
            const auto sex = whole(values[2]);
            if (!sex || *sex < 0 || *sex > 2) {
                why << (sex ? QStringLiteral("性別 %1 不在 0 到 2 (sex %1 is not 0-2)").arg(*sex)
                            : QStringLiteral("沒有性別 (no sex)"));
                done << QStringLiteral("性別改為 2 團體或其他 (sex set to 2, group or other)");
                values[2] = 2LL;
            } else {
                values[2] = *sex;
            }
            values[0] = code;
            values[1] = name;
            if (original && !first_row.contains(*original)) first_row[*original] = singer.row;
            kept_.insert(code);
            by_name[name] = code;
            if (!why.isEmpty())
                note("singer", singer.row, kSingerColumns, singer.values, why.join(u"; "), done.join(u"; "));
            to_.add(kSingers, values);
            ++singers_written_;
            highest_written_ = std::max(highest_written_, code);
        }
    }

    void report_singer(const Singer& singer, QStringList why, QStringList done, const QString& reason,
                       const QString& action) {
        why << reason;
        done << action;
        note("singer", singer.row, kSingerColumns, singer.values, why.join(u"; "), done.join(u"; "));
    }

    struct Deferred {
        int row;
        QVector<QVariant> original;
        QVector<QVariant> values;
        QStringList why;
        QStringList done;
    };

    void copy_songs() {
        QHash<QString, int> numbers;  // song number -> the row that keeps it
        std::vector<Deferred> deferred;
        int row = 0;
        jet_.read(QStringLiteral("song"), kSongColumns, [&](const QVector<QVariant>& original) {
            ++row;
            step();
            QVector<QVariant> values = original;
            QStringList why;
            QStringList done;
            const QString number = text_of(values[0]);
            const QString title = text_of(values[2]);
            values[0] = number;
            if (title.isEmpty()) {
                why << QStringLiteral("沒有曲名 (no title)");
                done << QStringLiteral("曲名保留為空白 (the title is kept empty)");
            }
            values[2] = title;

            const auto kind = whole(values[1]);
            if (!kind || *kind < 0 || *kind > 7) {
                const QChar first = number.isEmpty() ? QChar() : number.front();
                const qlonglong read = first >= u'0' && first <= u'7' ? first.digitValue() : 6;
                why << (kind ? QStringLiteral("種類 %1 不在 0 到 7 (kind %1 is not 0-7)").arg(*kind)
                             : QStringLiteral("沒有種類 (no kind)"));
                done << QStringLiteral("種類改為 %1 (kind set to %1)").arg(read);
                values[1] = read;
            } else {
                values[1] = *kind;
            }

            const auto length = whole(values[3]);
            const int counted = std::max(1, characters(title));
            if (!length || *length < 1 || *length > 99) {
                why << (length ? QStringLiteral("字數 %1 不合 (length %1 is not 1-99)").arg(*length)
                               : QStringLiteral("沒有字數 (no title length)"));
                done << QStringLiteral("依曲名算為 %1 (counted from the title: %1)").arg(counted);
                values[3] = static_cast<qlonglong>(counted);
            } else {
                values[3] = *length;
                if (*length != characters(title) && !title.isEmpty()) {
                    why << QStringLiteral(
                               "字數 %1 與曲名的 %2 個字不合 (length %1, the title has %2 characters)")
                               .arg(*length)
                               .arg(characters(title));
                    done << QStringLiteral("照原樣保留 (kept as it stands)");
                }
            }

            const auto singer = whole(values[4]);
            if (!singer) {
                why << QStringLiteral("沒有歌手 (no singer)");
                done << QStringLiteral("歌手顯示為「找不到」 (the singer shows as 找不到)");
                values[4] = QVariant();
            } else if (moved_.contains(*singer)) {
                values[4] = moved_[*singer];
            } else if (kept_.contains(*singer) && !given_.contains(*singer)) {
                values[4] = *singer;
            } else if (*singer > kHighestCode || *singer < -kHighestCode - 1 || given_.contains(*singer)) {
                why << QStringLiteral("找不到歌手 %1 (no singer %1)").arg(*singer);
                done << QStringLiteral("不指定歌手, 顯示為「找不到」 (no singer; it shows as 找不到)");
                values[4] = QVariant();
            } else {
                why << QStringLiteral("找不到歌手 %1 (no singer %1)").arg(*singer);
                done << QStringLiteral("照原樣保留, 歌手顯示為「找不到」 (kept; the singer shows as 找不到)");
                values[4] = *singer;
                highest_named_ = std::max(highest_named_, *singer);
            }

            const QString date = text_of(values[5]);
            if (date.trimmed().isEmpty()) {
                why << QStringLiteral("沒有建檔日期 (no date)");
                done << QStringLiteral("日期保留為空白 (the date is kept empty)");
            } else if (!is_date(date)) {
                why << QStringLiteral("建檔日期「%1」不是日期 (not a date)").arg(date);
                done << QStringLiteral("照原樣保留 (kept as it stands)");
            }
            values[5] = date;
            const QString location = text_of(values[6]);
            if (location.trimmed().isEmpty()) {
                why << QStringLiteral("沒有檔案位置 (no media file)");
                done << QStringLiteral("檔案位置保留為空白 (kept empty)");
            }
            values[6] = location;

            if (number.isEmpty() || numbers.contains(number)) {
                why << (number.isEmpty()
                            ? QStringLiteral("沒有曲目編號 (no song number)")
                            : QStringLiteral("曲目編號 %1 與第 %2 筆相同 (the same number as row %2)")
                                  .arg(number)
                                  .arg(numbers[number]));
                deferred.push_back({row, original, values, why, done});
                return;
            }
            numbers.insert(number, row);
            if (!why.isEmpty()) note("song", row, kSongColumns, original, why.join(u"; "), done.join(u"; "));
            to_.add(kSongs, values);
            ++songs_written_;
        });
        // Songs without a number of their own get the next free one of their kind and length, as a
        // registration gives it, once every number of the file is known.
        for (Deferred& song : deferred) {
            const QString prefix = song_number_prefix(static_cast<int16_t>(song.values[1].toInt()),
                                                      static_cast<int16_t>(song.values[3].toInt()));
            QString number;
            for (int n = 1;; ++n) {
                number = prefix + QStringLiteral("%1").arg(n, 3, 10, QLatin1Char('0'));
                if (!numbers.contains(number)) break;
            }
            numbers.insert(number, song.row);
            song.values[0] = number;
            song.done << QStringLiteral("給新編號 %1 (given the number %1)").arg(number);
            note("song", song.row, kSongColumns, song.original, song.why.join(u"; "), song.done.join(u"; "));
            to_.add(kSongs, song.values);
            ++songs_written_;
        }
    }

    const JetCatalog& jet_;
    Target& to_;
    const JetProgress& progress_;
    int total_ = 0;
    int done_ = 0;
    QHash<qlonglong, qlonglong> moved_;  // a singer's code in the file -> its code in the target
    QSet<qlonglong> kept_;               // codes of the singers written
    QSet<qlonglong> given_;              // codes given anew (no song of the file may claim them)
    QStringList report_;
    qlonglong highest_written_ = 0;  // the highest singer code written
    qlonglong highest_named_ = 0;    // the highest code of a missing singer that songs keep
    int singers_written_ = 0;
    int songs_written_ = 0;
};

void write_report(const QString& path, const QString& from, const QString& to, const QStringList& lines) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw CatalogError(("cannot write the report " + path).toStdString());
    QString text = QStringLiteral("\uFEFF");
    text += QStringLiteral("# 轉換報告 (conversion report) %1\n# %2 -> %3\n")
                .arg(QDateTime::currentDateTime().toString(Qt::ISODate), from, shown_location(to));
    text += QStringLiteral(
                "# 下列 %1 筆資料不合本系統規則 (rows the station's rules refuse): "
                "資料表 (table), 第幾筆 (row), 原來的值 (values), 原因 (why), 處理 (what was done)\n")
                .arg(lines.size());
    for (const QString& line : lines) text += line + u'\n';
    file.write(text.toUtf8());
    if (!file.commit()) throw CatalogError(("cannot write the report " + path).toStdString());
}

}  // namespace

bool is_jet_file(const QString& path) {
    return !is_catalog_server(path) && catalog_file_kind(path) == CatalogFileKind::Access;
}

QString jet_report_path(const QString& from, const QString& location) {
    const QFileInfo beside(is_catalog_server(location) ? from : location);
    return beside.dir().filePath(beside.completeBaseName() + QStringLiteral(".轉換報告.txt"));
}

JetImport import_jet_catalog(const QString& from, const QString& to, bool replace, const QString& report_path,
                             const JetProgress& progress) {
    if (from == to) throw CatalogError("a catalog cannot be copied onto itself");
    const JetCatalog jet(from);
    const bool made = ensure_catalog(to);
    JetImport result;
    try {
        std::unique_ptr<Target> target;
        if (is_catalog_server(to)) {
            target = std::make_unique<ServerTarget>(to);
        } else {
            close_pooled_connections();  // the file is changed here alone until it is done
            auto file = std::make_unique<FileTarget>(to);
            file->begin();
            target = std::move(file);
        }
        const int held = target->songs_held();
        if (held > 0 && !replace) {
            throw CatalogError(
                QStringLiteral("%1 holds %2 songs already; nothing was copied (--replace empties it first)")
                    .arg(shown_location(to))
                    .arg(held)
                    .toStdString());
        }
        if (replace) target->empty();
        result = Import(jet, *target, progress).run();
        target->finish();
    } catch (const CatalogError&) {
        if (made && !is_catalog_server(to)) {
            close_pooled_connections();
            QFile::remove(to);
        }
        throw;
    }
    if (!result.report.isEmpty()) {
        result.report_path = report_path;
        write_report(report_path, from, to, result.report);
    }
    return result;
}

}  // namespace core
