#include "platform/fonts.h"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QPainter>
#include <QPushButton>

#include "support/display.h"

namespace {

TEST(FontsTest, WindowsFacesDrawWithTheArphicFaces) {
    struct Case {
        QString face;
        QString drawn_with;
    } cases[] = {{platform::kKaiFace, "AR PL UKai TW"}, {platform::kMingFace, "AR PL UMing TW"}};
    for (const Case& c : cases) {
        EXPECT_EQ(QFontInfo(platform::station_font(c.face, 12)).family(), c.drawn_with) << c.face.toStdString();
    }
}

TEST(FontsTest, SizesStayInPointsAndDrawAtTwentyTwipsAPoint) {
    QPushButton button;
    platform::set_widget_font(&button, platform::kMingFace, 19.2);
    EXPECT_DOUBLE_EQ(platform::widget_font_size(&button), 19.2);
    EXPECT_EQ(button.font().pixelSize(), 26) << "19.2 points = 384 twips = 25.6 pixels";
    platform::set_widget_font_family(&button, platform::kKaiFace);
    EXPECT_DOUBLE_EQ(platform::widget_font_size(&button), 19.2);
    EXPECT_EQ(button.font().family(), platform::kKaiFace);
}

// Type of every size the menus take, from a 800-pixel screen to a 3840-pixel one, drawn with its full
// ink and where Qt draws it: above 64 pixels the station draws from glyph bitmaps of its own.
TEST(FontsTest, DrawTextDrawsEverySizeWithTheInkOfItsOutlines) {
    const QString text = QStringLiteral("001.月光小路--林雨晴");
    const QColor yellow(255, 255, 0), blue(0, 0, 128);
    for (const int pixels : {44, 64, 66, 80, 108, 161, 216}) {
        SCOPED_TRACE(pixels);
        QFont font = platform::station_font(platform::kKaiFace, 12);
        font.setPixelSize(pixels);
        const QFontMetrics metrics(font);
        QImage image(metrics.horizontalAdvance(text) + 20, metrics.height() + 20, QImage::Format_RGB32);
        image.fill(blue);
        {
            QPainter painter(&image);
            platform::draw_text(painter, QPointF(10, 10), text, font, yellow);
        }
        const int expected = testsupport::outline_ink(text, font, yellow, blue);
        const int drawn = testsupport::ink_of(image, image.rect(), yellow, blue);
        EXPECT_GT(drawn, 0.8 * expected) << drawn << " of " << expected;
        EXPECT_LT(drawn, 1.25 * expected) << drawn << " of " << expected;
        // The first stroke starts about where the advance of the text begins, the last ends before it ends.
        int left = image.width(), right = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (qRed(image.pixel(x, y)) > 128) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
            }
        }
        EXPECT_NEAR(left, 10, pixels / 6.0);
        EXPECT_LE(right, 10 + metrics.horizontalAdvance(text) + 2);
    }
}

}  // namespace
