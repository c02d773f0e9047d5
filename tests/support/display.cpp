#include "support/display.h"

#include <QCoreApplication>
#include <QDir>
#include <QPixmap>
#include <QScreen>

namespace testsupport {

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
