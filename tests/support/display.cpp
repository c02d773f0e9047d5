#include "support/display.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <cstdlib>

namespace testsupport {

double share_of(const QImage& image, const QRect& area, const QColor& color) {
    int near = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            const int distance = std::abs(c.red() - color.red()) + std::abs(c.green() - color.green()) +
                                 std::abs(c.blue() - color.blue());
            if (distance < 60) ++near;
        }
    }
    return double(near) / (area.width() * area.height());
}

void close_active_modal() {
    if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
}

QImage grab_screen() {
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32) : QImage();
}

QString save_screenshot(const QImage& image, const QString& name) {
    QString folder = qEnvironmentVariable("KARAOKE_SCREENSHOT_DIR");
    if (folder.isEmpty()) folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    QDir().mkpath(folder);
    const QString file = QDir(folder).filePath(name + QStringLiteral(".png"));
    image.save(file);
    return file;
}

}  // namespace testsupport
