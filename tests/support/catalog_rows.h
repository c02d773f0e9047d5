// Reading the test's catalog back: the rows of a query as text, one "a|b|c" line per row, in the
// query's order.
#pragma once

#include <QString>
#include <QStringList>

#include "core/database.h"
#include "core/module1.h"

namespace testsupport {

inline QStringList catalog_rows(const QString& sql, const core::SqlValues& values = {}) {
    auto set = core::open_recordset(sql, core::m1().db_path, values);
    QStringList rows;
    for (; !set->Eof(); set->MoveNext()) {
        QStringList cells;
        for (const QString& column : set->columns()) cells << set->Fields(column).Value().toString();
        rows << cells.join(u'|');
    }
    return rows;
}

// The same from the catalog at `location`, a NULL read as "NULL" so that it differs from an empty text.
inline QStringList catalog_rows_at(const QString& location, const QString& sql) {
    auto set = core::open_recordset(sql, location);
    QStringList rows;
    for (; !set->Eof(); set->MoveNext()) {
        QStringList cells;
        for (const QString& column : set->columns()) {
            const QVariant& value = set->Fields(column).Value();
            cells << (value.isNull() ? QStringLiteral("NULL") : value.toString());
        }
        rows << cells.join(u'|');
    }
    return rows;
}

}  // namespace testsupport
