#include "core/registration.h"

#include <QSet>

#include "core/catalog/singers.h"
#include "core/catalog/songs.h"
#include "core/database.h"
#include "core/module1.h"
#include "core/song_date.h"

namespace core {

namespace {

int32_t code_of_singer(const QString& name, bool& found) {
    const std::optional<CatalogSinger> singer = singer_by_name(m1().db_path, name);
    found = singer.has_value();
    return found ? singer->code : 0;
}

}  // namespace

QString song_number_prefix(int16_t kind, int16_t length) {
    return QString::number(kind) + QStringLiteral("%1").arg(length, 2, 10, QLatin1Char('0'));
}

namespace {

// The smallest free number of the prefix that is not in `refused` either.
QString next_free_number(int16_t kind, int16_t length, const QSet<QString>& refused) {
    const QString prefix = song_number_prefix(kind, length);
    // The numbers that begin with the digits of the prefix are those from the prefix up to, not
    // including, the prefix with its last digit one higher: a range the catalog's number index serves.
    QString above = prefix;
    above.back() = QChar(above.back().unicode() + 1);
    const QSet<QString> taken = song_numbers_between(m1().db_path, prefix, above);
    for (int n = 1;; ++n) {
        QString number = prefix + QStringLiteral("%1").arg(n, 3, 10, QLatin1Char('0'));
        if (!taken.contains(number) && !refused.contains(number)) return number;
    }
}

}  // namespace

QString next_song_number(int16_t kind, int16_t length) {
    return next_free_number(kind, length, {});
}

QString register_song(int16_t kind, const QString& title, int16_t length, int32_t singer_code,
                      const QString& date, const QString& location, const QString& preferred) {
    // Every refused number is a song another room registered meanwhile, so each attempt is a number
    // fewer to try: the loop ends however many rooms register the same kind and length at once. A
    // refused number is not tried again even when this room cannot see the song that holds it.
    QSet<QString> refused;
    for (bool first = true;; first = false) {
        QString number = first && !preferred.isEmpty() ? preferred : next_free_number(kind, length, refused);
        try {
            insert_song(m1().db_path,
                        {number, kind, title, length, singer_code, song_date_text(date), location});
            return number;
        } catch (const CatalogConflict&) {
            refused.insert(number);
        }
    }
}

SingerRegistration register_singer(const QString& name, int16_t sex) {
    SingerRegistration registration;
    bool found = false;
    registration.code = code_of_singer(name, found);
    if (found) return registration;
    try {
        insert_singer(m1().db_path, name, sex);
        registration.created = true;
    } catch (const CatalogConflict&) {
        // Another room registered the name in the same moment: that singer it is.
    }
    registration.code = code_of_singer(name, found);
    if (!found) throw CatalogError(("the singer was not registered: " + name).toStdString());
    return registration;
}

}  // namespace core
