// The date a song was registered (song_build_date): one stored form, "YYYY/MM/DD", and one reading of
// every form a catalog may already hold ("2026/12/25", "2026-12-25", unpadded "2026/2/1" or "2026-2-1",
// with or without a time after the date), so that dates compare as dates wherever they are compared.
//
// C++ side: song_date_text() is what registration, maintenance and batch store; read_song_date() reads
// a stored or typed date. SQL side: song_date_sql() is an expression, the same on SQLite and
// PostgreSQL, that turns a stored date column into "YYYY/MM/DD" text; compare it with a value from
// song_date_text() as texts are compared, by their character codes (core/catalog/statement.h):
//
//     Statement(u"SELECT ... WHERE ")
//         .compare_codes(song_date_sql("song_build_date"), u">=", song_date_text(since));
//
// Every function here is pure.
#pragma once

#include <QDate>
#include <QString>

namespace core {

// The date in `text`: a year of four digits, a month and a day of one or two digits each, separated by
// "/" or "-" (blanks around it ignored, anything after a blank following the day ignored). An invalid
// QDate for anything else or a day that is not in the calendar.
QDate read_song_date(const QString& text);

// The stored form of a date: "YYYY/MM/DD".
QString song_date_text(const QDate& date);

// The stored form of a typed or stored date text; a text that is not a date as read_song_date() reads
// it is answered as given (trimmed), so nothing a catalog holds is lost.
QString song_date_text(const QString& text);

// An SQL expression giving the "YYYY/MM/DD" form of the date held by `column` (a column name of the
// station's own, never a value) for every form read_song_date() reads; other texts give other texts,
// which order after every such form only by chance. Works alike on both catalog engines.
QString song_date_sql(const QString& column);

}  // namespace core
