#include "core/song_date.h"

#include <QRegularExpression>

namespace core {

QDate read_song_date(const QString& text) {
    static const QRegularExpression kDate(
        QStringLiteral(R"(^\s*(\d{4})([/-])(\d{1,2})\2(\d{1,2})(?:\s.*)?$)"),
        QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = kDate.match(text);
    if (!match.hasMatch()) return {};
    return QDate(match.captured(1).toInt(), match.captured(3).toInt(), match.captured(4).toInt());
}

QString song_date_text(const QDate& date) {
    return date.toString(QStringLiteral("yyyy/MM/dd"));
}

QString song_date_text(const QString& text) {
    const QDate date = read_song_date(text);
    return date.isValid() ? song_date_text(date) : text.trimmed();
}

QString song_date_sql(const QString& column) {
    // d: the date with "/" between its parts and a blank after it, so that a one-digit day ends in a
    // blank. The month has one digit when the seventh character is a "/"; the day starts after it.
    const QString d = QStringLiteral("(replace(trim(%1), '-', '/') || ' ')").arg(column);
    const auto two_digits = [&d](int at) {
        return QStringLiteral(
                   "CASE WHEN substr(%1, %3, 1) BETWEEN '0' AND '9' THEN substr(%1, %2, 2) "
                   "ELSE '0' || substr(%1, %2, 1) END")
            .arg(d, QString::number(at), QString::number(at + 1));
    };
    return QStringLiteral(
               "(substr(%1, 1, 4) || '/' || %2 || '/' || "
               "CASE WHEN substr(%1, 7, 1) = '/' THEN %3 ELSE %4 END)")
        .arg(d, two_digits(6), two_digits(8), two_digits(9));
}

}  // namespace core
