// Jet database files (the Access .mdb format of the old stations' catalogs) made by the tests themselves:
// Jet 4 (4 KB pages, UCS-2 text, compressed where it is shorter) and Jet 3 (2 KB pages, text in the
// file's code page, Big5 here). Only what a catalog needs is written: tables of fixed and variable
// columns (Byte, Integer, Long, Date/Time, Text, Memo), the system table that lists them, each table's
// page usage map, deleted rows, and memo values kept in the row, on one long-value page or across a
// chain of them. No indexes. The files are checked with mdbtools' own commands.
#pragma once

#include <QSet>
#include <QString>
#include <QVariant>
#include <QVector>
#include <cstdint>

namespace testsupport::jet {

enum class Version { Jet3, Jet4 };

enum class Type : uint8_t {
    Byte = 0x02,
    Integer = 0x03,   // 16 bits
    Long = 0x04,      // 32 bits
    DateTime = 0x08,  // a QDate or QDateTime value
    Text = 0x0A,
    Memo = 0x0C,
};

struct Column {
    QString name;
    Type type = Type::Text;
    int size = 50;            // Text: the most characters it holds
    bool autonumber = false;  // Long: numbered by the database
    bool compressed = true;   // Jet 4 text: kept compressed where that is shorter
};

struct Table {
    QString name;
    QVector<Column> columns;
    QVector<QVector<QVariant>> rows;  // one value per column; a null QVariant is NULL
    QSet<int> deleted;                // rows written and then marked deleted
};

// Writes a new file at `path` holding `tables` (replacing any file there). Text of a Jet 3 file is
// written in Big5 (code page 950). Throws std::runtime_error when a row cannot be written (a value that
// does not fit its column or a page).
void write_file(const QString& path, Version version, const QVector<Table>& tables);

// The station's two catalog tables as the old station kept them: `song` (song_num Text 10, song_kind
// Integer, song_name Text 255 or Memo, song_text_count Integer, song_singer_code Long, song_build_date
// Text 10, song_location Text 255) and `singer` (singer_code AutoNumber Long, singer_name Text 50,
// singer_sex Integer). Rows are added by the caller.
Table song_table(bool memo_titles = false);
Table singer_table();

}  // namespace testsupport::jet
