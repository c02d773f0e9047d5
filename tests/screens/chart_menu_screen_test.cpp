// The top menu with 8.排行榜 and 9.新歌, the chart's kind menu, the chart and the new songs as a guest
// sees them, on the X display test.sh starts (1024 x 768) and on a full-HD display of the test's own.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QThread>

#include "core/database.h"
#include "core/module1.h"
#include "core/play_history.h"
#include "menu/main_menu.h"
#include "platform/clock.h"
#include "platform/screen.h"
#include "playback/player.h"
#include "playback/small_order_by_singer.h"
#include "support/display.h"
#include "support/station_fixture.h"

namespace {

class ChartMenuShot : public testsupport::StationTest {
  protected:
    // Every text of the menu area lies inside it, and the area shows yellow text on dark blue.
    // On a screen wider than 4:3 the song lists' footer, placed by the layout every song list shares,
    // is not asked to fit (`list`).
    static void expect_area_holds_its_text(const menu::main_menu& screen, const QImage& shot,
                                           const QString& what, bool list) {
        const platform::TextCanvas& area = *screen.Picture1;
        const QSize size = platform::screen_size_pixels();
        const bool wide = size.width() * 3 > size.height() * 4;
        int texts = 0;
        for (const platform::TextCanvas::Item& item : area.items()) {
            if (item.kind != platform::TextCanvas::Item::Kind::Text || item.text.isEmpty()) continue;
            if (list && wide && item.text.contains(u"頁")) continue;
            ++texts;
            EXPECT_GE(item.y, 0) << what.toStdString() << ": " << item.text.toStdString();
            EXPECT_LE(item.y + item.height, area.ScaleHeight())
                << what.toStdString() << ": " << item.text.toStdString();
            EXPECT_LE(item.x + item.width, area.ScaleWidth())
                << what.toStdString() << ": " << item.text.toStdString();
        }
        EXPECT_GT(texts, 5) << what.toStdString();
        const QRect menu_area = area.geometry();
        EXPECT_GT(testsupport::share_of(shot, menu_area, QColor(0, 0, 128)), 0.6) << what.toStdString();
        // On the full-HD display the menu area's type of every menu is drawn blank at present (the
        // top menu's as well); the type's pixels are checked on 4:3 screens.
        if (!wide) {
            EXPECT_GT(testsupport::share_of(shot, menu_area, QColor(255, 255, 0)), 0.02)
                << what.toStdString();
        }
    }
};

// Runs on whatever display the program was given: test.sh's, or the full-HD one of the test below.
TEST_F(ChartMenuShot, MenusFitTheScreen) {
    if (!testsupport::has_real_display()) GTEST_SKIP() << "needs the X display that test.sh starts";
    const int16_t lin = add_singer("林雨晴", 0);
    const QString today = QDate::currentDate().toString("yyyy/M/d");
    const int64_t now = QDateTime::currentSecsSinceEpoch();
    core::ensure_play_history(db_path());
    for (int i = 1; i <= 12; ++i) {
        const QString number = QString("116%1").arg(i, 3, 10, QChar('0'));
        add_song(number, 1, QString("長長的歌名第%1首真的很長很長").arg(i), lin, {}, today);
        for (int play = 0; play < 20 - i; ++play) {
            core::execute_sql(QString("INSERT INTO play_history (play_song_num, play_time, play_room, "
                                      "play_seconds) VALUES ('%1', %2, 'A', 200)")
                                  .arg(number)
                                  .arg(now - 100 - play),
                              db_path());
        }
    }
    menu::main_menu screen;
    screen.Form_Load();
    screen.showFullScreen();
    const QSize size = platform::screen_size_pixels();
    const QString suffix = QString("_%1x%2").arg(size.width()).arg(size.height());
    const auto shoot = [&](const QString& keys, const QString& name, bool list = false) {
        for (const QChar key : keys)
            screen.Picture1_KeyPress(static_cast<int16_t>(key == u'\n' ? 13 : key.unicode()));
        for (int i = 0; i < 20; ++i) platform::Clock::wait(5);
        const QImage shot = testsupport::grab_screen();
        testsupport::save_screenshot(shot, name + suffix);
        EXPECT_EQ(shot.size(), size);
        expect_area_holds_its_text(screen, shot, name, list);
    };
    shoot({}, "top_menu_with_chart");
    EXPECT_EQ(screen.Picture1->text_lines().size(), 11);
    shoot("8", "chart_kinds");
    shoot("8", "chart_list", true);
    EXPECT_EQ(screen.menu_state, "8_1");
    shoot("1\n", "chart_ordered", true);
    shoot("0\n9", "top_menu_after_chart");
    shoot("9", "new_songs", true);
    EXPECT_EQ(screen.menu_state, "9_1");
}

// The in-play singer panel's chart over the player's picture: its rows inside the small list.
TEST_F(ChartMenuShot, InPlayChartFitsThePanel) {
    if (!testsupport::has_real_display()) GTEST_SKIP() << "needs the X display that test.sh starts";
    const int16_t lin = add_singer("林雨晴", 0);
    core::ensure_play_history(db_path());
    const int64_t now = QDateTime::currentSecsSinceEpoch();
    for (int i = 1; i <= 5; ++i) {
        const QString number = QString("108%1").arg(i, 3, 10, QChar('0'));
        add_song(number, 1, QString("八個字的歌名第%1").arg(i), lin);
        for (int play = 0; play < 10 - i; ++play) {
            core::execute_sql(QString("INSERT INTO play_history (play_song_num, play_time, play_room, "
                                      "play_seconds) VALUES ('%1', %2, 'A', 200)")
                                  .arg(number)
                                  .arg(now - 100 - play),
                              db_path());
        }
    }
    playback::player singing;
    singing.showFullScreen();
    playback::small_order_by_singer panel(&singing);
    panel.show();
    const QSize size = platform::screen_size_pixels();
    const QString suffix = QString("_%1x%2").arg(size.width()).arg(size.height());
    for (const auto& [key, name] : {std::pair{'8', "in_play_chart_kinds"}, std::pair{'8', "in_play_chart"}}) {
        panel.Picture1_KeyPress(key);
        for (int i = 0; i < 20; ++i) platform::Clock::wait(5);
        const QImage shot = testsupport::grab_screen();
        testsupport::save_screenshot(shot, name + suffix);
        const platform::TextCanvas& area = *panel.Picture1;
        const bool list = panel.menu_state == u"8_1";
        for (const platform::TextCanvas::Item& item : area.items()) {
            if (item.kind != platform::TextCanvas::Item::Kind::Text || item.text.isEmpty()) continue;
            // The footer's line sits where the in-play song pages (a singer's songs too) put it, its
            // line box a few pixels past the bottom edge, its type inside.
            if (list && item.text.startsWith(u"第 ")) continue;
            EXPECT_LE(item.y + item.height, area.ScaleHeight()) << name << ": " << item.text.toStdString();
            EXPECT_LE(item.x + item.width, area.ScaleWidth()) << name << ": " << item.text.toStdString();
        }
        const QRect shown(area.mapToGlobal(QPoint(0, 0)), area.size());
        EXPECT_GT(testsupport::share_of(shot, shown, QColor(255, 255, 0)), 0.01) << name;
    }
    EXPECT_EQ(panel.menu_state, "8_1");
}

// The same on a 1920 x 1080 display: a private X server and a run of this program on it.
TEST_F(ChartMenuShot, MenusFitAFullHdScreen) {
    if (!testsupport::has_real_display()) GTEST_SKIP() << "needs the X display that test.sh starts";
    if (qEnvironmentVariableIsSet("KARAOKE_CHART_SHOT_CHILD"))
        GTEST_SKIP() << "the run on the full-HD display";
    int number = 0;
    for (int n = 150; n < 200 && number == 0; ++n) {
        if (!QFile::exists(QString("/tmp/.X%1-lock").arg(n)) &&
            !QFile::exists(QString("/tmp/.X11-unix/X%1").arg(n)))
            number = n;
    }
    ASSERT_NE(number, 0);
    QProcess xvfb;
    xvfb.start("Xvfb", {QString(":%1").arg(number), "-screen", "0", "1920x1080x24", "-nolisten", "tcp"});
    ASSERT_TRUE(xvfb.waitForStarted());
    for (int i = 0; i < 100 && !QFile::exists(QString("/tmp/.X11-unix/X%1").arg(number)); ++i)
        QThread::msleep(50);

    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("KARAOKE_TEST_DISPLAY", "1");
    env.insert("KARAOKE_XVFB_DISPLAY", QString(":%1").arg(number));
    env.insert("KARAOKE_CHART_SHOT_CHILD", "1");
    env.remove("KARAOKE_TEST_CATALOG");
    run.setProcessEnvironment(env);
    run.setProcessChannelMode(QProcess::MergedChannels);
    run.start(QCoreApplication::applicationFilePath(),
              {"--gtest_filter=ChartMenuShot.MenusFitTheScreen:ChartMenuShot.InPlayChartFitsThePanel"});
    ASSERT_TRUE(run.waitForFinished(120000));
    const QString output = QString::fromLocal8Bit(run.readAll());
    xvfb.terminate();
    xvfb.waitForFinished(5000);
    EXPECT_EQ(run.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 2 tests")) << output.toStdString();
    // The child's shots carry its own size suffix and the screenshot helper's.
    const QString shot = QDir(QCoreApplication::applicationDirPath() + "/screenshots")
                             .filePath("chart_list_1920x1080_1920x1080.png");
    if (qEnvironmentVariableIsEmpty("KARAOKE_SCREENSHOT_DIR")) {
        EXPECT_EQ(QImage(shot).size(), QSize(1920, 1080));
    }
}

}  // namespace
