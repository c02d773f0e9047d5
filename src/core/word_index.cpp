#include "core/word_index.h"

#include <QSet>
#include <string>

#include "core/database.h"

namespace core {

namespace {

// `word` with its ASCII letters in lower case, as the index holds them (and the catalog's LIKE compares
// them; no other letter is folded).
QString folded_as_indexed(const QString& word) {
    QString folded = word;
    for (QChar& c : folded) {
        if (c >= u'A' && c <= u'Z') c = QChar(c.unicode() + (u'a' - u'A'));
    }
    return folded;
}

}  // namespace

GramRange gram_range(const QString& word) {
    const QString folded = folded_as_indexed(word);
    const QList<uint> chars = folded.toUcs4();
    if (chars.size() >= 2) return {QString::fromUcs4(reinterpret_cast<const char32_t*>(chars.data()), 2), {}};
    if (chars.isEmpty()) return {};
    char32_t next = chars[0] + 1;
    if (next >= 0xD800 && next < 0xE000) next = 0xE000;  // past the surrogates, which no text holds
    return {folded, QString::fromUcs4(&next, 1)};
}

namespace {

// Whether the server's catalog at `location` holds every relation of `names`. A catalog keeps its
// indexes once it has them: a location found to hold them goes into `found` and is not asked again.
bool server_holds(const QString& location, const QStringList& names, QSet<QString>& found) {
    if (found.contains(location)) return true;
    Statement statement(u"SELECT COUNT(*) AS n FROM (");
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (i > 0) statement.add(u" UNION ALL ");
        statement.add(u"SELECT to_regclass(").value(names[i]).add(u") AS t");
    }
    RecordsetPtr set = open_recordset(statement.add(u") AS relations WHERE t IS NOT NULL"), location);
    const bool held = set->Fields(QStringLiteral("n")).Value().toInt() == names.size();
    if (held) found.insert(location);
    return held;
}

}  // namespace

bool has_word_index(const QString& location) {
    const QStringList tables{QStringLiteral("song_gram"), QStringLiteral("singer_gram")};
    if (is_catalog_server(location)) {
        static QSet<QString> indexed;
        return server_holds(location, tables, indexed);
    }
    Statement statement(u"SELECT COUNT(*) AS n FROM sqlite_master WHERE name IN (");
    RecordsetPtr set = open_recordset(statement.value_list({tables[0], tables[1]}).add(u")"), location);
    return set->Fields(QStringLiteral("n")).Value().toInt() == 2;
}

bool has_title_grams(const QString& location) {
    static QSet<QString> indexed;
    return is_catalog_server(location) &&
           server_holds(location, {QStringLiteral("song_name_grams")}, indexed);
}

QStringList title_grams_of(const QString& word) {
    const QString folded = folded_as_indexed(word);
    const QList<uint> chars = folded.toUcs4();
    const auto text = [&chars](qsizetype at, qsizetype n) {
        return QString::fromUcs4(reinterpret_cast<const char32_t*>(chars.data()) + at, n);
    };
    if (chars.size() == 1) return {folded};
    QStringList grams;
    for (qsizetype at = 0; at + 1 < chars.size(); ++at) {
        const QString pair = text(at, 2);
        if (!grams.contains(pair)) grams << pair;
    }
    return grams;
}

}  // namespace core
