// The real X display the screenshot tests run on: whether there is one, its size, the whole screen
// grabbed and saved, a window drawn before it is grabbed, and the ink a text leaves in a grab.
#pragma once

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QSize>
#include <QString>

class QWidget;

namespace testsupport {

inline bool has_real_display() {
    return QGuiApplication::platformName() == QStringLiteral("xcb");
}

// Share (0..1) of the pixels of `area` of `image` that are close to `color`.
double share_of(const QImage& image, const QRect& area, const QColor& color);

// The screen the tests run on, in pixels.
QSize screen_size();

// How many pixels of `area` of `image` are at least half covered by `ink` drawn on `ground`: nearer to
// the ink's colour than to the ground's, and on the way between the two (another colour, such as a
// green bar under yellow text on blue, is no ink).
int ink_of(const QImage& image, const QRect& area, const QColor& ink, const QColor& ground);

// The ink (as ink_of counts it) one line of `text` in `font` gives when it is filled as outlines in
// `color` on `background`: what a drawn text must show, measured without the text painter that draws
// the screens.
int outline_ink(const QString& text, const QFont& font, const QColor& color, const QColor& background);

// Closes the modal window that is up, if any: a test that looked for a window inside its modal wait and
// did not find it fails instead of waiting for ever.
void close_active_modal();

// The whole screen as it is shown now.
QImage grab_screen();

// Waits (10 s at most) until `widget` shows and the X server shows the window it is drawn into (its own,
// for a native one), lays out what is waiting to be laid out, then paints `widget` and hands the pixels
// to the server at once: a grab of the screen right after shows what it draws now. When the window does
// not show in time, fails the test and answers false.
bool draw_now(QWidget& widget);

// Saves `image` as `name`.png into the folder named by KARAOKE_SCREENSHOT_DIR (default: the build's
// screenshots/ folder, beside the test programs) so a person can look at it; answers the path. On a
// screen other than 1024 x 768 the name ends in its size ("main_menu_1920x1080").
QString save_screenshot(const QImage& image, const QString& name);

}  // namespace testsupport
