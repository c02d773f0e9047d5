#include "platform/fonts.h"

#include <QCache>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <QTextLayout>
#include <QWidget>
#include <cmath>
#include <limits>
#include <utility>

namespace platform {

namespace {
constexpr const char* kPointsProperty = "stationFontPoints";

int pixels_for(double points) {
    return std::max(1, static_cast<int>(std::lround(points * 20.0 / 15.0)));
}
}  // namespace

// The largest type Qt's text painter draws from its own glyph bitmaps (its default limit).
constexpr int kQtCachedGlyphPixels = 64;

// One glyph of one face and size in one colour, and its bitmap with the offset from the pen position on
// the baseline to the bitmap's top-left corner.
struct GlyphKey {
    QString family;
    QString style;
    qreal pixel_size;
    quint32 glyph;
    QRgb color;
    bool operator==(const GlyphKey&) const = default;
};

size_t qHash(const GlyphKey& key, size_t seed = 0) {
    return qHashMulti(seed, key.family, key.style, key.pixel_size, key.glyph, key.color);
}

struct GlyphBitmap {
    QImage image;  // premultiplied ARGB, the glyph's coverage in its colour
    QPoint offset;
};

QCache<GlyphKey, GlyphBitmap>& glyph_bitmaps() {
    static QCache<GlyphKey, GlyphBitmap> cache(48 * 1024 * 1024);  // cost: bytes of bitmap
    return cache;
}

const GlyphBitmap* glyph_bitmap(const QRawFont& face, quint32 glyph, const QColor& color) {
    const GlyphKey key{face.familyName(), face.styleName(), face.pixelSize(), glyph, color.rgba()};
    if (const GlyphBitmap* kept = glyph_bitmaps().object(key)) return kept;
    const QImage coverage = face.alphaMapForGlyph(glyph, QRawFont::PixelAntialiasing);
    auto bitmap = std::make_unique<GlyphBitmap>();
    const QRectF bounds = face.boundingRect(glyph);
    bitmap->offset =
        QPoint(static_cast<int>(std::floor(bounds.x())), static_cast<int>(std::floor(bounds.y())));
    if (!coverage.isNull()) {
        const QImage alpha = coverage.convertToFormat(QImage::Format_Alpha8);
        QRgb shade[256];  // the colour at each coverage, premultiplied
        for (int a = 0; a < 256; ++a) {
            const int opacity = a * color.alpha() / 255;
            shade[a] = qRgba(color.red() * opacity / 255, color.green() * opacity / 255,
                             color.blue() * opacity / 255, opacity);
        }
        bitmap->image = QImage(alpha.size(), QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < alpha.height(); ++y) {
            const uchar* in = alpha.constScanLine(y);
            auto* out = reinterpret_cast<QRgb*>(bitmap->image.scanLine(y));
            for (int x = 0; x < alpha.width(); ++x) out[x] = shade[in[x]];
        }
    }
    const auto cost = static_cast<qsizetype>(std::max<qsizetype>(64, bitmap->image.sizeInBytes()));
    GlyphBitmap* kept = bitmap.release();
    glyph_bitmaps().insert(key, kept, cost);  // deletes it at once when it alone exceeds the limit
    return glyph_bitmaps().object(key);
}

void warm_font(const QString& family, double points) {
    // The characters every list page prints: its row numbers, the "--" before a singer, its footer.
    static const QString kEveryPage = QStringLiteral("0123456789.-第頁選\"可回主目錄單");
    const QFont font = station_font(family, points);
    QImage image(8, 8, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    draw_text(painter, QPointF(0, 0), kEveryPage, font, QColor(Qt::yellow));  // the menus' text colour
}

void draw_text(QPainter& painter, const QPointF& top_left, const QString& text, const QFont& font,
               const QColor& color) {
    const bool plain_transform = painter.deviceTransform().type() <= QTransform::TxTranslate;
    const bool unit_pixels = !painter.device() || painter.device()->devicePixelRatio() == 1.0;
    if (QFontInfo(font).pixelSize() <= kQtCachedGlyphPixels || !plain_transform || !unit_pixels) {
        painter.setFont(font);
        painter.setPen(color);
        painter.drawText(top_left + QPointF(0, QFontMetricsF(font).ascent()), text);
        return;
    }
    // Shaped by Qt, so that a character the face lacks is drawn in the face Qt falls back to.
    QTextLayout layout(text, font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (!line.isValid()) {
        layout.endLayout();
        return;
    }
    constexpr int kUnboundedWidth = std::numeric_limits<int>::max() / 4;  // one line, never wrapped
    line.setLineWidth(kUnboundedWidth);
    layout.endLayout();
    const QPointF baseline = top_left + QPointF(0, QFontMetricsF(font).ascent() - line.ascent());
    for (const QGlyphRun& run : layout.glyphRuns()) {
        const QRawFont face = run.rawFont();
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        for (qsizetype i = 0; i < glyphs.size() && i < positions.size(); ++i) {
            const GlyphBitmap* bitmap = glyph_bitmap(face, glyphs[i], color);
            if (!bitmap || bitmap->image.isNull()) continue;
            const QPointF pen = baseline + positions[i];
            painter.drawImage(QPoint(static_cast<int>(std::lround(pen.x())) + bitmap->offset.x(),
                                     static_cast<int>(std::lround(pen.y())) + bitmap->offset.y()),
                              bitmap->image);
        }
    }
}

void install_font_substitutions() {
    // Qt draws a family that is not installed in the first of its substitutes that is, and asks the
    // substitutes after that one, in this order, for a character that face lacks before it asks
    // fontconfig's list (which sorts whatever is installed, Droid Sans Fallback or a Japanese face too).
    for (const auto& [face, arphic] : {std::pair{kKaiFace, QStringLiteral("AR PL UKai TW")},
                                       std::pair{kMingFace, QStringLiteral("AR PL UMing TW")}}) {
        QFont::insertSubstitutions(face, QStringList{arphic} + kIdeographFaces);
    }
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
