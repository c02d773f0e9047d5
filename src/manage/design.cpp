/*
 * Holds what the manager windows share: placing controls from twip coordinates and rescaling them,
 * the fixed choice lists, date text and centring. A window places its controls first, since
 * scaling reaches only those already recorded.
 */
#include "manage/design.h"

#include <QDate>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>

#include "core/module1.h"
#include "platform/fonts.h"
#include "platform/screen.h"

namespace manage {

void DesignedControls::place(QWidget* control, int left, int top, int width, int height, double points) {
    platform::place_in_twips(control, left, top, width, height);
    platform::set_widget_font(control, platform::kKaiFace, points);
    // Kept as a QPointer, so a control destroyed later turns null and scale() skips it; placing
    // one twice would scale it twice.
    controls_.emplace_back(control);
}

void DesignedControls::scale(QWidget* window, float factor) const {
    core::scale_control(window, factor);
    for (const QPointer<QWidget>& control : controls_) {
        if (control) core::scale_control(control, factor);
    }
}

// Each entry's leading number equals its index, so reordering breaks that match.
const QStringList& kind_entries() {
    static const QStringList entries = {QStringLiteral("0.台語"), QStringLiteral("1.國語"),
                                        QStringLiteral("2.客語"), QStringLiteral("3.英語"),
                                        QStringLiteral("4.日語"), QStringLiteral("5.兒歌"),
                                        QStringLiteral("6.其它"), QStringLiteral("7.粵語")};
    return entries;
}

const QStringList& sex_entries() {
    static const QStringList entries = {QStringLiteral("0.女"), QStringLiteral("1.男"),
                                        QStringLiteral("2.團體或其他")};
    return entries;
}

// Gives a null date when the form differs and an invalid one for an impossible day: "2005/3/5"
// passes, "2005/2/30" matches but fails isValid().
QDate registration_date(const QString& text) {
    static const QRegularExpression form(QStringLiteral("^\\s*(\\d{4})[/-](\\d{1,2})[/-](\\d{1,2})\\s*$"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch()) return {};
    return QDate(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
}

QString today_text() {
    return QDate::currentDate().toString(QStringLiteral("yyyy/MM/dd"));
}

void center_on_screen(QWidget* window) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->geometry();
    // Uses the window's current size, so resize first: 800 wide on a 1920 screen at x 0 lands at
    // 560.
    window->move(area.x() + (area.width() - window->width()) / 2,
                 area.y() + (area.height() - window->height()) / 2);
}

}  // namespace manage
