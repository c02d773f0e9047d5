/*
 * Builds the statements on the table singer, runs them through the store and turns the rows into
 * typed values. Values are passed through the Statement's value calls rather than joined into the
 * SQL text. Lookups of one singer share a helper that reads the first row, and the list of a sex
 * shares its condition with the count. Nothing is cached here, so each call asks the catalog
 * again.
 */
#include "core/catalog/singers.h"

#include "core/catalog/conditions.h"
#include "core/database.h"

namespace core {

namespace {

std::optional<CatalogSinger> first_singer(const Statement& statement, const QString& location) {
    RecordsetPtr set = open_recordset(statement, location);
    if (set->Eof()) return std::nullopt;
    const QVariant& name = set->Fields(QStringLiteral("singer_name")).Value();
    return CatalogSinger{set->Fields(QStringLiteral("singer_code")).Value().toInt(),
                         name.isNull() ? QString() : name.toString(),
                         static_cast<int16_t>(set->Fields(QStringLiteral("singer_sex")).Value().toInt())};
}

// `what` goes into the statement as SQL, so it must be fixed text from this file and never user
// input. Sharing the condition keeps the count in step with the pages of singers_of_sex().
Statement singers_of_sex_where(const QString& what, int16_t sex) {
    return Statement(what).add(u" FROM singer WHERE singer_sex = ").value(qlonglong{sex});
}

}  // namespace

std::optional<CatalogSinger> singer_by_code(const QString& location, int32_t code) {
    return first_singer(Statement(u"SELECT * FROM singer WHERE singer_code = ").value(qlonglong{code}),
                        location);
}

std::optional<CatalogSinger> singer_by_name(const QString& location, const QString& name) {
    return first_singer(Statement(u"SELECT * FROM singer WHERE singer_name = ").value(name), location);
}

// Leaving out `except` lets a singer keep its own name: for singer 12 under its present name this
// answers false. Another room may take the name after the answer, so the change itself can still
// throw CatalogConflict.
bool singer_name_taken(const QString& location, const QString& name, int32_t except) {
    Statement statement(u"SELECT * FROM singer WHERE singer_name = ");
    statement.value(name).add(u" AND singer_code <> ").value(qlonglong{except});
    return first_singer(statement, location).has_value();
}

QVector<SingerRow> singers_of_sex(const QString& location, int16_t sex, qsizetype first, qsizetype limit) {
    Statement statement = singers_of_sex_where(QStringLiteral("SELECT singer_code, singer_name"), sex);
    // Paging depends on this order: without it, rows could repeat or go missing between pages.
    // With `first` 40 and `limit` 20 the call returns rows 40 to 59, or fewer at the end of the
    // list.
    statement.add(u" ORDER BY ").name_order(u"singer_name");
    statement.add(u" LIMIT ").value(qlonglong{limit}).add(u" OFFSET ").value(qlonglong{first});
    RecordsetPtr set = open_recordset(statement, location);
    QVector<SingerRow> rows;
    rows.reserve(set->RecordCount());
    // Positions 0 and 1 follow the SELECT list above; keep the two in step.
    for (; !set->Eof(); set->MoveNext()) rows.push_back({set->value(0).toString(), set->value(1).toString()});
    return rows;
}

qsizetype count_singers_of_sex(const QString& location, int16_t sex) {
    RecordsetPtr set = open_recordset(singers_of_sex_where(QStringLiteral("SELECT COUNT(*)"), sex), location);
    return set->Eof() ? 0 : set->value(0).toLongLong();
}

QVector<CatalogSinger> singers_like(const QString& location, const QString& pattern) {
    // Counts the characters before the first wildcard. For "周%倫" that is 1, so begins_with() gets
    // "周" and the LIKE below gets "周%倫%". A pattern that starts with a wildcard gives 0 and so no
    // range.
    qsizetype plain = 0;
    while (plain < pattern.size() && pattern[plain] != u'%' && pattern[plain] != u'_') ++plain;
    Statement statement(u"SELECT * FROM singer WHERE ");
    // This condition only narrows the search, as the full LIKE already implies it. It is added to
    // `statement` in place, and the returned reference continues the same statement.
    begins_with(statement, u"singer_name", pattern.left(plain)).add(u" AND ");
    RecordsetPtr set = open_recordset(statement.like(u"singer_name", pattern + u'%'), location);
    // Positions are looked up once, which spares a search by name for each row and does not depend
    // on the column order of SELECT *.
    const int code = set->column_index(QStringLiteral("singer_code"));
    const int name = set->column_index(QStringLiteral("singer_name"));
    const int sex = set->column_index(QStringLiteral("singer_sex"));
    QVector<CatalogSinger> singers;
    for (; !set->Eof(); set->MoveNext()) {
        singers.push_back({set->value(code).toInt(), set->value(name).toString(),
                           static_cast<int16_t>(set->value(sex).toInt())});
    }
    return singers;
}

void insert_singer(const QString& location, const QString& name, int16_t sex) {
    // singer_code is left out so that the catalog assigns it.
    Statement statement(u"INSERT INTO singer (singer_name, singer_sex) VALUES (");
    execute_sql(statement.value_list({name, qlonglong{sex}}).add(u")"), location);
}

// Replaces both name and sex, so `singer` must carry the values to keep as well. A code that
// matches no row changes nothing and is not reported.
void update_singer(const QString& location, const CatalogSinger& singer) {
    Statement statement(u"UPDATE singer SET singer_name = ");
    statement.value(singer.name).add(u", singer_sex = ").value(qlonglong{singer.sex});
    execute_sql(statement.add(u" WHERE singer_code = ").value(qlonglong{singer.code}), location);
}

void delete_singer(const QString& location, int32_t code) {
    execute_sql(Statement(u"DELETE FROM singer WHERE singer_code = ").value(qlonglong{code}), location);
}

}  // namespace core
