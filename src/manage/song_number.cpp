#include "manage/song_number.h"

#include <QSet>

#include "core/module1.h"

using core::m1;

namespace manage {

namespace {

// `text` as the start of a LIKE pattern that matches it literally, with "!" as the escape character.
QString literal_like_prefix(const QString& text) {
    QString out;
    out.reserve(text.size() + 8);
    for (const QChar c : text) {
        if (c == u'!' || c == u'%' || c == u'_') out += u'!';
        out += c;
    }
    return out;
}

}  // namespace

QString like_prefix(const QString& text) {
    return QStringLiteral(" LIKE ") + core::sql_text(literal_like_prefix(text) + u'%') +
           QStringLiteral(" ESCAPE '!'");
}

QString song_number_prefix(int16_t kind, int16_t length) {
    return QString::number(kind) + QStringLiteral("%1").arg(length, 2, 10, QLatin1Char('0'));
}

QString next_song_number(const QString& prefix) {
    auto set = core::open_recordset(QStringLiteral("SELECT song_num FROM song WHERE song_num") +
                                        like_prefix(prefix) + QStringLiteral(" ORDER BY song_num"),
                                    m1().db_path);
    QSet<QString> taken;
    for (; !set->Eof(); set->MoveNext())
        taken.insert(set->Fields(QStringLiteral("song_num")).Value().toString());
    set->Close();
    for (long long n = 1;; ++n) {
        const QString candidate = prefix + QStringLiteral("%1").arg(n, 3, 10, QLatin1Char('0'));
        if (!taken.contains(candidate)) return candidate;
    }
}

core::RecordsetPtr songs_with_title(const QString& title, int16_t length) {
    return core::open_recordset(QStringLiteral("SELECT * FROM song WHERE song_name") + like_prefix(title) +
                                    QStringLiteral(" AND song_text_count=") + QString::number(length),
                                m1().db_path);
}

bool location_in_catalog(const QString& location) {
    auto set = core::open_recordset(QStringLiteral("SELECT song_num FROM song WHERE trim(song_location) = ") +
                                        core::sql_text(location.trimmed()),
                                    m1().db_path);
    const bool found = !set->Eof();
    set->Close();
    return found;
}

}  // namespace manage
