/*
 * Checks the station's shared state and its small helpers: start-up values, kind names and codes,
 * text replacement and SQL quoting, file tests, timed waits and widget scaling. The helpers are
 * called directly and judged by what they return or by what they change in m1() or in a widget.
 */
#include "core/module1.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTimer>

#include "core/settings.h"
#include "platform/clock.h"
#include "platform/fonts.h"
#include "support/station_fixture.h"

using namespace core;

namespace {

class SharedStateTest : public testsupport::StationTest {};

TEST_F(SharedStateTest, InitGlobalsSetsConstantsAndKinds) {
    // A wrong value is put in first, so that finding 500 shows init_globals() wrote it.
    m1().max_page = 3;
    init_globals();
    EXPECT_EQ(m1().max_page, 500);
    EXPECT_EQ(m1().lines_per_page, 8);
    // A room of a venue reads the shared catalog its settings name.
    EXPECT_EQ(m1().db_path,
              testsupport::catalog_on_server() ? catalog_setting() : m1().app_dir + "karaoke.mdb");
    // The slash matters because file names are appended to app_dir directly, as in the db_path
    // check above.
    EXPECT_TRUE(m1().app_dir.endsWith('/'));
    const QStringList kinds = {"台語", "國語", "客語", "英語", "日語", "兒歌", "其它", "粵語"};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(m1().kind_names[i], kinds[i]);
    for (int i = 8; i <= 10; ++i) EXPECT_TRUE(m1().kind_names[i].isEmpty());
}

// The code is the name's index in kind_names. Only the whole name matches: a trailing space or a
// lone first character gives -1.
TEST_F(SharedStateTest, KindCodeOfNamesExactly) {
    struct Case {
        QString name;
        int16_t code;
    } cases[] = {{"台語", 0}, {"粵語", 7}, {"其它", 6}, {"國語 ", -1}, {"", -1}, {"國", -1}};
    for (const Case& c : cases) EXPECT_EQ(kind_code_of(c.name), c.code) << c.name.toStdString();
}

// Replaced text is not searched again. Otherwise turning ' into '' would find a new quote each
// time and never end.
TEST_F(SharedStateTest, ReplaceCharCases) {
    struct Case {
        QString text, find, replacement, expected;
    } cases[] = {
        {"O'Neil's", "'", "''", "O''Neil''s"},
        {"no match", "'", "''", "no match"},
        {"", "'", "''", ""},
        {"a:b:c", ":", "", "abc"},
        {"許功蓋", "功", "_", "許_蓋"},
    };
    for (const Case& c : cases) EXPECT_EQ(replace_char(c.text, c.find, c.replacement), c.expected);
    // sql_text doubles the inner quote and also adds the outer pair, so callers must not add
    // quotes of their own.
    EXPECT_EQ(sql_text("it's"), "'it''s'");
}

TEST_F(SharedStateTest, FileExistsAnswersFlags) {
    QFile file(path("here.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_EQ(file_exists(path("here.txt")), kTrue);
    EXPECT_EQ(file_exists("here.txt"), kTrue) << "bare names are found in the current folder";
    EXPECT_EQ(file_exists(path("absent.txt")), kFalse);
    EXPECT_EQ(file_exists(dir_.path()), kFalse) << "a folder is not a readable file";
    EXPECT_EQ(file_exists(""), kFalse);
}

// Both callbacks are queued before the wait and can run only if wait_seconds processes events.
TEST_F(SharedStateTest, WaitSecondsLastsItsScaledTimeAndHandlesEventsMeanwhile) {
    // What a waiting procedure needs: a timer that falls due and an event posted before the wait both
    // run during it, and the wait is not cut short by them.
    bool timer_ran = false;
    bool posted_ran = false;
    QTimer::singleShot(0, [&timer_ran] { timer_ran = true; });
    QMetaObject::invokeMethod(
        qApp, [&posted_ran] { posted_ran = true; }, Qt::QueuedConnection);
    QElapsedTimer elapsed;
    elapsed.start();
    wait_seconds(3);
    // The wait is scaled by the test clock: at a scale of 0.1, three seconds must last at least
    // 300 ms.
    EXPECT_GE(elapsed.elapsed(), static_cast<qint64>(3000 * platform::Clock::scale()));
    EXPECT_TRUE(timer_ran);
    EXPECT_TRUE(posted_ran);
}

TEST_F(SharedStateTest, ScaleControlScalesGeometryAndFont) {
    QWidget parent;
    QPushButton button(&parent);
    button.setGeometry(10, 20, 100, 40);
    platform::set_widget_font(&button, platform::kMingFace, 12);
    // Position and size are both multiplied: 10, 20, 100, 40 become 15, 30, 150, 60, and the font
    // goes from 12 to 18. The face changes too, from Ming to Kai.
    scale_control(&button, 1.5f);
    EXPECT_EQ(button.geometry(), QRect(15, 30, 150, 60));
    EXPECT_DOUBLE_EQ(platform::widget_font_size(&button), 18);
    EXPECT_EQ(button.font().family(), platform::kKaiFace);
    scale_control(nullptr, 2.0f);  // nothing to scale: no crash
}

}  // namespace
