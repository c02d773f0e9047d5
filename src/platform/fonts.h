// The station's typefaces. Screens name the Windows faces "標楷體" (Kai) and "細明體" (Ming); these are
// drawn with the Arphic faces installed with the station.
//
// Font sizes are kept in points, as the screens compute them (19.2 points stays 19.2). The pixel size
// drawn follows the station's fixed geometry of 20 twips a point and 15 twips a pixel, so text is the
// same size on every display whatever DPI the display reports.
#pragma once

#include <QFont>
#include <QString>

class QWidget;

namespace platform {

inline const QString kKaiFace = QStringLiteral("標楷體");
inline const QString kMingFace = QStringLiteral("細明體");

// Lets the text painter keep the glyphs of large type as bitmaps, as it does for small type. By default
// glyphs above 64 pixels are filled as outlines at every draw: a page of the menus' 43-point titles on
// a 1920-pixel screen (108-pixel glyphs) then took 30 ms to paint instead of 1 ms. Each kept glyph
// costs its bitmap (about 12 KB at that size). Call before the application object is made; a value
// the environment already gives (QT_MAX_CACHED_GLYPH_SIZE) is left as it is.
void keep_large_glyphs();

// Loads `family` at `points` and makes its renderer ready, so the first text drawn in it on a screen
// does not pay for opening the face (about 10 ms for the Arphic faces).
void warm_font(const QString& family, double points);

// Installs the substitutions "標楷體" -> AR PL UKai TW and "細明體" -> AR PL UMing TW. Call once after the
// application object exists.
void install_font_substitutions();

// A font of `family` drawn at `points`.
QFont station_font(const QString& family, double points);

// Gives `widget` the font `family` at `points`, and remembers the size in points.
void set_widget_font(QWidget* widget, const QString& family, double points);
void set_widget_font_size(QWidget* widget, double points);            // keeps the family
void set_widget_font_family(QWidget* widget, const QString& family);  // keeps the size

// The size in points last given to `widget` (from its pixel size if it was never set here).
double widget_font_size(const QWidget* widget);

}  // namespace platform
