// A statement of the station's as the catalog store runs it: its text for each engine, written out
// where the engines differ, and the values of its placeholders. Built piece by piece by the catalog's
// repositories; nothing is rewritten when it runs. Every value a person typed, a file held or a phone
// sent goes in as a value(), never into the text.
//
// The engines differ where SQLite's meaning is the station's, and PostgreSQL is given the same:
//   - placeholders: "?" on SQLite, "$1", "$2", ... on PostgreSQL (value() numbers them);
//   - LIKE ignores the case of ASCII letters only and takes no escape character unless it names one
//     (like());
//   - a text ordered against another compares by character codes (compare_codes(): a title or a name
//     has the stroke collation on PostgreSQL);
//   - empty values sort first (order());
//   - titles and names are ordered by stroke count (name_order(): the sort-key column on SQLite, or,
//     on a file whose keys cannot be used, the stroke collation; the column's own collation on
//     PostgreSQL).
#pragma once

#include <QString>
#include <QStringView>

#include "core/catalog/recordset.h"

namespace core {

class Statement {
  public:
    Statement() = default;
    explicit Statement(QStringView both) { add(both); }

    // A statement given in the engine's own SQL, as written, with `values` for its placeholders ("?"
    // on SQLite, "$1", "$2", ... on PostgreSQL): for tools and tests.
    static Statement as_written(const QString& sql, const SqlValues& values);

    // Text both engines read alike.
    Statement& add(QStringView both);
    // Text that differs between the engines.
    Statement& add(QStringView sqlite, QStringView postgres);
    // A placeholder and its value: a QString is a text, an integer or a double a number, a QVariant() a
    // NULL.
    Statement& value(const QVariant& value);
    // Placeholders for `values`, separated by commas.
    Statement& value_list(const SqlValues& values);

    // `column` LIKE `pattern` (a value): ASCII letters of either case alike, no escape character unless
    // `escape` is given.
    Statement& like(QStringView column, const QString& pattern);
    Statement& like(QStringView column, const QString& pattern, QChar escape);
    // `column` `op` `text` (op one of <, <=, >, >=), the texts compared by their character codes.
    Statement& compare_codes(QStringView column, QStringView op, const QString& text);
    // An ORDER BY term of a column that is not a title or name: empty values first when ascending, last
    // when descending, as SQLite orders them.
    Statement& order(QStringView column, bool descending = false);
    // An ORDER BY term of a title or name column (song_name, singer_name, possibly table-qualified):
    // ascending in stroke order, empty values first.
    Statement& name_order(QStringView column);

    // The text for SQLite, ordering names by their sort keys or, when `by_keys` is false, by the stroke
    // collation; the text for PostgreSQL.
    const QString& sqlite(bool by_keys = true) const { return by_keys ? sqlite_ : sqlite_collated_; }
    const QString& postgres() const { return postgres_; }
    const SqlValues& values() const { return values_; }
    // True when the statement orders by a title or name (SQLite's sort keys must be up to date).
    bool orders_by_name() const { return orders_by_name_; }

  private:
    QString sqlite_;           // names ordered by their sort keys
    QString sqlite_collated_;  // names ordered by the stroke collation
    QString postgres_;
    SqlValues values_;
    bool orders_by_name_ = false;
};

}  // namespace core
