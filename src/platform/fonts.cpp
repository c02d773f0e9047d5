#include "platform/fonts.h"

#include <QWidget>
#include <cmath>

namespace platform {

namespace {
constexpr const char* kPointsProperty = "stationFontPoints";

int pixels_for(double points) {
    return std::max(1, static_cast<int>(std::lround(points * 20.0 / 15.0)));
}
}  // namespace

void install_font_substitutions() {
    QFont::insertSubstitution(kKaiFace, QStringLiteral("AR PL UKai TW"));
    QFont::insertSubstitution(kMingFace, QStringLiteral("AR PL UMing TW"));
}

QFont station_font(const QString& family, double points) {
    QFont font(family);
    font.setPixelSize(pixels_for(points));
    return font;
}

void set_widget_font(QWidget* widget, const QString& family, double points) {
    widget->setProperty(kPointsProperty, points);
    widget->setFont(station_font(family, points));
}

void set_widget_font_size(QWidget* widget, double points) {
    set_widget_font(widget, widget->font().family(), points);
}

void set_widget_font_family(QWidget* widget, const QString& family) {
    set_widget_font(widget, family, widget_font_size(widget));
}

double widget_font_size(const QWidget* widget) {
    const QVariant stored = widget->property(kPointsProperty);
    if (stored.isValid()) return stored.toDouble();
    const QFont& font = widget->font();
    return font.pixelSize() > 0 ? font.pixelSize() * 15.0 / 20.0 : font.pointSizeF();
}

}  // namespace platform
