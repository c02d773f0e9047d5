// The settings file Setting.ini: the recordings folder and the position of the small in-play panels.
//
// The file is read once while the main screen loads (or written with its defaults when missing) and is
// never written back. It is Big5 text, found by its bare name in the current folder (the station folder).
// Besides the three station keys it may map Windows drives to local folders (Drive_D = /media/ktv);
// Windows installations ignore that key, so one file serves both. `WebPort` and `WebAddress` turn on the
// phone page (web_settings()), which Windows installations ignore too.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

namespace core {

inline const QString kSettingsFile = QStringLiteral("Setting.ini");

// Where the phone page listens: `WebPort` (0, or no such line: no page) and `WebAddress` (empty: every
// address of the machine).
struct WebSettings {
    int32_t port = 0;
    QString address;
};
WebSettings& web_settings();

// The six lines of the default settings file.
QStringList default_settings_lines();

// Applies one line of the settings file to m1() (and to the drive map).
void apply_setting_line(const QString& line);

// The number at the start of `text` the way a leading-number parser reads it (optional blanks and sign,
// digits, one decimal point), rounded to the nearest whole number with halves to the even neighbour and
// kept within the 32-bit range; 0 when there is no number.
int32_t leading_number(const QString& text);

// Creates m1().fso, sets the defaults, then reads Setting.ini, or writes it with its defaults (creating
// the default recordings folder) when there is none.
void load_settings();

}  // namespace core
