#include "platform/fonts.h"

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontInfo>
#include <QGlyphRun>
#include <QPainter>
#include <QPushButton>
#include <QRawFont>
#include <QTextLayout>

#include "support/display.h"
#include "support/glyph_ink.h"

namespace {

TEST(FontsTest, WindowsFacesDrawWithTheArphicFaces) {
    struct Case {
        QString face;
        QString drawn_with;
    } cases[] = {{platform::kKaiFace, "AR PL UKai TW"}, {platform::kMingFace, "AR PL UMing TW"}};
    for (const Case& c : cases) {
        EXPECT_EQ(QFontInfo(platform::station_font(c.face, 12)).family(), c.drawn_with)
            << c.face.toStdString();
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

// Characters of Taiwanese titles (𪜶 they, 𠢕 able, 𫝛 same, 𤆬 lead, 𨑨迌 play, 佮 and, 阮 we,
// 𬦰 climb) and one of each block of ideographs from extension A (㐀) to G (𰀀), which the Arphic faces
// lack in part or whole.
const QStringList kTitleCharacters = {"𪜶", "𠢕", "𫝛", "𤆬",   "𨑨",   "迌",  "㐀",
                                      "𠀋", "佮", "阮", "𬦰", "𬺰", "𰀀"};
// A character no face holds (private use): drawn as the face's box.
const QString kNoFaceHolds = QString::fromUcs4(U"\U000F0001");

// The face and glyph Qt shapes `character` with in `font`.
QGlyphRun shaped(const QString& character, const QFont& font) {
    QTextLayout layout(character, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    return runs.size() == 1 ? runs.first() : QGlyphRun();
}

// The ink draw_text gives each of `characters` in `font`, each alone on its picture.
std::vector<testsupport::DrawnGlyph> drawn(const QStringList& characters, const QFont& font) {
    const QColor yellow(255, 255, 0), blue(0, 0, 128);
    const QFontMetrics metrics(font);
    std::vector<testsupport::DrawnGlyph> glyphs;
    for (const QString& character : characters) {
        QImage image(metrics.height() * 2, metrics.height() * 2, QImage::Format_RGB32);
        image.fill(blue);
        {
            QPainter painter(&image);
            platform::draw_text(painter, QPointF(metrics.height() / 2.0, metrics.height() / 2.0), character,
                                font, yellow);
        }
        glyphs.push_back({character, testsupport::InkMask(image, image.rect(), yellow, blue)});
    }
    return glyphs;
}

// Each of the characters is shaped with a glyph of a face that holds it, whichever of the station's
// faces names it, and drawn as that glyph both by Qt's painter and from the station's own bitmaps.
TEST(FontsTest, TheIdeographsOfTaiwaneseTitlesAreDrawnInAFaceThatHoldsThem) {
    for (const QString& face : {platform::kKaiFace, platform::kMingFace}) {
        for (const QString& character : kTitleCharacters) {
            const QGlyphRun run = shaped(character, platform::station_font(face, 24));
            ASSERT_EQ(run.glyphIndexes().size(), 1) << character.toStdString();
            EXPECT_TRUE(run.rawFont().supportsCharacter(character.toUcs4().first()))
                << character.toStdString() << " in " << face.toStdString() << " is shaped in "
                << run.rawFont().familyName().toStdString() << ", which lacks it";
            EXPECT_NE(run.glyphIndexes().first(), 0u)
                << character.toStdString() << " in " << face.toStdString();
        }
        for (const int pixels : {40, 108}) {  // Qt's painter; the station's bitmaps
            QFont font = platform::station_font(face, 12);
            font.setPixelSize(pixels);
            const auto box = drawn({kNoFaceHolds}, font);
            testsupport::expect_glyphs_drawn(drawn(kTitleCharacters, font), box.front().ink,
                                             QStringLiteral("%1 at %2 pixels").arg(face).arg(pixels));
        }
    }
}

// Where HanaMinA and HanaMinB are installed, the ideographs of extensions A to F that BabelStone Han
// lacks are drawn with them.
TEST(FontsTest, TheHanazonoFacesCompleteTheExtensionsWhereInstalled) {
    if (!QFontDatabase::hasFamily(QStringLiteral("HanaMinA")) ||
        !QFontDatabase::hasFamily(QStringLiteral("HanaMinB")))
        GTEST_SKIP() << "fonts-hanazono is not installed";
    const QStringList beyond_babelstone = {"㔰", "𠀣", "𪟑", "𫠰", "𬻔"};  // A, B, C, E, F
    for (const QString& face : {platform::kKaiFace, platform::kMingFace}) {
        for (const QString& character : beyond_babelstone) {
            const QGlyphRun run = shaped(character, platform::station_font(face, 24));
            EXPECT_TRUE(run.rawFont().familyName().startsWith(QStringLiteral("HanaMin")))
                << character.toStdString() << " in " << face.toStdString() << " is shaped in "
                << run.rawFont().familyName().toStdString();
            EXPECT_TRUE(run.rawFont().supportsCharacter(character.toUcs4().first()))
                << character.toStdString();
        }
        QFont font = platform::station_font(face, 12);
        font.setPixelSize(40);
        testsupport::expect_glyphs_drawn(drawn(beyond_babelstone, font),
                                         drawn({kNoFaceHolds}, font).front().ink, face);
    }
}

}  // namespace
