/*
 * Holds a result as one flat row-by-row list, with the cursor counting rows. Reading by name is
 * strict and throws, while reading by position answers a null value for anything out of range.
 */
#include "core/catalog/recordset.h"

namespace core {

Recordset::Recordset(QStringList columns, QVector<QVariant> cells)
    : columns_(std::move(columns)),
      cells_(std::move(cells)),
      rows_(columns_.isEmpty() ? 0 : cells_.size() / columns_.size()) {}

int Recordset::column_index(const QString& name) const {
    for (qsizetype i = 0; i < columns_.size(); ++i) {
        if (columns_[i].compare(name, Qt::CaseInsensitive) == 0) return static_cast<int>(i);
    }
    return -1;
}

const QVariant& Recordset::value(int column) const {
    // Static because a reference is returned, which must outlive the call.
    static const QVariant kNone;
    if (Eof() || column < 0 || column >= columns_.size()) return kNone;
    // With 3 columns, column 1 of row 2 is cell 2 * 3 + 1 = 7.
    return cells_[position_ * columns_.size() + column];
}

Field Recordset::Fields(const QString& name) const {
    if (Eof()) throw CatalogError("Either BOF or EOF is True, or the current record has been deleted.");
    const int column = column_index(name);
    if (column < 0) throw CatalogError(("Item cannot be found in the collection: " + name).toStdString());
    return Field(value(column));
}

// The column names stay, so column_index() still answers after closing.
void Recordset::Close() {
    closed_ = true;
    cells_.clear();
    rows_ = 0;
}

}  // namespace core
