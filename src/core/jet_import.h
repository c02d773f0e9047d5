// Moving a venue's old Access (Jet) catalog onto the station: every song and singer of the Jet file is
// copied into a station catalog (an SQLite file or a venue's PostgreSQL database) with its song number,
// singer code, kind, title length, date and media location as it stands.
//
// Rows the station's own rules refuse are kept wherever the station can keep them, as they would have
// been kept had the manager typed them: a second song of one number gets the next free number of its
// kind and length, a second singer of one name is merged into the first (its songs name the first),
// a singer code above 32767 gets a free code (its songs follow), a kind outside 0-7 is read from the
// song number (else 6, 其它), a missing title length is counted from the title, a sex outside 0-2 is 2.
// Songs whose singer row is missing, empty or malformed dates, empty titles and locations, and lengths
// that disagree with their titles are kept as they stand. Every such row is written, with its values,
// its reason and what was done, into a report file (UTF-8) beside the catalog.
//
// The Jet file is only read (core/jet_catalog.h). On the user-interface thread or a command-line run.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace core {

struct JetImport {
    int songs = 0;        // songs written into the target
    int singers = 0;      // singers written into the target
    QStringList report;   // one line per row not kept exactly as it stood
    QString report_path;  // the report file, written when `report` is not empty
};

// Called now and then while rows are read: rows done so far, rows in all (as the file records them).
using JetProgress = std::function<void(int done, int total)>;

// True when `path` is an Access (Jet 3 or Jet 4) file.
bool is_jet_file(const QString& path);

// Copies the Jet catalog at `from` into `to` in one transaction, as copy_catalog() does between the
// station's engines: the target's tables are made when it has none, a target holding songs is refused
// unless `replace`, and a failure leaves the target as it was (a file made for the copy is removed).
// Writes the report to `report_path` when there is anything to report. Throws CatalogError.
JetImport import_jet_catalog(const QString& from, const QString& to, bool replace, const QString& report_path,
                             const JetProgress& progress = {});

// The report file's name for a catalog at `location`: beside the file, or, for a server, beside `from`.
QString jet_report_path(const QString& from, const QString& location);

}  // namespace core
