// The station's typefaces. Screens name the Windows faces "標楷體" (Kai) and "細明體" (Ming); these are
// drawn with the Arphic faces installed with the station, and the ideographs these lack with the faces
// of kIdeographFaces.
//
// Font sizes are kept in points, as the screens compute them (19.2 points stays 19.2). The pixel size
// drawn follows the station's fixed geometry of 20 twips a point and 15 twips a pixel, so text is the
// same size on every display whatever DPI the display reports.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>

class QPainter;
class QPointF;
class QWidget;

namespace platform {

inline const QString kKaiFace = QStringLiteral("標楷體");
inline const QString kMingFace = QStringLiteral("細明體");

// The faces that draw the ideographs the Arphic faces lack (the Arphic faces hold only part of extension
// A and B and nothing of extensions C and after, so a Taiwanese title's 𪜶 or 𫝛 would be a box):
// BabelStone Han, installed with the station, holds part of every extension from A to H; HanaMinA and
// HanaMinB, where installed, complete extensions A to F.
inline const QStringList kIdeographFaces = {QStringLiteral("BabelStone Han"), QStringLiteral("HanaMinA"),
                                            QStringLiteral("HanaMinB")};

// Draws `text` in `font` and `color` with its top-left corner at `top_left` (the baseline lies the font's
// ascent below it). Qt's text painter keeps the glyphs of type up to 64 pixels as bitmaps and fills
// larger ones as outlines at every draw: a page of the menus' titles on a 1920-pixel screen (108-pixel
// glyphs) then took 40 ms to paint, on a 3840-pixel one 85 ms. Type above that size is drawn here from
// bitmaps that FreeType renders once per glyph, size and colour and that are kept (up to about 48 MB,
// least recently used first out), so a page of large titles paints in a few milliseconds at every screen
// size. (Raising Qt's own limit with QT_MAX_CACHED_GLYPH_SIZE is no way: with Qt 6.4 a glyph above 64
// pixels is then drawn as nothing at all.) GUI thread only.
void draw_text(QPainter& painter, const QPointF& top_left, const QString& text, const QFont& font,
               const QColor& color);

// Loads `family` at `points` and makes its renderer ready, so the first text drawn in it on a screen
// does not pay for opening the face (about 10 ms for the Arphic faces).
void warm_font(const QString& family, double points);

// Installs the substitutions "標楷體" -> AR PL UKai TW and "細明體" -> AR PL UMing TW, each followed by
// kIdeographFaces for the characters the Arphic face lacks. Call once after the application object exists.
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
