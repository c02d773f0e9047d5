// Same-title songs: the registration meets a title already registered under its length.
#include "manage/song_add_same.h"

#include <gtest/gtest.h>

#include <QFile>

#include "core/database.h"
#include "core/lookups.h"
#include "manage/song_add.h"
#include "manage_fixture.h"
#include "playback/small_view.h"

using manage::Song_Add;
using manage::song_add_same;
using platform::Answer;

namespace {

// Follows a new song whose title is already registered: Song_Add's add_do_Click opens the
// song_add_same window, and a handler queued beforehand works in it while that click is still
// running. The new song can be added beside the earlier ones, take over the number of one that is
// deleted, or be dropped. new_song_num carries the number it will get, first its own and after a
// delete the freed one. Replies must be queued before the click that asks, in the order of the
// questions; afterwards the catalog, the media files and the messages are checked.
const QString kKillQuestion =
    "若是刪除舊曲, 則舊曲的歌檔也會從系統中刪除掉!\n而舊曲的曲目編號也會即時讓給新的登錄!!\n請確定";
// Asked only once the earlier song is really gone. No keeps the window open with the new song
// still unregistered.
const QString kReplaceQuestion = "舊曲目已刪除, 是否讓新曲目替換上?";
// Comes ahead of kDropQuestion, and only if an earlier song was deleted in this window.
const QString kDeletedQuestion =
    "原本的歌曲檔及其登錄已經被您刪除了,請問您是否真的要取消這首新進歌曲的新登錄?";
const QString kDropQuestion = "您這新進的歌真的不登錄? 是否真的要算了而進行下一首歌的登錄?";
// Asked last, after the drop itself is settled; the answer decides about the file alone, not about
// closing.
const QString kFileQuestion = "是否要一起刪除這新進歌曲的檔案?";
const QString kSaved = "存入ok! 請進行下一首曲的建檔作業";

class SongAddSameTest : public testsupport::ManageTest {
  protected:
    void SetUp() override {
        ManageTest::SetUp();
        lin = add_singer("林雨晴", 0);
        wang = add_singer("王小明", 1);
        seed();
    }

    // The three earlier songs and the three files, afresh.
    void seed() {
        // Some tests seed again halfway, so the rows they added or replaced must go first, or the
        // fixed numbers would already be taken. The files are made again as well because a test
        // may have deleted them.
        core::execute_sql("DELETE FROM song", db_path());
        old_file_1 = media_file("old1.mpg");
        old_file_2 = media_file("old2.mpg");
        new_file = media_file("new.mpg");
        // In these numbers the first digit is the kind, the next two the length of the title and
        // the last three a running number: 102001 is kind 1, length 2, song 1.
        add_song("102001", 1, "海風", lin, old_file_1);
        add_song("002001", 0, "海風", wang, old_file_2);
        // Shares old_file_2 with 002001, so deleting that song must not delete the file.
        add_song("003001", 0, "海風啊", wang, old_file_2);  // another length: not the same title
    }

    // Registers 海風 (kind 1, length 2) by 林雨晴 from new.mpg; the same-title window goes to `act`.
    void register_same_title(const std::function<void(song_add_same&)>& act) {
        // new_file is read here, so a test can point it at another file before calling this.
        fill(window, 1, 2, "海風", "林雨晴", new_file);
        modals.then<song_add_same>(act);
        window.add_do_Click();
        // The same-title window must have opened, or the handler and the checks in it would never
        // have run.
        EXPECT_TRUE(modals.all_done());
    }

