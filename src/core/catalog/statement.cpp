/*
 * Grows three texts side by side, each piece going to all of them in its own form, while the
 * values are kept once, in the order of their placeholders. Pieces must therefore be added in the
 * order they are read.
 */
#include "core/catalog/statement.h"

namespace core {

Statement Statement::as_written(const QString& sql, const SqlValues& values) {
    Statement statement(sql);
    statement.values_ = values;
    return statement;
}

Statement& Statement::add(QStringView both) {
    sqlite_ += both;
    sqlite_collated_ += both;
    postgres_ += both;
    return *this;
}

Statement& Statement::add(QStringView sqlite, QStringView postgres) {
    sqlite_ += sqlite;
    sqlite_collated_ += sqlite;
    postgres_ += postgres;
    return *this;
}

// The value is stored first, so the size is already its own number: the third value becomes "$3",
// and "?" on SQLite.
Statement& Statement::value(const QVariant& value) {
    values_ << value;
    return add(u"?", QStringLiteral("$%1").arg(values_.size()));
}

// An empty list adds no text at all, and PostgreSQL does not accept an empty IN ().
Statement& Statement::value_list(const SqlValues& values) {
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (i > 0) add(u",");
        value(values[i]);
    }
    return *this;
}

// PostgreSQL takes a backslash as the escape unless ESCAPE '' turns that off, and the "C"
// collation keeps ILIKE's folding to ASCII letters.
Statement& Statement::like(QStringView column, const QString& pattern) {
    add(column).add(u" LIKE ", u" ILIKE ").value(pattern);
    return add(u"", u" COLLATE \"C\" ESCAPE ''");
}

Statement& Statement::like(QStringView column, const QString& pattern, QChar escape) {
    // A quote as the escape character has to be doubled inside its SQL literal.
    QString named = QStringLiteral(" ESCAPE '") + escape + u'\'';
    if (escape == u'\'') named = QStringLiteral(" ESCAPE ''''");
    add(column).add(u" LIKE ", u" ILIKE ").value(pattern);
    return add(named, QStringLiteral(" COLLATE \"C\"") + named);
}

Statement& Statement::compare_codes(QStringView column, QStringView op, const QString& text) {
    add(column).add(u" ").add(op).add(u" ").value(text);
    return add(u"", u" COLLATE \"C\"");
}

// PostgreSQL's own default is the reverse: NULLs last ascending, first descending.
Statement& Statement::order(QStringView column, bool descending) {
    add(column);
    return descending ? add(u" DESC", u" DESC NULLS LAST") : add(u"", u" NULLS FIRST");
}

// Takes a bare column name, as the key column's is made by a suffix: song.song_name gives
// song.song_name_key, or song.song_name COLLATE stroke.
Statement& Statement::name_order(QStringView column) {
    orders_by_name_ = true;
    sqlite_ += column;
    sqlite_ += u"_key";
    sqlite_collated_ += column;
    sqlite_collated_ += u" COLLATE stroke";
    postgres_ += column;
    postgres_ += u" NULLS FIRST";
    return *this;
}

}  // namespace core
