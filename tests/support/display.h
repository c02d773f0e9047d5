// Whether the tests run on a real X display (the screenshot tests need one).
#pragma once

#include <QGuiApplication>
#include <QImage>
#include <QString>

namespace testsupport {

inline bool has_real_display() {
    return QGuiApplication::platformName() == QStringLiteral("xcb");
}

// Share (0..1) of the pixels of `area` of `image` that are close to `color`.
double share_of(const QImage& image, const QRect& area, const QColor& color);

// Closes the modal window that is up, if any: a test that looked for a window inside its modal wait and
// did not find it fails instead of waiting for ever.
void close_active_modal();

// The whole screen as it is shown now.
QImage grab_screen();

// Saves `image` as `name`.png into the folder named by KARAOKE_SCREENSHOT_DIR (default: the build's
// screenshots/ folder, beside the test programs) so a person can look at it; answers the path.
QString save_screenshot(const QImage& image, const QString& name);

}  // namespace testsupport