    int16_t lin = 0, wang = 0;
    QString old_file_1, old_file_2, new_file;
    Song_Add window;
};

TEST_F(SongAddSameTest, ListsEveryEarlierSongOfTheTitleAndLengthBesideTheNewOne) {
    register_same_title([&](song_add_same& same) {
        // 102001 is taken, so the next free number for kind 1 and length 2 is 102002.
        EXPECT_EQ(same.new_song_num, "102002");
        EXPECT_EQ(same.new_singer_code, lin);
        EXPECT_EQ(same.new_song_name->text(), "海風");
        // 102001 and 002001 are both listed although their kinds differ; 海風啊 is not.
        ASSERT_EQ(same.org_song_name->count(), 2);
        ASSERT_EQ(same.same_title_songs.size(), 2);
        EXPECT_EQ(same.org_song_name->currentIndex(), 0);
        // The order of the earlier songs is not fixed, so the row is found by number: if row 0
        // holds 102001, the other song is in row 1. same_title_songs and the selector share their
        // indexes.
        const int second = same.same_title_songs[0].number == "102001" ? 1 : 0;
        // Selecting a row must refresh the singer label and the rename box, which are checked
        // below.
        same.org_song_name->setCurrentIndex(second);
        EXPECT_EQ(same.same_title_songs[second].number, "002001");
        EXPECT_EQ(same.org_song_singer_lab->text(), "演唱者:王小明");
        EXPECT_EQ(same.org_renew->text(), "海風");
    });
    EXPECT_EQ(prompter->shown.first(), "海風與編號102001,林雨晴,類似曲名. 請修改或取消登錄!!");
    EXPECT_EQ(songs().size(), 3) << "closed with its close box: nothing registered";
    EXPECT_TRUE(window.song_name->text().isEmpty()) << "registration goes on with the next song";
}

TEST_F(SongAddSameTest, ListsMoreThanTwoThousandEarlierSongs) {
    // Generates the songs 6021 to 6022100 inside the database; with the two seeded songs of that
    // title this makes 2102.
    core::execute_sql(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2100) "
        "INSERT INTO song (song_num, song_kind, song_name, song_text_count, song_singer_code, "
        "song_build_date, song_location) SELECT '602' || i, 6, '海風', 2, 1, '2026/01/01', '' FROM n",
        db_path());
    register_same_title([](song_add_same& same) {
        EXPECT_EQ(same.org_song_name->count(), 2102);
        EXPECT_EQ(same.same_title_songs.size(), 2102);
    });
}

TEST_F(SongAddSameTest, RenamingTheSelectedEarlierSongThenAddingKeepsBoth) {
    register_same_title([&](song_add_same& same) {
        const int first = same.same_title_songs[0].number == "102001" ? 0 : 1;
        same.org_song_name->setCurrentIndex(first);
        // The spaces around the title are trimmed before it is stored and shown, while those
        // inside it stay.
        same.org_renew->setText(" 海風 (舊版) ");
        same.org_modify_Click();
        EXPECT_EQ(prompter->shown.last(), "舊曲名已修改為海風 (舊版)");
        // The row is rewritten in place and stays selected, so a further action still applies to
        // the same song.
        EXPECT_EQ(same.org_song_name->itemText(first), "海風 (舊版)");
        EXPECT_EQ(same.org_song_name->currentIndex(), first);
        EXPECT_EQ(same.org_renew->text(), "海風 (舊版)");
        same.new_add_Click();
    });
    EXPECT_EQ(core::song_name_of("102001"), "海風 (舊版)");
    // The other song of the same title keeps its name, so the rename must go by number and not by
    // title.
    EXPECT_EQ(core::song_name_of("002001"), "海風");
    // arg(lin) fills %1, then the call with two strings fills %2 and %3 in one pass, so a percent
    // sign in the path is not taken for a marker.
    EXPECT_EQ(testsupport::catalog_rows("SELECT * FROM song WHERE song_num = '102002'"),
              QStringList{QString("102002|1|海風|2|%1|%2|%3").arg(lin).arg(manage::today_text(), new_file)});
    EXPECT_EQ(prompter->shown.last(), kSaved);
}

TEST_F(SongAddSameTest, TheNewTitleMayBeEditedBeforeAdding) {
    register_same_title([](song_add_same& same) {
        same.new_song_name->setText("海風 (新版)");
        same.new_add_Click();
    });
    // The edited title is longer, yet the count stays 2: it comes from the registration, like the
    // number, and is not worked out again here.
    EXPECT_EQ(
        testsupport::catalog_rows("SELECT song_name, song_text_count FROM song WHERE song_num = '102002'"),
        QStringList{"海風 (新版)|2"});
}

