#include "manage/song_number.h"

#include "core/module1.h"

using core::m1;

namespace manage {

Condition prefix_condition(const QString& column, const QString& text) {
    const QString pattern = core::like_literal(text, u'!') + u'%';
    const Condition like{column + QStringLiteral(" LIKE ? ESCAPE '!'"), {pattern}};
    // LIKE folds the case of ASCII letters only: up to the first one, the beginning is exact.
    qsizetype exact = 0;
    while (exact < text.size() && !(text[exact].unicode() < 128 && text[exact].isLetter())) ++exact;
    if (exact == 0) return like;
    const QString low = text.left(exact);
    QString high = low;
    const char16_t last = high.back().unicode();
    // The values beginning with `low` are those from `low` up to, not including, `low` with its last
    // character one higher; surrogates do not step that way.
    if (QChar::isSurrogate(last) || last >= 0xFFFF || QChar::isSurrogate(static_cast<char16_t>(last + 1)))
        return like;
    high.back() = QChar(static_cast<char16_t>(last + 1));
    return {QStringLiteral("(") + column + QStringLiteral(" >= ? AND ") + column +
                QStringLiteral(" < ? AND ") + like.sql + QStringLiteral(")"),
            {low, high, pattern}};
}

core::RecordsetPtr songs_with_title(const QString& title, int16_t length) {
    const Condition named = prefix_condition(QStringLiteral("song_name"), title);
    return core::open_recordset(
        QStringLiteral("SELECT * FROM song WHERE ") + named.sql + QStringLiteral(" AND song_text_count = ?"),
        m1().db_path, named.values + core::SqlValues{qlonglong{length}});
}

bool location_in_catalog(const QString& location) {
    auto set = core::open_recordset(QStringLiteral("SELECT song_num FROM song WHERE trim(song_location) = ?"),
                                    m1().db_path, {location.trimmed()});
    const bool found = !set->Eof();
    set->Close();
    return found;
}

QString saved_message(const QString& saved, const QString& expected, const QString& given) {
    if (given == expected) return saved;
    return QStringLiteral("曲目編號 ") + expected + QStringLiteral(" 已被別的包廂先登錄了, 這首歌登錄為 ") +
           given + u'\n' + saved;
}

}  // namespace manage
