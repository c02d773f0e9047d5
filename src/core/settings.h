// The settings file Setting.ini: the recordings folder, the position of the small in-play panels, and
// whether the guests may change the key of a song (KeyChange = 1; off when missing).
//
// The station reads the file once while the main screen loads (or writes it with its defaults when
// missing) into a Settings object, which the main screen keeps and hands to the screens that use it; it
// never writes the file back; only --set-manager-pin rewrites it (below). It is Big5 text, found by
// its bare name in the current folder (the station folder). Besides the three station keys it may map Windows
// drives to local folders (Drive_D = /media/ktv); Windows installations ignore that key, so one file serves
// both. ManagerPin holds a salted hash of the manager's PIN (never the PIN itself); it is read when manager
// mode is asked for, and written by `zintar-karaoke --set-manager-pin`, which keeps every other line of the
// file as it was. `WebPort` and `WebAddress` turn on the phone page (Settings::web), which Windows
// installations ignore too. A room of a venue names the venue's shared catalog with the key Catalog, a
// libpq connection string (Catalog = postgresql://karaoke@catalog-host/karaoke); without it the station
// uses its own karaoke.mdb.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace core {

inline const QString kSettingsFile = QStringLiteral("Setting.ini");

// Where the phone page listens: `WebPort` (0, or no such line: no page) and `WebAddress` (empty: every
// address of the machine).
struct WebSettings {
    int32_t port = 0;
    QString address;
};

// What Setting.ini says to the screens, each value its default while no line names it.
struct Settings {
    QString record_path = QStringLiteral("C:\\Record");  // RecordPath: the recordings folder
    int32_t small_screen_top = 200;                      // SmallScreenTop: the in-play panels' top, twips
    int32_t small_screen_left = 700;                     // SmallScreenLeft: their left edge, twips
    bool key_change = false;  // KeyChange = 1: the mixer panel's key row raises and lowers the song's key
    WebSettings web;          // WebPort, WebAddress: the phone page
};

// The six lines of the default settings file.
QStringList default_settings_lines();

// Applies one line of the settings file to `settings`; a Catalog line sets the catalog and m1().db_path,
// a Drive_X line the drive map.
void apply_setting_line(Settings& settings, const QString& line);
// A line read for its Catalog or Drive_X value alone, where no screen takes the settings.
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

// Creates m1().fso, then reads Setting.ini, or writes it with its defaults (creating the default
// recordings folder) when there is none; answers what it says.
Settings load_settings();

inline const QString kManagerPinKey = QStringLiteral("ManagerPin");

// The value of the ManagerPin line of Setting.ini (the last one, trimmed); empty when the file or the key
// is missing; none when the file is there but cannot be read (manager mode then stays locked: a PIN
// that cannot be read is no reason to open it).
std::optional<QString> manager_pin_record();

// Puts `record` into Setting.ini as the ManagerPin line: it replaces every earlier ManagerPin line and
// keeps all other lines in their order; a missing file is written with its defaults first (and the
// default recordings folder made, as at a first start). Answers false
// when the file cannot be read or written (the old file then stays whole).
bool store_manager_pin_record(const QString& record);

}  // namespace core
