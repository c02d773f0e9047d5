// The settings file Setting.ini: the recordings folder and the position of the small in-play panels.
//
// The file is read once while the main screen loads (or written with its defaults when missing) and is
// never written back. It is Big5 text, found by its bare name in the current folder (the station folder).
// Besides the three station keys it may map Windows drives to local folders (Drive_D = /media/ktv);
// Windows installations ignore that key, so one file serves both. A room of a venue names the venue's
// shared catalog with the key Catalog, a libpq connection string
// (Catalog = postgresql://karaoke@catalog-host/karaoke); without it the station uses its own karaoke.mdb.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

namespace core {

inline const QString kSettingsFile = QStringLiteral("Setting.ini");

// The six lines of the default settings file.
QStringList default_settings_lines();

// Applies one line of the settings file to m1() (and to the drive map).
void apply_setting_line(const QString& line);

// The number at the start of `text` the way a leading-number parser reads it (optional blanks and sign,
// digits, one decimal point), rounded to the nearest whole number with halves to the even neighbour and
// kept within the 32-bit range; 0 when there is no number.
int32_t leading_number(const QString& text);

// The catalog named by the Catalog key, empty when the station uses its own karaoke.mdb. init_globals()
// puts it into db_path; a Catalog line sets it (and db_path) while the settings are read.
QString catalog_setting();
void set_catalog_setting(const QString& location);

// The Catalog key of the settings file in the current folder, read before anything else is (the
// station prepares its catalog before the main screen reads its settings); empty without one.
QString catalog_in_settings_file();

// Creates m1().fso, sets the defaults, then reads Setting.ini, or writes it with its defaults (creating
// the default recordings folder) when there is none.
void load_settings();

}  // namespace core
