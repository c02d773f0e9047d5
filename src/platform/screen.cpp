/*
 * Turns twips into pixels and back at the fixed ratio, takes its screen sizes from the primary
 * screen's geometry, and remembers the pointer position last asked for apart from the real
 * pointer.
 */
#include "platform/screen.h"

#include <QCursor>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <cmath>

namespace platform {

namespace {
QPoint g_last_cursor;

QRect primary_geometry() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a screen the size falls back to 1024 x 768, so callers get 15360 x 11520 twips and
    // not zeros.
    return screen ? screen->geometry() : QRect(0, 0, 1024, 768);
}
}  // namespace

int twips_to_pixels(double twips) {
    // lround takes halves away from zero: 22.5 twips are 1.5 pixels and give 2.
    return static_cast<int>(std::lround(twips / kTwipsPerPixel));
}

void place_in_twips(QWidget* widget, double left, double top, double width, double height) {
    widget->setGeometry(twips_to_pixels(left), twips_to_pixels(top), twips_to_pixels(width),
                        twips_to_pixels(height));
}

int screen_width_twips() {
    return primary_geometry().width() * kTwipsPerPixel;
}
QSize screen_size_pixels() {
    return {screen_width_twips() / kTwipsPerPixel, screen_height_twips() / kTwipsPerPixel};
}

int screen_height_twips() {
    return primary_geometry().height() * kTwipsPerPixel;
}

void set_cursor_pos(int x, int y) {
    g_last_cursor = QPoint(x, y);
    QCursor::setPos(x, y);
}

QPoint last_cursor_pos() {
    return g_last_cursor;
}

QPixmap load_picture(const QString& file) {
    return QPixmap::fromImage(QImage(file));
}

}  // namespace platform
