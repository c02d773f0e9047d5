#include "menu/main_menu.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QFontInfo>
#include <QLineEdit>

#include "core/database.h"
#include "core/lookups.h"
#include "core/module1.h"
#include "menu/warm_up.h"
#include "platform/clock.h"
#include "platform/fonts.h"
#include "platform/guarded_application.h"
#include "platform/screen.h"
#include "support/media_fixture.h"
#include "support/menu_fixture.h"
#include "support/process_maps.h"
#include "support/scripted_prompter.h"

namespace {

class MainMenuTest : public testsupport::MenuTest {};

const QStringList kTopMenu = {"   主目錄",  "1.字數點歌", "2.歌星點歌", "3.曲目編號點歌",
                              "4.刪除點歌", "5.插播",     "6.開始唱歌", "7.錄音檔",
                              "8.排行榜",   "9.新歌",     "0.關機"};

// Whether this process has `file` mapped into its memory.
bool mapped(const QString& file) {
    return testsupport::mapped_files().contains(QFileInfo(file).canonicalFilePath());
}

// The splash warms the catalog before the main screen exists, that is before the station's globals
// were set: it must find the station's catalog all the same.
// The menu type by screen: from the width up to 4:3, from the height beyond it.
TEST(MenuFontTest, FollowsTheWidthUpToFourByThreeAndTheHeightOnWiderScreens) {
    const struct {
        int width, height;
        double points;
    } cases[] = {{800, 600, 33},  {1024, 768, 43},  {1280, 1024, 54}, {1280, 720, 40},
                 {1366, 768, 43}, {1920, 1080, 60}, {3840, 2160, 121}};
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(menu::main_menu::menu_font_points(c.width * 15, c.height * 15), c.points)
            << c.width << " x " << c.height;
    }
}

TEST_F(MainMenuTest, SplashWarmUpOpensTheStationsCatalogBeforeTheMenuExists) {
    if (testsupport::catalog_on_server()) GTEST_SKIP() << "a server catalog is no file to map";
    const QString catalog = db_path();
    core::close_pooled_connections();
    core::m1().db_path.clear();  // as at start-up
    ASSERT_FALSE(mapped(catalog));
    menu::warm_up_main_screen();
    EXPECT_EQ(core::m1().db_path, catalog);
    EXPECT_TRUE(mapped(catalog)) << "the catalog is open and its file mapped";
}

TEST_F(MainMenuTest, LoadsFullScreenWithTopMenuAndKeypadLayout) {
    EXPECT_EQ(lines(), kTopMenu);
    EXPECT_EQ(screen->menu_state, "0");
    EXPECT_EQ(screen->geometry(), QRect(0, 0, 1024, 768));
    EXPECT_EQ(screen->windowTitle(), "Zintar's Karaok 電腦點歌系統");

    // Picture1: the right four fifths, dark blue with yellow text.
    const QRect picture = screen->Picture1->geometry();
    EXPECT_EQ(picture.width(), 819);
    EXPECT_EQ(picture.right(), 1023);
    EXPECT_EQ(picture.height(), 768);
    EXPECT_EQ(screen->Picture1->BackColor(), QColor(0, 0, 128));
    EXPECT_EQ(screen->Picture1->ForeColor(), QColor(255, 255, 0));

    // Fonts on a 1024 x 768 screen.
    EXPECT_DOUBLE_EQ(screen->Picture1->FontSize(), 43);
    EXPECT_DOUBLE_EQ(platform::widget_font_size(screen->Label1), 43);
    EXPECT_DOUBLE_EQ(platform::widget_font_size(screen->number_key[5]), 19.2);
    EXPECT_EQ(screen->number_key[5]->font().family(), platform::kMingFace);
    EXPECT_DOUBLE_EQ(platform::widget_font_size(screen->manager), 25);

    // Label1: the left fifth, 0.2 of the height, moved right by 0.15 of its own width (in twips, then
    // rounded to pixels).
    EXPECT_EQ(screen->Label1->geometry(), QRect(31, 0, 205, 154));
    EXPECT_EQ(screen->number_div->geometry(), QRect(51, 154, 51, 51)) << "k = 768 twips, top row at T + 1";
    // Keypad: "7" under the empty top-left cell, "0" two keys wide, "+" and 確定 two high.
    const QRect seven = screen->number_key[7]->geometry();
    const QRect slash = screen->number_div->geometry();
    const QRect zero = screen->number_key[0]->geometry();
    const QRect plus = screen->number_in->geometry();
    const QRect enter = screen->number_enter->geometry();
    EXPECT_EQ(seven.left(), 0);
    EXPECT_EQ(slash.left(), seven.right() + 1);
    EXPECT_LT(slash.top(), seven.top());
    EXPECT_EQ(zero.width(), 2 * seven.width());
    EXPECT_EQ(plus.height(), 2 * seven.height());
    EXPECT_EQ(enter.top(), plus.bottom() + 1);
    EXPECT_EQ(screen->number_key[1]->text(), "1");
    EXPECT_EQ(screen->number_enter->text(), "確定");
    EXPECT_EQ(screen->manager->geometry().bottom(), 767);
    EXPECT_EQ(screen->manager->geometry().left(), 0);
    EXPECT_EQ(platform::last_cursor_pos(), QPoint(1024, 768)) << "the pointer is parked bottom-right";
}

