// The screen as the station measures it: twips, at a fixed 15 twips a pixel.
#pragma once

#include <QPoint>
#include <QSize>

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

}  // namespace platform
