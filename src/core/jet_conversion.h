// The first start on an old station's folder, whose karaoke.mdb is still the Access (Jet) catalog: the
// catalog is converted into the station's own, and the Jet file is kept beside it.
//
// On the user-interface thread, before the splash; a QApplication must exist for the progress window.
#pragma once

#include <QString>

namespace core {

// The name the Jet catalog is kept under once `db_path` has been converted (karaoke.jet.mdb beside it).
QString kept_jet_path(const QString& db_path);

// Converts the Jet catalog at `db_path` (see core/jet_import.h for what becomes of each row). The
// catalog is built under another name and takes the name karaoke.mdb only when complete; the Jet file
// is kept, bytes and time unchanged, under kept_jet_path() (a second name for the same file). A catalog
// of more than a few thousand rows shows a progress window. When done, one message box says how many
// songs and singers came over, where the original is, and how many rows the report lists. Answers true
// when converted; false with `message` saying why otherwise, the Jet file then still karaoke.mdb and
// no catalog made (the next start tries again).
bool convert_jet_catalog(const QString& db_path, QString& message);

}  // namespace core
