// A query's answer as the catalog store hands it out: a complete snapshot of its rows with a cursor
// over them, read as Fields(name).Value() the way the station's screens have always read it.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <memory>

#include "core/catalog/errors.h"

namespace core {

// One column value of the current row, read as Fields(name).Value().
class Field {
  public:
    explicit Field(QVariant value) : value_(std::move(value)) {}
    const QVariant& Value() const { return value_; }

  private:
    QVariant value_;
};

// A snapshot of a query's rows with a cursor over them.
class Recordset {
  public:
    // `cells` holds the rows one after another, columns.size() values each.
    Recordset(QStringList columns, QVector<QVariant> cells);

    // EOF: no current row (an empty set, or MoveNext went past the last row). Named Eof because EOF is
    // a macro of the C library.
    bool Eof() const { return closed_ || position_ >= rows_; }
    bool BOF() const { return closed_ || rows_ == 0 || position_ < 0; }
    int RecordCount() const { return closed_ ? 0 : static_cast<int>(rows_); }
    void MoveFirst() { position_ = 0; }
    void MoveNext() {
        if (position_ < rows_) ++position_;
    }

    // The named column of the current row (names compare without regard to case). Throws CatalogError
    // for an unknown column or when there is no current row.
    Field Fields(const QString& name) const;
    // The same by position, for loops over many rows: column_index() finds the position once (-1 for
    // an unknown name), value() reads it in the current row (a null value when there is none).
    int column_index(const QString& name) const;
    const QVariant& value(int column) const;
    void Close();

    const QStringList& columns() const { return columns_; }

  private:
    QStringList columns_;      // column names in query order
    QVector<QVariant> cells_;  // every row of the result, one after another
    qsizetype rows_ = 0;       // number of rows
    qsizetype position_ = 0;   // current row; rows_ is past the end
    bool closed_ = false;
};

using RecordsetPtr = std::unique_ptr<Recordset>;

// The values of a statement's placeholders, in order: a QString is a text, an integer or a double a
// number, and a QVariant() a NULL.
using SqlValues = QVariantList;

}  // namespace core
