// Reading the old station's Access catalog (a Jet 3 or Jet 4 .mdb file) through mdbtools' libmdb.
//
// The file is opened read-only and nothing here writes to it. Jet 4 text is UCS-2 (possibly in Jet's
// compressed form) and comes out exactly, characters beyond U+FFFF too; Jet 3 text is read in the
// Big5 code page (Windows 950), as the Traditional Chinese stations wrote it.
//
// Errors: a file libmdb cannot open, a table that is missing or a page it cannot read throws
// CatalogError. On whichever thread calls it; one JetCatalog is used by one thread at a time.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <functional>
#include <memory>

namespace core {

class JetCatalog {
  public:
    // Opens `path` read-only; throws CatalogError when it is not a Jet file libmdb can read.
    explicit JetCatalog(const QString& path);
    ~JetCatalog();
    JetCatalog(const JetCatalog&) = delete;
    JetCatalog& operator=(const JetCatalog&) = delete;

    int jet_version() const;  // 3 or 4
    bool has_table(const QString& table) const;
    // The number of rows the table's definition records (for progress; the rows read may differ).
    int recorded_rows(const QString& table) const;
    // The table's column names, in the file's order.
    QStringList columns(const QString& table) const;

    // Calls `row` for every row of `table` (deleted rows left out), with one value per name of `wanted`:
    // a null QVariant for NULL and for a column the table lacks, a qlonglong for whole numbers, a double
    // for other numbers, a QString for text and memos, and "YYYY/MM/DD" text for a date.
    void read(const QString& table, const QStringList& wanted,
              const std::function<void(const QVector<QVariant>&)>& row) const;

  private:
    struct Handle;
    std::unique_ptr<Handle> handle_;
};

}  // namespace core