TEST_F(SongAddSameTest, DeleteAndReplaceHandsTheEarlierNumberAndDeletesItsFile) {
    register_same_title([&](song_add_same& same) {
        const int other_kind = same.same_title_songs[0].number == "002001" ? 0 : 1;
        same.org_song_name->setCurrentIndex(other_kind);
        // The first Yes confirms the delete, the second lets the new song take the freed number at
        // once.
        prompter->answers << Answer::Yes << Answer::Yes;
        same.org_kill_Click();
    });
    // mid(1) skips the similar-title warning that Song_Add gave before the window opened.
    EXPECT_EQ(prompter->shown.mid(1), (QStringList{kKillQuestion, kReplaceQuestion, kSaved}));
    // Only the number is inherited. The new song keeps its own kind 1, even under a number that
    // begins with 0.
    EXPECT_EQ(testsupport::catalog_rows("SELECT * FROM song WHERE song_num = '002001'"),
              QStringList{QString("002001|1|海風|2|%1|%2|%3").arg(lin).arg(manage::today_text(), new_file)})
        << "under the number of a song of another kind";
    // One of three songs was deleted and one added.
    EXPECT_EQ(songs().size(), 3);
    EXPECT_TRUE(QFile::exists(old_file_2)) << "海風啊 still plays from it";
    EXPECT_TRUE(QFile::exists(new_file));
}

TEST_F(SongAddSameTest, ANumberAnotherRoomTookMeanwhileGivesTheNextFreeOneOfTheNewSong) {
    // 新增: the new song's own number 102002 is taken while the window is up.
    register_same_title([&](song_add_same& same) {
        // Adding the row from inside the handler plays the other room: the number was free when
        // the window opened and is taken when 新增 is pressed.
        add_song("102002", 1, "別的歌", wang);
        same.new_add_Click();
        EXPECT_EQ(same.new_song_num, "102003");
    });
    EXPECT_EQ(prompter->shown.last(), "曲目編號 102002 已被別的包廂先登錄了, 這首歌登錄為 102003\n" + kSaved);
    EXPECT_EQ(core::song_name_of("102003"), "海風");

    // 刪除替換: the number the deleted song left is taken before the new song is added.
    seed();
    prompter->shown.clear();
    register_same_title([&](song_add_same& same) {
        same.org_song_name->setCurrentIndex(same.same_title_songs[0].number == "002001" ? 0 : 1);
        // Yes deletes 002001, No declines the immediate replacement, so the window stays open
        // holding the freed number while that is taken again.
        prompter->answers << Answer::Yes << Answer::No;
        same.org_kill_Click();
        ASSERT_EQ(same.new_song_num, "002001");
        add_song("002001", 0, "別的歌", wang);
        same.new_add_Click();
    });
    // The fallback is counted from the new song's own kind and length, giving 102002 and not
    // 002002, the neighbour of the lost number.
    EXPECT_EQ(prompter->shown.last(), "曲目編號 002001 已被別的包廂先登錄了, 這首歌登錄為 102002\n" + kSaved);
    EXPECT_EQ(core::song_name_of("002001"), "別的歌");
    EXPECT_EQ(testsupport::catalog_rows("SELECT song_kind, song_name, song_location FROM song WHERE "
                                        "song_num = '102002'"),
              QStringList{"1|海風|" + new_file});
}

TEST_F(SongAddSameTest, DeleteAndReplaceDeletesTheFileOfTheDeletedSong) {
    register_same_title([&](song_add_same& same) {
        same.org_song_name->setCurrentIndex(same.same_title_songs[0].number == "102001" ? 0 : 1);
        prompter->answers << Answer::Yes << Answer::Yes;
        same.org_kill_Click();
    });
    // No other song plays from old_file_1, so it goes with its row, unlike old_file_2, which 海風啊
    // still needs.
    EXPECT_FALSE(QFile::exists(old_file_1));
    EXPECT_EQ(testsupport::catalog_rows("SELECT song_location FROM song WHERE song_num = '102001'"),
              QStringList{new_file});
}

