#include "core/catalog/conditions.h"

#include "core/module1.h"

namespace core {

Statement& begins_with(Statement& statement, QStringView column, const QString& text) {
    const QString pattern = like_literal(text, u'!') + u'%';
    // LIKE folds the case of ASCII letters only: up to the first one, the beginning is exact.
    qsizetype exact = 0;
    while (exact < text.size() && !(text[exact].unicode() < 128 && text[exact].isLetter())) ++exact;
    const QString low = text.left(exact);
    QString high = low;
    const char16_t last = exact > 0 ? high.back().unicode() : 0;
    // The values beginning with `low` are those from `low` up to, not including, `low` with its last
    // character one higher; surrogates do not step that way.
    if (exact == 0 || QChar::isSurrogate(last) || last >= 0xFFFF ||
        QChar::isSurrogate(static_cast<char16_t>(last + 1)))
        return statement.like(column, pattern, u'!');
    high.back() = QChar(static_cast<char16_t>(last + 1));
    statement.add(u"(").compare_codes(column, u">=", low).add(u" AND ").compare_codes(column, u"<", high);
    return statement.add(u" AND ").like(column, pattern, u'!').add(u")");
}

}  // namespace core
