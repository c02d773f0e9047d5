// The message label: whatever it holds shows whole in the part of it that no control covers.
#include "ui/message_label.h"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QFontMetrics>
#include <QWidget>

#include "platform/fonts.h"
#include "support/qt_printers.h"

namespace {

// The main screen's left column on a 1024-pixel screen: the label at (31, 0), 205 x 154, with the menu
// area over its right edge from x = 205 and the keypad from y = 154.
class MessageLabelTest : public ::testing::Test {
  protected:
    void SetUp() override {
        window.resize(1024, 768);
        label = new ui::MessageLabel(&window);
        label->setGeometry(31, 0, 205, 154);
        platform::set_widget_font(label, platform::kKaiFace, 43);
        menu_area = new QWidget(&window);
        menu_area->setGeometry(205, 0, 819, 768);
        window.show();
    }

    // Whether the text (less its line breaks at the end), wrapped at the visible width in `font`,
    // fits the visible part.
    bool fits(const QFont& font) const {
        const QRect visible = label->visible_rect();
        QString shown = label->text();
        while (shown.endsWith('\n')) shown.chop(1);
        const QRect needed =
            QFontMetrics(font).boundingRect(visible, Qt::AlignLeft | Qt::TextWordWrap, shown);
        return needed.width() <= visible.width() && needed.height() <= visible.height();
    }

    QWidget window;
    ui::MessageLabel* label = nullptr;
    QWidget* menu_area = nullptr;
};

TEST_F(MessageLabelTest, TheVisiblePartEndsWhereControlsStackedAboveBegin) {
    EXPECT_EQ(label->visible_rect(), QRect(0, 0, 174, 154)) << "the menu area covers the right 31 pixels";
    menu_area->lower();
    EXPECT_EQ(label->visible_rect(), QRect(0, 0, 205, 154)) << "a control below the label hides nothing";
    menu_area->raise();
    auto* bottom = new QWidget(&window);  // a control over the bottom 40 pixels, across the label
    bottom->setGeometry(0, 114, 300, 100);
    bottom->show();
    EXPECT_EQ(label->visible_rect(), QRect(0, 0, 174, 114));
    bottom->hide();
    EXPECT_EQ(label->visible_rect(), QRect(0, 0, 174, 154)) << "a hidden control hides nothing";
}

TEST_F(MessageLabelTest, EveryTextShowsWholeInTheFontJustSmallEnough) {
    const int full_pixels = QFontInfo(label->font()).pixelSize();
    const char* texts[] = {"8",
                           "沒這種歌!",
                           "沒有這種組合!!",
                           "刪了:等你回家",
                           "1234567890123",
                           "刪了:一首唱給遠方朋友的歌謠",
                           "12\n",
                           "1234567\n\n\n"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        label->setText(QString::fromUtf8(text));
        const QFont fitted = label->fitted_font();
        const QRect visible = label->visible_rect();
        const QRect shown = label->text_rect();
        EXPECT_TRUE(visible.contains(shown)) << shown.right() << ", " << shown.bottom();
        EXPECT_TRUE(fits(fitted));
        if (fitted.pixelSize() < full_pixels) {
            QFont larger = fitted;
            larger.setPixelSize(fitted.pixelSize() + 1);
            EXPECT_FALSE(fits(larger)) << "shrunk no more than needed";
        }
        EXPECT_DOUBLE_EQ(platform::widget_font_size(label), 43) << "the label keeps the screen's font";
    }
    for (const char* text : {"8", "8\n\n\n"}) {
        label->setText(text);
        EXPECT_EQ(label->fitted_font().pixelSize(), full_pixels) << "what fits keeps the screen's size";
    }
    label->setText("沒有這種組合!!");
    EXPECT_LT(label->fitted_font().pixelSize(), full_pixels) << "three lines of 43 points do not fit";
}

}  // namespace
