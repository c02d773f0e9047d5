// The order readers of Traditional Chinese expect of names and titles: by stroke count, as Traditional
// Chinese Windows sorts them (ICU's zh-Hant-TW stroke collation).
//
// The SQLite catalog keeps, beside each title and singer name, its sort key: comparing two keys byte by
// byte gives the stroke order of their texts, and texts the collation holds equal are ordered by their
// UTF-8 bytes, as PostgreSQL orders them under the same ICU collation. An index over the keys hands a
// list out already in order, with no comparison made while a guest waits.
//
// Any thread: the collator is made once and only read afterwards.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

namespace core {

// The ICU locale of the order, and the same as a BCP 47 tag for PostgreSQL's ICU collations.
inline constexpr const char* kStrokeLocale = "zh_Hant_TW@collation=stroke";
inline constexpr const char* kStrokeLocaleTag = "zh-Hant-TW-u-co-stroke";

// The sort key of `text`: ICU's key (which ends in a zero byte) followed by the UTF-8 of the text.
QByteArray stroke_sort_key(const QString& text);
QByteArray stroke_sort_key_utf8(const char* utf8, int bytes);

// Below zero, zero or above zero as `a` sorts before, with or after `b` (the order of their keys).
int stroke_compare(const QString& a, const QString& b);

// Changes whenever the collation's rules change (a new ICU), so that stored keys can be made anew.
int32_t stroke_collation_version();

}  // namespace core
