// Conditions the manager's searches share, added to a statement being built.
#pragma once

#include <QString>
#include <QStringView>

#include "core/catalog/statement.h"

namespace core {

// A condition true for the values of `column` (a column name of the station's own) that begin with
// `text` taken literally (a "%" or "_" in it is no wildcard, a quote only a quote): column LIKE
// 'text%' ESCAPE '!', letters of either case alike as LIKE has them. The part of `text` before its
// first letter also bounds the column's range, so that an index on the column serves the search
// instead of a scan of the table.
Statement& begins_with(Statement& statement, QStringView column, const QString& text);

}  // namespace core
