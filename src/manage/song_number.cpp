/*
 * Puts registration's title and file questions to the catalog at m1().db_path, and words the
 * closing message, which gains a note only when the given number differs from the expected one.
 */
#include "manage/song_number.h"

#include "core/catalog/songs.h"
#include "core/module1.h"

using core::m1;

namespace manage {

core::RecordsetPtr songs_with_title(const QString& title, int16_t length) {
    return core::songs_titled_from(m1().db_path, title, length);
}

bool location_in_catalog(const QString& location) {
    return core::song_at(m1().db_path, location.trimmed());
}

QString saved_message(const QString& saved, const QString& expected, const QString& given) {
    if (given == expected) return saved;
    return QStringLiteral("曲目編號 ") + expected + QStringLiteral(" 已被別的包廂先登錄了, 這首歌登錄為 ") +
           given + u'\n' + saved;
}

}  // namespace manage
