// Copying a whole catalog between a room's SQLite file and a venue's PostgreSQL database, either way:
// how a venue moves its rooms onto one shared catalog, and takes a copy back for a room on its own.
// The source may also be the old station's Access (Jet) catalog (core/jet_import.h).
//
// On the user-interface thread, or in the command-line run that opens no window.
#pragma once

#include <QString>

namespace core {

struct CopyCounts {
    int songs = 0;
    int singers = 0;
    int plays = 0;  // rows of the play history
};

// Copies every song, singer and play of the history of the catalog at `from` into the one at `to` (each an
// SQLite path or a libpq connection string; `from` may also be a Jet file, copied as import_jet_catalog()
// does, with its report beside the target), song numbers and singer codes kept. The target's tables are made
// when it has none; the copy is one transaction, so a failure leaves the target as it was. A target that
// holds songs already is refused unless `replace`, which empties it first. Throws CatalogError (also for
// a refusal, saying why).
CopyCounts copy_catalog(const QString& from, const QString& to, bool replace);

// zintar-karaoke --copy-catalog FROM TO [--replace]: copies and prints the counts on standard output;
// answers the exit code (0 done, 1 refused or failed, with the reason on standard error; 2 bad usage).
int copy_catalog_main(int argc, char** argv);

}  // namespace core