TEST_F(SongAddSameTest, DeleteAndReplaceKeepsAFileTheNewSongPlaysFrom) {
    // The new song is registered from the very file of the song it replaces. Deleting that file
    // with the old row would leave the new row without media.
    new_file = old_file_1;
    register_same_title([&](song_add_same& same) {
        same.org_song_name->setCurrentIndex(same.same_title_songs[0].number == "102001" ? 0 : 1);
        prompter->answers << Answer::Yes << Answer::Yes;
        same.org_kill_Click();
    });
    EXPECT_TRUE(QFile::exists(old_file_1));
    EXPECT_EQ(testsupport::catalog_rows("SELECT song_location FROM song WHERE song_num = '102001'"),
              QStringList{old_file_1});
}

TEST_F(SongAddSameTest, AFailedDeleteKeepsTheEarlierSongItsFileAndItsNumber) {
    // Makes the delete fail with this text, which has to reach the user inside the message.
    testsupport::refuse_song_deletes("song is locked");
    register_same_title([&](song_add_same& same) {
        same.org_song_name->setCurrentIndex(same.same_title_songs[0].number == "102001" ? 0 : 1);
        // One reply is enough: after a failed delete the replace question is not asked.
        prompter->answers << Answer::Yes;
        same.org_kill_Click();
        EXPECT_TRUE(prompter->shown.last().startsWith("舊曲目無法刪除"))
            << prompter->shown.last().toStdString();
        EXPECT_TRUE(prompter->shown.last().contains("song is locked"));
        // The new song must keep its own number, since 102001 is still in use.
        EXPECT_EQ(same.new_song_num, "102002");
        EXPECT_TRUE(same.Frame1->isEnabled());
        EXPECT_EQ(same.Frame1->title(), "原本歌曲");
    });
    // The file may go only after the row has gone; otherwise the surviving song would point to
    // nothing.
    EXPECT_TRUE(QFile::exists(old_file_1));
    EXPECT_EQ(testsupport::catalog_rows("SELECT song_location FROM song WHERE song_num = '102001'"),
              QStringList{old_file_1});
    EXPECT_EQ(songs().size(), 3);
}

TEST_F(SongAddSameTest, DeleteThenNoLeavesTheNewSongUnregisteredAndDropAsksTheExtraQuestionFirst) {
    // Each case answers Yes one question further than the one before. The window closes once the
    // second question gets a Yes, whatever is said about the file, and the file goes only on the
    // third Yes.
    struct Case {
        QList<Answer> drop_answers;
        QStringList asked;
        bool closed;
        bool file_deleted;
    } cases[] = {
        {{Answer::No}, {kDeletedQuestion}, false, false},
        {{Answer::Yes, Answer::No}, {kDeletedQuestion, kDropQuestion}, false, false},
        {{Answer::Yes, Answer::Yes, Answer::No},
         {kDeletedQuestion, kDropQuestion, kFileQuestion},
         true,
         false},
        {{Answer::Yes, Answer::Yes, Answer::Yes},
         {kDeletedQuestion, kDropQuestion, kFileQuestion},
         true,
         true},
    };
    for (const Case& c : cases) {
        // Every pass deletes 102001 and the last also deletes new.mpg, so the songs, the files and
        // the registration window are all made anew.
        seed();
        Song_Add fresh;
        fill(fresh, 1, 2, "海風", "林雨晴", new_file);
        modals.then<song_add_same>([&](song_add_same& same) {
            // Shown explicitly so that isVisible() can later tell an open window from a closed
            // one.
            same.show();
            same.org_song_name->setCurrentIndex(same.same_title_songs[0].number == "102001" ? 0 : 1);
            prompter->answers << Answer::Yes << Answer::No;
            same.org_kill_Click();
            // The earlier song is gone, so its controls are locked and its number has already
            // passed to the new song.
            EXPECT_FALSE(same.Frame1->isEnabled());
            EXPECT_EQ(same.Frame1->title(), "原本歌曲登錄及檔案已刪除");
            EXPECT_EQ(same.new_song_num, "102001");
            EXPECT_TRUE(same.isVisible());
            // Drops the messages of the delete, leaving only the questions that new_cancel_Click
            // asks.
            prompter->shown.clear();
            prompter->answers << c.drop_answers;
            same.new_cancel_Click();
            EXPECT_EQ(prompter->shown, c.asked);
            EXPECT_EQ(!same.isVisible(), c.closed);
        });
        // The handler runs within this click, so the case and the locals it captures by reference
        // are still alive.
        fresh.add_do_Click();
        EXPECT_EQ(QFile::exists(new_file), !c.file_deleted);
        // Neither the freed number nor the new song's first one may be in use, whichever way the
        // questions were answered.
        EXPECT_TRUE(
            testsupport::catalog_rows("SELECT * FROM song WHERE song_num IN ('102001', '102002')").isEmpty());
    }
}

