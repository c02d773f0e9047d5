// Loading a whole catalog at once, as the copy between engines and the old catalog's import do: the
// target emptied, rows inserted many to a statement, the singers' numbering kept past the highest code
// the source gave. Each call runs on the store (inside the caller's Transaction) and throws
// CatalogError as the store does.
#pragma once

#include <QString>
#include <QStringList>

#include "core/catalog/statement.h"

namespace core {

// Deletes every song and every singer of the catalog at `location`.
void empty_catalog(const QString& location);

// Numbers the next singer registered after `code`: a singer given the code and taken away again moves
// either engine's numbering past it.
void reserve_singer_code(const QString& location, qlonglong code);

// Asks a server to read the tables' statistics afresh after a load (ANALYZE), so that it plans the
// lists from what they now hold.
void analyze_catalog(const QString& location);

// Rows of one table, inserted kRowsPerStatement to a statement (few statements for a large catalog,
// within every engine's limits on values).
class RowInserter {
  public:
    static constexpr int kRowsPerStatement = 200;

    // Rows of `table` with `columns`, in that order, into the catalog at `location`.
    RowInserter(QString location, const QString& table, const QStringList& columns);

    // Adds a row (one value per column); inserts the rows added so far once there are enough of them.
    void add(const SqlValues& row);
    // Inserts the rows not inserted yet.
    void flush();

  private:
    QString location_;
    QString head_;  // INSERT INTO table (columns) VALUES
    Statement pending_;
    int rows_ = 0;  // rows in pending_
};

}  // namespace core
