// The statement text the catalog store hands its engine: the station's SQL with its "?" placeholders
// numbered for the engine and its literal values taken out to be bound with the caller's values, its
// name orders made the readers' order, and, on PostgreSQL, the few forms whose meaning differs between
// the engines brought to SQLite's meaning. Only the catalog store uses it.
#pragma once

#include <QString>
#include <QVariant>
#include <QVector>

namespace core::sql {

enum class Dialect { Sqlite, Postgres };

// How ORDER BY song_name / singer_name is given the stroke order.
enum class NameOrder {
    Keys,       // SQLite with stored sort keys: ordered by the indexed *_key column
    Collation,  // SQLite without usable keys (a read-only catalog of an older station): COLLATE stroke
    Column,     // PostgreSQL: the columns carry the stroke collation themselves
};

struct Options {
    Dialect dialect = Dialect::Sqlite;
    NameOrder names = NameOrder::Keys;
    bool bind = true;  // take literal values out into `values`
};

struct Statement {
    QString text;
    QVector<QVariant> values;     // QString, qlonglong, double or NULL, in placeholder order
    bool orders_by_name = false;  // the ORDER BY names a title or singer name
};

// The statement for `sql`, whose "?" placeholders (outside quotes) stand for `values` in order; throws
// core::CatalogError when their numbers differ. The caller's values are bound wherever their
// placeholders stand. Placeholders are "?" on SQLite and "$1", "$2", ... on PostgreSQL. Literal values from
// GROUP BY, HAVING, ORDER BY or LIMIT on stay in place (a number there may name a column), and so does
// anything that is not a plain number or a quoted text. On PostgreSQL, LIKE becomes ILIKE folding ASCII
// letters only and without an escape character unless it names one (SQLite's LIKE), a text ordered
// against with "<", "<=", ">" or ">=" compares by character codes (as SQLite compares texts), [name] and
// `name` become "name", and ORDER BY puts empty values first as SQLite does.
Statement rewrite(const QString& sql, const Options& options, const QVariantList& values = {});

// The columns of the SQLite catalog that hold sort keys: the store keeps them out of every result.
bool is_sort_key_column(const QString& name);

}  // namespace core::sql