TEST_F(SongAddSameTest, DropWithoutADeleteAsksTwoQuestionsAndDeletesTheFileOnlyOnTheLastYes) {
    register_same_title([&](song_add_same& same) {
        same.show();
        prompter->shown.clear();
        prompter->answers << Answer::Yes << Answer::No;
        same.new_cancel_Click();
        // kDeletedQuestion is missing because no earlier song was deleted in this window.
        EXPECT_EQ(prompter->shown, (QStringList{kDropQuestion, kFileQuestion}));
        EXPECT_FALSE(same.isVisible());
    });
    EXPECT_TRUE(QFile::exists(new_file));
    EXPECT_EQ(songs().size(), 3);
}

TEST_F(SongAddSameTest, DropKeepsANewFileThatAnEarlierSongPlaysFrom) {
    new_file = old_file_1;
    register_same_title([&](song_add_same& same) {
        // Both questions get a Yes, yet the file must stay: 102001 is still registered and plays
        // from it.
        prompter->answers << Answer::Yes << Answer::Yes;
        same.new_cancel_Click();
    });
    EXPECT_TRUE(QFile::exists(old_file_1));
}

TEST_F(SongAddSameTest, TypingIntoTheTitleSelectorIsRefused) {
    register_same_title([&](song_add_same& same) {
        // The selector only picks a song; a key pressed in it brings a message that points to the
        // rename box instead.
        same.org_song_name_KeyPress();
        EXPECT_EQ(prompter->shown.last(), "您不可以修改本欄位資料, 若想要修改曲名請在下列新曲名修改");
    });
}

TEST_F(SongAddSameTest, EachSongIsPreviewedFromItsOwnFile) {
    register_same_title([&](song_add_same& same) {
        same.org_song_name->setCurrentIndex(same.same_title_songs[0].number == "102001" ? 0 : 1);
        // Queued while the outer handler is still running, as the preview opens from within the
        // same-title window.
        modals.then<playback::small_view>([&](playback::small_view& view) {
            EXPECT_EQ(view.file_to_watch, old_file_1);
            EXPECT_EQ(view.windowTitle(), "瀏覽原本的歌曲檔");
        });
        same.org_view_Click();
        modals.then<playback::small_view>([&](playback::small_view& view) {
            EXPECT_EQ(view.file_to_watch, new_file);
            EXPECT_EQ(view.windowTitle(), "瀏覽新進的歌曲檔");
        });
        same.new_view_Click();
    });
    // Lists the windows in the order they opened, so each preview button must have opened exactly
    // one.
    EXPECT_EQ(modals.shown,
              (QStringList{"manage::song_add_same", "playback::small_view", "playback::small_view"}));
}

TEST_F(SongAddSameTest, ASingerCodeAboveSixteenBitsStaysTheSinger) {
    // Inserted by SQL because the fixture holds singer codes as int16_t. 65537 is 65536 + 1, so
    // cutting it to sixteen bits anywhere on the way would store the song under singer 1.
    core::execute_sql(
        "INSERT INTO singer (singer_code, singer_name, singer_sex) VALUES (65537, '高碼歌手', 1)", db_path());
    fill(window, 1, 2, "海風", "高碼歌手", new_file);
    modals.then<song_add_same>([](song_add_same& same) { same.new_add_Click(); });
    window.add_do_Click();
    EXPECT_EQ(testsupport::catalog_rows("SELECT song_singer_code FROM song WHERE song_num = '102002'"),
              QStringList{"65537"});
}

}  // namespace
