#include "platform/fonts.h"

#include <QImage>
#include <QPainter>
#include <QWidget>
#include <cmath>

namespace platform {

namespace {
constexpr const char* kPointsProperty = "stationFontPoints";

int pixels_for(double points) {
    return std::max(1, static_cast<int>(std::lround(points * 20.0 / 15.0)));
}
}  // namespace

void keep_large_glyphs() {
    // Up to the largest type a screen of 3840 pixels gives the menus (43 points at 1024 pixels).
    if (qEnvironmentVariableIsEmpty("QT_MAX_CACHED_GLYPH_SIZE")) qputenv("QT_MAX_CACHED_GLYPH_SIZE", "512");
}

void warm_font(const QString& family, double points) {
    QImage image(8, 8, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.setFont(station_font(family, points));
    painter.drawText(0, 0, QStringLiteral("歌"));
}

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
