// The manager hub, reached from the main screen's "管理模式", and the song counts.
#include "manage/manager_menu.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>

#include "core/database.h"
#include "manage/batch_registe.h"
#include "manage/manager_pin.h"
#include "manage/manager_song_statu.h"
#include "manage/singer_modify.h"
#include "manage/song_add.h"
#include "manage/song_modify.h"
#include "manage_fixture.h"
#include "support/menu_fixture.h"

using manage::manager_menu;
using manage::manager_song_statu;

namespace {

class ManagerMenuTest : public testsupport::MenuTest {
  protected:
    void SetUp() override {
        MenuTest::SetUp();
        screen->set_manager_opener([this](menu::main_menu& main) {
            manage::open_manager_mode(&main, gate, [this] { ++program_ends; });
        });
    }

    testsupport::ScopedPrompter prompter;
    testsupport::ModalScript modals;
    manage::ManagerPinGate gate;
    int program_ends = 0;
};

TEST_F(ManagerMenuTest, TheManagerButtonOpensTheHubAtEightyPercentOfTheScreen) {
    modals.then<manager_menu>([](manager_menu& hub) {
        EXPECT_EQ(hub.windowTitle(), "Zintar's Karaoke Manager Mode");
        EXPECT_NEAR(hub.width(), 0.8 * 1024, 1);
        EXPECT_EQ(hub.print_start_date->text(), manage::today_text());
        EXPECT_TRUE(hub.keyword->text().isEmpty());
        QStringList captions;
        for (QPushButton* b : {hub.Song_Add, hub.Song_modify_by_singer, hub.Command3, hub.Command4,
                               hub.batch_reg, hub.print_new, hub.print_all, hub.Command1, hub.Command2}) {
            captions << b->text();
            EXPECT_EQ(b->font().family(), "標楷體");
            EXPECT_TRUE(hub.rect().contains(QRect(b->mapTo(&hub, QPoint(0, 0)), b->size())))
                << b->text().toStdString();
        }
        EXPECT_EQ(captions,
                  (QStringList{"新增歌曲", "修改刪除歌曲資料", "修改刪除歌手資料", "查看曲目數狀況",
                               "批次登錄", "條件列印", "列印全部目錄", "回主目錄", "離開點歌系統"}));
        EXPECT_EQ(hub.Frame1->title(), "條件列印功能");
        hub.show();
        hub.Command1_Click();
        EXPECT_FALSE(hub.isVisible()) << "回主目錄 closes the hub";
    });
    screen->manager_Click();
    EXPECT_TRUE(modals.all_done());
    EXPECT_EQ(program_ends, 0);
    EXPECT_TRUE(prompter->shown.isEmpty());
    EXPECT_TRUE(screen->Timer1.isActive());
}

TEST_F(ManagerMenuTest, EveryButtonOpensItsWindowOrStartsItsPrint) {
    modals.then<manager_menu>([&](manager_menu& hub) {
        // The two prints start by asking single- or double-sided; no answer (Cancel) prints nothing.
        for (QPushButton* b : {hub.print_all, hub.print_new}) {
            prompter->shown.clear();
            b->click();
            EXPECT_EQ(prompter->shown, QStringList{"請問您是否要印成雙面?"}) << b->text().toStdString();
        }
        modals.then<manage::Song_Add>(
            [](manage::Song_Add& window) { EXPECT_EQ(window.windowTitle(), "新增歌曲"); });
        hub.Song_Add->click();
        modals.then<manage::song_modify>(
            [](manage::song_modify& window) { EXPECT_EQ(window.windowTitle(), "歌曲資料新增修改"); });
        hub.Song_modify_by_singer->click();
        modals.then<manage::singer_modify>(
            [](manage::singer_modify& window) { EXPECT_EQ(window.windowTitle(), "歌手資料管理"); });
        hub.Command3->click();
        modals.then<manager_song_statu>(
            [](manager_song_statu& window) { EXPECT_EQ(window.windowTitle(), "曲目狀況"); });
        hub.Command4->click();
        modals.then<manage::batch_registe>(
            [](manage::batch_registe& window) { EXPECT_EQ(window.windowTitle(), "披次登錄功能"); });
        hub.batch_reg->click();
    });
    screen->manager_Click();
    EXPECT_EQ(modals.shown,
              (QStringList{"manage::manager_menu", "manage::Song_Add", "manage::song_modify",
                           "manage::singer_modify", "manage::manager_song_statu", "manage::batch_registe"}));
}

TEST_F(ManagerMenuTest, LeavingTheStationAsksAndOnlyYesEndsTheProgram) {
    const struct Case {
        platform::Answer answer;
        int ends;
    } cases[] = {{platform::Answer::No, 0}, {platform::Answer::Cancel, 0}, {platform::Answer::Yes, 1}};
    for (const Case& c : cases) {
        program_ends = 0;
        prompter->shown.clear();
        prompter->answers.enqueue(c.answer);
        modals.then<manager_menu>([&](manager_menu& hub) {
            hub.show();
            hub.Command2->click();
            EXPECT_EQ(prompter->shown, QStringList{"確定要離開點歌系統嗎?"});
            EXPECT_EQ(program_ends, c.ends);
            EXPECT_EQ(hub.isVisible(), c.ends == 0) << "否 keeps the hub";
        });
        screen->manager_Click();
        EXPECT_EQ(program_ends, c.ends);
    }
    EXPECT_TRUE(modals.all_done());
}

// The hub and the counts through the real modal loops: each window waits in its own loop and closing it
// returns to the one below.
TEST_F(ManagerMenuTest, TheWindowsNestInRealModalLoops) {
    platform::ModalHook none = platform::set_modal_hook({});
    QStringList seen;
    // Each step first books the next one: a click below waits in the loop of the window it opens. The
    // steps belong to `steps`, so none is left over once the test ends.
    QObject steps;
    std::function<void()> step = [&] {
        QTimer::singleShot(20, &steps, step);
        QWidget* top = QApplication::activeModalWidget();
        if (auto* counts = qobject_cast<manager_song_statu*>(top)) {
            seen << "counts:" + counts->Picture1->text_lines().value(0);
            counts->Command1->click();
        } else if (auto* hub = qobject_cast<manager_menu*>(top)) {
            if (seen.isEmpty()) {
                seen << "hub";
                hub->Command4->click();  // returns when the counts are closed
                seen << "hub again";
            } else if (seen.last() == "hub again") {
                seen << "leave";
                prompter->answers.enqueue(platform::Answer::Yes);
                hub->Command2->click();
            }
        }
    };
    QTimer::singleShot(20, &steps, step);
    screen->manager_Click();
    platform::set_modal_hook(none);
    EXPECT_EQ(seen, (QStringList{"hub", "counts:目前您的系統中共有 0 首歌", "hub again", "leave"}));
    EXPECT_EQ(program_ends, 1);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

class SongCountTest : public testsupport::ManageTest {
  protected:
    QStringList counted() {
        manager_song_statu window;
        window.show();
        return window.Picture1->text_lines();
    }
};

TEST_F(SongCountTest, AnEmptyCatalogCountsZeroEverywhere) {
    EXPECT_EQ(counted(),
              (QStringList{"目前您的系統中共有 0 首歌", "其中....", "台語類有 0 首歌 ; 國語類有 0 首歌",
                           "客語類有 0 首歌 ;英語類有 0 首歌", "日語類有 0 首歌 ; 兒類有 0 首歌",
                           "其它類有 0 首歌", "粵語類有 0 首歌"}));
}

TEST_F(SongCountTest, CountsEachKindAndAKindOutsideTheListOnlyInTheTotal) {
    core::execute_sql(
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 9) "
        "INSERT INTO song (song_num, song_kind, song_name, song_text_count, song_singer_code, "
        "song_build_date, song_location) SELECT 'k' || i || '-' || j, i, 't', 1, 1, '', '' "
        "FROM n JOIN (SELECT 1 AS j UNION SELECT 2 UNION SELECT 3) AS m ON j <= (i % 3) + 1 OR i = 1",
        db_path());
    // Kinds 0..9 hold 1, 3, 3, 1, 2, 3, 1, 2, 3, 1 songs: 20 in all, 4 of them (kinds 8 and 9) in
    // no kind line.
    EXPECT_EQ(counted(),
              (QStringList{"目前您的系統中共有 20 首歌", "其中....", "台語類有 1 首歌 ; 國語類有 3 首歌",
                           "客語類有 3 首歌 ;英語類有 1 首歌", "日語類有 2 首歌 ; 兒類有 3 首歌",
                           "其它類有 1 首歌", "粵語類有 2 首歌"}));
}

TEST_F(SongCountTest, IsSeventyPercentOfTheScreenAndPrintsOnceWhenShown) {
    add_song("104001", 1, "月光小路", 1);
    manager_song_statu window;
    EXPECT_NEAR(window.width(), 0.7 * 1024, 1);
    EXPECT_TRUE(window.Picture1->text_lines().isEmpty()) << "counts when shown";
    window.show();
    EXPECT_EQ(window.Picture1->text_lines().first(), "目前您的系統中共有 1 首歌");
    add_song("104002", 1, "月光大路", 1);
    window.hide();
    window.show();
    EXPECT_EQ(window.Picture1->text_lines().size(), 7);
    EXPECT_EQ(window.Picture1->text_lines().first(), "目前您的系統中共有 1 首歌");
    window.Command1_Click();
    EXPECT_FALSE(window.isVisible());
}

}  // namespace
