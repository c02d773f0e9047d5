#include "core/registration.h"

#include <QSet>

#include "core/database.h"
#include "core/module1.h"

namespace core {

namespace {

// Attempts before giving up: each conflict means another room registered a song of the same kind and
// length in the same moment, so a handful is plenty.
constexpr int kAttempts = 64;

int32_t code_of_singer(const QString& name, bool& found) {
    RecordsetPtr set = open_recordset(
        QStringLiteral("SELECT * FROM singer WHERE singer_name = ") + sql_text(name), m1().db_path);
    found = !set->Eof();
    const int32_t code = found ? set->Fields(QStringLiteral("singer_code")).Value().toInt() : 0;
    set->Close();
    return code;
}

}  // namespace

QString song_number_prefix(int16_t kind, int16_t length) {
    return QString::number(kind) + QStringLiteral("%1").arg(length, 2, 10, QLatin1Char('0'));
}

QString next_song_number(int16_t kind, int16_t length) {
    const QString prefix = song_number_prefix(kind, length);
    // The numbers that begin with the digits of the prefix are those from the prefix up to, not
    // including, the prefix with its last digit one higher: a range the catalog's number index serves.
    QString above = prefix;
    above.back() = QChar(above.back().unicode() + 1);
    RecordsetPtr set =
        open_recordset(QStringLiteral("SELECT song_num FROM song WHERE song_num >= ") + sql_text(prefix) +
                           QStringLiteral(" AND song_num < ") + sql_text(above),
                       m1().db_path);
    QSet<QString> taken;
    const int column = set->column_index(QStringLiteral("song_num"));
    for (set->MoveFirst(); !set->Eof(); set->MoveNext()) taken.insert(set->value(column).toString());
    set->Close();
    for (int n = 1;; ++n) {
        const QString number = prefix + QStringLiteral("%1").arg(n, 3, 10, QLatin1Char('0'));
        if (!taken.contains(number)) return number;
    }
}

QString register_song(int16_t kind, const QString& title, int16_t length, int32_t singer_code,
                      const QString& date, const QString& location, const QString& preferred) {
    for (int attempt = 1;; ++attempt) {
        const QString number =
            attempt == 1 && !preferred.isEmpty() ? preferred : next_song_number(kind, length);
        try {
            execute_sql(QStringLiteral("INSERT INTO song (song_num, song_kind, song_name, song_text_count, "
                                       "song_singer_code, song_build_date, song_location) VALUES "
                                       "(%1, %2, %3, %4, %5, %6, %7)")
                            .arg(sql_text(number))
                            .arg(kind)
                            .arg(sql_text(title))
                            .arg(length)
                            .arg(singer_code)
                            .arg(sql_text(date), sql_text(location)),
                        m1().db_path);
            return number;
        } catch (const CatalogConflict&) {
            if (attempt == kAttempts) throw;
        }
    }
}

SingerRegistration register_singer(const QString& name, int16_t sex) {
    SingerRegistration registration;
    bool found = false;
    registration.code = code_of_singer(name, found);
    if (found) return registration;
    try {
        execute_sql(QStringLiteral("INSERT INTO singer (singer_name, singer_sex) VALUES (%1, %2)")
                        .arg(sql_text(name))
                        .arg(sex),
                    m1().db_path);
        registration.created = true;
    } catch (const CatalogConflict&) {
        // Another room registered the name in the same moment: that singer it is.
    }
    registration.code = code_of_singer(name, found);
    if (!found) throw CatalogError(("the singer was not registered: " + name).toStdString());
    return registration;
}

}  // namespace core
