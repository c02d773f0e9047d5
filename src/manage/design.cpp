#include "manage/design.h"

#include <QDate>
#include <QGuiApplication>
#include <QScreen>

#include "core/module1.h"
#include "platform/fonts.h"
#include "platform/screen.h"

namespace manage {

void DesignedControls::place(QWidget* control, int left, int top, int width, int height, double points) {
    platform::place_in_twips(control, left, top, width, height);
    platform::set_widget_font(control, platform::kKaiFace, points);
    controls_.emplace_back(control);
}

void DesignedControls::scale(QWidget* window, float factor) const {
    core::scale_control(window, factor);
    for (const QPointer<QWidget>& control : controls_) {
        if (control) core::scale_control(control, factor);
    }
}

QString today_text() {
    return QDate::currentDate().toString(QStringLiteral("yyyy/MM/dd"));
}

void center_on_screen(QWidget* window) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->geometry();
    window->move(area.x() + (area.width() - window->width()) / 2,
                 area.y() + (area.height() - window->height()) / 2);
}

}  // namespace manage
