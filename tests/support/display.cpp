#include "support/display.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <cmath>
#include <cstdlib>

#include "support/media_fixture.h"

namespace testsupport {

int ink_of(const QImage& image, const QRect& area, const QColor& ink, const QColor& ground) {
    const auto distance = [](const QColor& a, const QColor& b) {
        return std::hypot(a.red() - b.red(), a.green() - b.green(), a.blue() - b.blue());
    };
    const double apart = distance(ink, ground);
    const QRect inside = area.intersected(image.rect());
    int covered = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            const double to_ink = distance(c, ink), to_ground = distance(c, ground);
            if (to_ink < to_ground && to_ink + to_ground <= 1.2 * apart) ++covered;
        }
    }
    return covered;
}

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

int outline_ink(const QString& text, const QFont& font, const QColor& color, const QColor& background) {
    const QFontMetrics metrics(font);
    const QRect bounds = metrics.boundingRect(text).adjusted(-4, -4, 4, 4);
    if (bounds.isEmpty()) return 0;
    QImage image(bounds.size(), QImage::Format_RGB32);
    image.fill(background);
    QPainterPath path;
    path.addText(-bounds.left(), -bounds.top(), font, text);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(path, color);
    painter.end();
    return ink_of(image, image.rect(), color, background);
}

QSize screen_size() {
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->size() : QSize();
}

void close_active_modal() {
    if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
}

QImage grab_screen() {
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32) : QImage();
}

bool draw_now(QWidget& widget) {
    const auto window_shown = [&] {
        const QWidget* native = widget.windowHandle() ? &widget : widget.nativeParentWidget();
        const QWindow* window = native ? native->windowHandle() : nullptr;
        return widget.isVisible() && window && window->isExposed();
    };
    const bool shown = wait_until(window_shown, 10000);
    EXPECT_TRUE(shown) << widget.metaObject()->className() << " " << widget.objectName().toStdString()
                       << ": its window is shown";
    // A changed text or size lays its window out again later, moving and resizing what is painted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    widget.repaint();
    return shown;
}

QString save_screenshot(const QImage& image, const QString& name) {
    QString folder = qEnvironmentVariable("KARAOKE_SCREENSHOT_DIR");
    if (folder.isEmpty()) folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    QDir().mkpath(folder);
    const QSize size = screen_size();
    const QString suffix =
        size == QSize(1024, 768) ? QString() : QStringLiteral("_%1x%2").arg(size.width()).arg(size.height());
    QString file = QDir(folder).filePath(name + suffix + QStringLiteral(".png"));
    image.save(file);
    return file;
}

}  // namespace testsupport
