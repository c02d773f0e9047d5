#include "platform/fonts.h"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QPushButton>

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

}  // namespace
