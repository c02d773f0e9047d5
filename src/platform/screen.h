// The screen as the station measures it: twips, at a fixed 15 twips a pixel.
#pragma once

#include <QPoint>
#include <QSize>

class QPixmap;
class QString;
class QWidget;

namespace platform {

inline constexpr int kTwipsPerPixel = 15;

// A length in twips as whole pixels, rounded.
int twips_to_pixels(double twips);

// Places `widget` at a rectangle given in twips.
void place_in_twips(QWidget* widget, double left, double top, double width, double height);

int screen_width_twips();    // width of the primary screen
int screen_height_twips();   // height of the primary screen
QSize screen_size_pixels();  // the primary screen in pixels (its twips / 15)

// Moves the mouse pointer to pixel (x, y) of the screen, as SetCursorPos does.
void set_cursor_pos(int x, int y);

// Where set_cursor_pos last put the pointer (tests read it; offscreen platforms have no pointer).
QPoint last_cursor_pos();

// The picture in `file` for a picture box, as LoadPicture gives it; null when it cannot be read. Decoded
// without QPixmap's file cache, which would keep the whole picture (8 MB at full HD) for the rest of the
// run after the box has let it go.
QPixmap load_picture(const QString& file);

}  // namespace platform
