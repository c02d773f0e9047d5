/*
 * Bulk loading of the catalog's tables song and singer through execute_sql(). Rows are gathered
 * into one growing INSERT that is sent when it is full; the caller must finish with flush(), as
 * nothing else sends a last, partly filled statement.
 */
#include "core/catalog/catalog_load.h"

#include "core/database.h"

namespace core {

void empty_catalog(const QString& location) {
    execute_sql(Statement(u"DELETE FROM song"), location);
    execute_sql(Statement(u"DELETE FROM singer"), location);
}

void reserve_singer_code(const QString& location, qlonglong code) {
    Statement insert(u"INSERT INTO singer (singer_code, singer_name, singer_sex) VALUES (");
    insert.value_list({code, QStringLiteral("copy-catalog %1").arg(code), 2LL}).add(u")");
    execute_sql(insert, location);
    execute_sql(Statement(u"DELETE FROM singer WHERE singer_code = ").value(code), location);
}

void analyze_catalog(const QString& location) {
    execute_sql(Statement(u"ANALYZE song"), location);
    execute_sql(Statement(u"ANALYZE singer"), location);
}

RowInserter::RowInserter(QString location, const QString& table, const QStringList& columns)
    : location_(std::move(location)),
      head_(QStringLiteral("INSERT INTO %1 (%2) VALUES ").arg(table, columns.join(QStringLiteral(", ")))),
      pending_(head_) {}

void RowInserter::add(const SqlValues& row) {
    // The first row follows VALUES directly and later ones need a comma. With 450 rows, two
    // statements of 200 go out from here and 50 rows wait for flush().
    pending_.add(rows_ > 0 ? u", (" : u"(").value_list(row).add(u")");
    if (++rows_ == kRowsPerStatement) flush();
}

void RowInserter::flush() {
    if (rows_ == 0) return;
    execute_sql(pending_, location_);
    // Reset only after execute_sql() has returned, so a throw leaves the rows pending.
    pending_ = Statement(head_);
    rows_ = 0;
}

}  // namespace core