TEST_F(MainMenuTest, KeypadButtonsPassTheirKeyCodes) {
    screen->number_key[1]->click();
    EXPECT_EQ(screen->menu_state, "1") << "the 1 key opens ordering by title length";
    screen->number_key[9]->click();
    EXPECT_EQ(screen->menu_state, "0") << "9 in the kind menu goes back";
    // Every other keypad button reaches the dispatcher with its own code.
    struct Case {
        QPushButton* button;
        QString expected_label;
    } cases[] = {{screen->number_mul, "*"},
                 {screen->number_div, "/"},
                 {screen->number_de, "-"},
                 {screen->number_in, "+"},
                 {screen->number_dot, "."}};
    for (const Case& c : cases) {
        c.button->click();
        EXPECT_EQ(label(), c.expected_label);
        EXPECT_EQ(screen->menu_state, "0");
    }
}

TEST_F(MainMenuTest, TopMenuKeysWithoutAnEntryOnlyShowInTheLabel) {
    for (const QString key : {"*", "."}) {
        press(key);
        EXPECT_EQ(label(), key);
        EXPECT_TRUE(screen->key_input.isEmpty());
        EXPECT_EQ(screen->menu_state, "0");
        EXPECT_EQ(lines(), kTopMenu);
    }
    press("\n");
    EXPECT_EQ(screen->menu_state, "0");
    EXPECT_EQ(lines(), kTopMenu);
}

TEST_F(MainMenuTest, FocusTimerGivesTheMenuAreaTheKeyboardBack) {
    EXPECT_TRUE(screen->Timer1.isActive());
    screen->activateWindow();
    QLineEdit elsewhere(screen.get());
    elsewhere.show();
    elsewhere.setFocus();
    ASSERT_TRUE(testsupport::wait_until([&] { return elsewhere.hasFocus(); }, 2000));
    EXPECT_TRUE(testsupport::wait_until([&] { return screen->Picture1->hasFocus(); }, 2000))
        << "within a tick of Timer1 the menu area has the focus again";
}

TEST_F(MainMenuTest, ManagerButtonSaysSoWhileManagerModeIsNotThere) {
    testsupport::ScopedPrompter scripted;
    screen->manager->click();
    EXPECT_EQ(scripted->shown, QStringList({"管理模式尚未開放"}));
    EXPECT_TRUE(screen->Timer1.isActive());
}

TEST_F(MainMenuTest, ManagerButtonReturnsToTheTopMenuWithTheTimerRunning) {
    bool opened = false;
    screen->set_manager_opener([&opened](menu::main_menu& menu) {
        opened = true;
        EXPECT_FALSE(menu.Timer1.isActive()) << "the focus timer is off while manager mode is open";
    });
    press("1");
    screen->manager_Click();
    EXPECT_TRUE(opened);
    EXPECT_TRUE(screen->Timer1.isActive());
    EXPECT_EQ(screen->menu_state, "0");
    EXPECT_EQ(lines(), kTopMenu);
}

TEST_F(MainMenuTest, EveryMessageShowsWholeLeftOfTheMenuAreaAndAboveTheKeypad) {
    const int16_t zhang = add_singer("張志明", 1);
    add_song("104002", 1, "等你回家", zhang);
    add_song("111001", 1, "一首唱給遠方朋友的歌謠", zhang);
    // The label runs under the menu area; what shows of it ends at the menu area's left edge and
    // above the keypad's top row.
    const QRect visible = screen->Label1->visible_rect().translated(screen->Label1->pos());
    EXPECT_EQ(visible.right(), screen->Picture1->geometry().left() - 1);
    EXPECT_LE(visible.bottom(), screen->number_div->geometry().top());
    const int full_pixels = QFontInfo(screen->Label1->font()).pixelSize();
    struct Case {
        QString keys;
        QString message;
    } cases[] = {
        {"118\n", "沒有這種組合!!"},
        {"0\n3104002\n", "等你回家"},
        {"111001\n", "一首唱給遠方朋友的歌謠"},
        {"0\n41\n", "刪了:等你回家"},
        {"1\n", "刪了:一首唱給遠方朋友的歌謠"},
        {"12345678901234", "12345678901234\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys.toStdString());
        press(c.keys);
        ASSERT_EQ(label(), c.message);
        const QRect text = screen->Label1->text_rect().translated(screen->Label1->pos());
        EXPECT_TRUE(visible.contains(text)) << "the text ends at " << text.right() << ", " << text.bottom();
        EXPECT_LE(screen->Label1->fitted_font().pixelSize(), full_pixels);
    }
    EXPECT_LT(screen->Label1->fitted_font().pixelSize(), full_pixels)
        << "fourteen digits need a smaller font";
}

TEST_F(MainMenuTest, ACatalogErrorIsShownInChineseAndTheDigitsBeforeItAreGone) {
    testsupport::ScopedPrompter scripted;
    press("3104001");
    // The catalog is spoilt while the guest types: the room's file overwritten, or the venue's song
    // table gone from the server (the test's own schema).
    core::close_pooled_connections();
    if (testsupport::catalog_on_server()) {
        core::execute_sql("DROP TABLE song", db_path());
    } else {
        QFile broken(db_path());
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
        broken.write(QByteArray(4096, 'x'));
        broken.close();
    }
    EXPECT_FALSE(platform::deliver_guarded([&] {
        press("\n");
        return true;
    }));
    ASSERT_EQ(scripted->shown.size(), 1);
    EXPECT_TRUE(scripted->shown[0].startsWith("資料庫錯誤: ")) << scripted->shown[0].toStdString();
    EXPECT_GT(scripted->shown[0].size(), QString("資料庫錯誤: ").size()) << "the engine's text follows";
    EXPECT_TRUE(screen->key_input.isEmpty());
    EXPECT_TRUE(label().isEmpty());
    // Enter "0" now leaves, without asking the catalog again.
    EXPECT_TRUE(platform::deliver_guarded([&] {
        press("0\n");
        return true;
    }));
    EXPECT_EQ(screen->menu_state, "0");
    EXPECT_EQ(scripted->shown.size(), 1);
}

}  // namespace
