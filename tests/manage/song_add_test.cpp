// Song registration: numbering, the four checks, what a save stores, and the singer on the way.
#include "manage/song_add.h"

#include <gtest/gtest.h>

#include <QTest>

#include "core/database.h"
#include "core/lookups.h"
#include "core/registration.h"
#include "manage/singer_picker.h"
#include "manage/song_add_same.h"
#include "manage/song_number.h"
#include "manage_fixture.h"

using manage::Song_Add;

namespace {

// Queued window handlers and recorded messages come from the ManageTest base. The one helper here
// fills a number prefix in bulk, for the test that needs every three-digit sequence number taken.
class SongAddTest : public testsupport::ManageTest {
  protected:
    // `count` songs numbered prefix + 001 ... in one statement.
    void add_numbered_songs(const QString& prefix, int count) {
        // Adding 1000 and cutting off the first digit pads the sequence number: i = 7 gives 1007
        // and then "007". That holds up to 999; i = 1001 would give "001" a second time. The first
        // row is selected before the limit is tested, so a count of 0 still inserts one song. Kind
        // 1 and length 5 are fixed, which fits the prefix "105" only.
        core::execute_sql(
            QStringLiteral(
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                "INSERT INTO song (song_num, song_kind, song_name, song_text_count, "
                "song_singer_code, song_build_date, song_location) "
                "SELECT '%2' || substr(CAST(1000 + i AS TEXT), 2, 3), 1, 'x' || i, 5, 1, '2026/01/01', '' "
                "FROM n")
                .arg(count)
                .arg(prefix),
            db_path());
    }
};

TEST_F(SongAddTest, TheNumberIsTheSmallestFreeSequenceNumberOfItsPrefix) {
    const int16_t singer = add_singer("林雨晴", 0);
    add_song("105001", 1, "一二三四五", singer);
    add_song("105002", 1, "二二三四五", singer);
    // Leaves 105003 free between taken numbers, so a number made from the count of songs (105004)
    // or from the highest one (105005) would fail the first case.
    add_song("105004", 1, "四二三四五", singer);
    add_song("205001", 2, "客家五個字", singer);
    struct Case {
        // The prefix is the kind digit and the length in two digits, followed by the sequence
        // number: kind 0 with length 12 gives "012" and then "001". Kind 2 counts on its own, so
        // 205001 does not disturb the 105 numbers.
        int kind, length;
        const char* expected;
    } cases[] = {{1, 5, "105003"}, {2, 5, "205002"}, {0, 12, "012001"}, {7, 30, "730001"}};
    for (const Case& c : cases) {
        Song_Add window;
        pick(window, c.kind, c.length);
        EXPECT_EQ(window.song_code->text(), c.expected) << c.kind << "/" << c.length;
        EXPECT_TRUE(window.song_code->isEnabled());
    }
}

TEST_F(SongAddTest, AboveNineHundredNinetyNineTheSequenceGetsAFourthDigit) {
    add_numbered_songs("105", 999);
    EXPECT_EQ(core::next_song_number(1, 5), "1051000");
    // As text "105999" sorts after "1051000", so a search for the highest number by text would
    // offer 1051000 again. The next expectation holds only if sequence numbers are compared as
    // numbers.
    add_song("1051000", 1, "千", 1);
    EXPECT_EQ(core::next_song_number(1, 5), "1051001");
    core::execute_sql("DELETE FROM song WHERE song_num = '105500'", db_path());
    EXPECT_EQ(core::next_song_number(1, 5), "105500") << "a gap is filled first";
}

TEST_F(SongAddTest, TheNumberBoxIsGreyAndEmptyUntilBothListsArePickedAndFollowsEveryChange) {
    Song_Add window;
    EXPECT_FALSE(window.song_code->isEnabled());
    EXPECT_FALSE(window.lb_song_code->isEnabled());
    EXPECT_TRUE(window.song_code->text().isEmpty());

    window.song_kind->setCurrentIndex(3);
    // Setting a combo box index from code does not emit activated, so the test calls the click and
    // focus handlers itself, in the order a user would cause them.
    window.song_kind_Click();
    window.song_kind_LostFocus();
    EXPECT_FALSE(window.song_code->isEnabled()) << "only the kind is picked";
    EXPECT_TRUE(window.song_code->text().isEmpty());

    // The length list starts at 1, so index 1 is length 2 and, with kind 3, gives 302001. Index 9
    // further down is length 10 and gives 410001.
    window.song_text_count->setCurrentIndex(1);
    window.song_text_count_Click();
    window.song_text_count_LostFocus();
    EXPECT_TRUE(window.song_code->isEnabled());
    EXPECT_EQ(window.song_code->text(), "302001");

    window.song_kind->setCurrentIndex(4);
    window.song_kind_Click();
    window.song_kind_LostFocus();
    EXPECT_EQ(window.song_code->text(), "402001") << "a new kind, a new prefix";
    window.song_text_count->setCurrentIndex(9);
    window.song_text_count_Click();
    window.song_text_count_LostFocus();
    EXPECT_EQ(window.song_code->text(), "410001");
}

TEST_F(SongAddTest, PickingAnEntryWithTheMouseRegeneratesTheNumberAtOnce) {
    Song_Add window;
    window.song_kind->setCurrentIndex(1);
    // Emitting activated takes the path of a real mouse pick through the window's own connections.
    // No focus handler is called here, so the number has to be there from the signals alone: kind
    // 1 and index 4, length 5, give 105001.
    emit window.song_kind->activated(1);
    window.song_text_count->setCurrentIndex(4);
    emit window.song_text_count->activated(4);
    EXPECT_EQ(window.song_code->text(), "105001");
}

TEST_F(SongAddTest, EachCheckStopsTheSaveWithItsMessageAndChangesNothing) {
    // The singer of every case is registered beforehand, so an unknown name cannot open the
    // registration window and hide the check under test.
    add_singer("林雨晴", 0);
    const QString file = media_file("a.mpg");
    // Each case spoils one input, except "no kind", which lacks the length too: its message shows
    // that the kind is asked for before the length.
    struct Case {
        const char* what;
        QString date;
        int picked;  // 0: neither list, 1: the kind only, 2: both
        QString title;
        QString location;
        const char* message;
    } cases[] = {
        {"a date that is no date", "2026/02/30", 2, "海風", file, "請指定好日期"},
        {"a date in no date form", "明天", 2, "海風", file, "請指定好日期"},
        {"no kind", "2026/12/01", 0, "海風", file, "請選好種類"},
        {"no length", "2026/12/01", 1, "海風", file, "請選好字數"},
        {"no title", "2026/12/01", 2, "", file, "請輸入正確的曲目名"},
        {"a file that is not there", "2026/12/01", 2, "海風", path("media/missing.mpg"),
         "您所指定的檔案並不存在ㄛ!"},
    };
    for (const Case& c : cases) {
        // The whole list of messages is compared below, so those of the case before have to go
        // first.
        prompter->shown.clear();
        Song_Add window;
        if (c.picked == 2) pick(window, 1, 2);
        if (c.picked == 1) {
            window.song_kind->setCurrentIndex(1);
            window.song_kind_Click();
            window.song_kind_LostFocus();
        }
        window.song_build_date->setText(c.date);
        window.song_name->setText(c.title);
        window.singer_name->setText("林雨晴");
        window.song_location->setText(c.location);
        window.add_do_Click();
        EXPECT_EQ(prompter->shown, QStringList{c.message}) << c.what;
        EXPECT_TRUE(songs().isEmpty()) << c.what;
        EXPECT_EQ(window.song_name->text(), c.title) << c.what << ": the inputs stay";
        EXPECT_EQ(window.song_build_date->text(), c.date) << c.what;
    }
    // Looks back over all the cases: a refused save must end before any further window opens.
    EXPECT_TRUE(modals.shown.isEmpty());
}

TEST_F(SongAddTest, ASaveStoresTheRowWithTheChosenLengthAndStartsTheNextSong) {
    const int16_t singer = add_singer("林雨晴", 0);
    const QString file = media_file("a.mpg");
    Song_Add window;
    // Length 5 is picked for a title of two characters on purpose, so the stored 5 can only come
    // from the list and not from counting the title. The spaces around the singer and the path
    // test the trimming.
    fill(window, 1, 5, "海風", " 林雨晴 ", "  " + file + " ");
    window.song_build_date->setText("2005/3/5");
    window.add_do_Click();
    EXPECT_EQ(prompter->shown, QStringList{"存入ok! 請進行下一首曲的建檔作業"});
    // The fields are number, kind, title, length, singer code, date and path. The typed 2005/3/5
    // has to come back with month and day in two digits.
    EXPECT_EQ(songs(), QStringList{QString("105001|1|海風|5|%1|2005/03/05|%2").arg(singer).arg(file)})
        << "length 5 as chosen, the date in the stored form, the path trimmed";

    EXPECT_EQ(window.song_build_date->text(), manage::today_text());
    EXPECT_EQ(window.song_kind->currentIndex(), -1);
    EXPECT_EQ(window.song_text_count->currentIndex(), -1);
    // Clearing the selection must not empty the lists: the eight kinds and thirty lengths have to
    // be there for the next song.
    EXPECT_EQ(window.song_kind->count(), 8);
    EXPECT_EQ(window.song_text_count->count(), 30);
    EXPECT_TRUE(window.song_name->text().isEmpty());
    EXPECT_EQ(window.singer_name->text(), " 林雨晴 ") << "the singer stays for the next song";
    // Trimmed before comparing, so the test does not settle whether the box keeps the spaces that
    // were typed around the path.
    EXPECT_EQ(window.song_location->text().trimmed(), file);

    // Saving again without picking the lists never reuses the number left in the box.
    window.song_name->setText("山風");
    window.add_do_Click();
    EXPECT_EQ(prompter->shown.last(), "請選好種類");
    EXPECT_EQ(songs().size(), 1);
}

TEST_F(SongAddTest, ANumberAnotherRoomTookMeanwhileGivesTheNextFreeOneAndTheManagerIsTold) {
    const int16_t singer = add_singer("林雨晴", 0);
    const QString file = media_file("a.mpg");
    Song_Add window;
    // The number in the box is worked out here, at filling time, and is only a proposal: the save
    // has to look again, because another room may write in between.
    fill(window, 1, 4, "月光小路", "林雨晴", file);
    ASSERT_EQ(window.song_code->text(), "104001");
    add_song("104001", 1, "另一包廂的歌", singer);  // registered in another room after the box was filled
    window.add_do_Click();
    // One message with two lines, not two messages: the list holds a single entry with a line
    // break in it.
    EXPECT_EQ(prompter->shown, QStringList{"曲目編號 104001 已被別的包廂先登錄了, 這首歌登錄為 104002\n"
                                           "存入ok! 請進行下一首曲的建檔作業"});
    // The song of the other room has to keep its number and title; the new one moves on to 104002
    // instead of overwriting it.
    EXPECT_EQ(core::song_name_of("104001"), "另一包廂的歌");
    EXPECT_EQ(core::song_name_of("104002"), "月光小路");
    EXPECT_EQ(songs().size(), 2);
}

TEST_F(SongAddTest, ATitleWithASingleQuoteIsStoredAndFoundAgain) {
    const int16_t singer = add_singer("O'Neil", 3);
    const QString file = media_file("quote.mpg");
    Song_Add window;
    fill(window, 3, 10, "Don't Stop", "O'Neil", file);
    window.add_do_Click();
    ASSERT_EQ(prompter->shown, QStringList{"存入ok! 請進行下一首曲的建檔作業"});
    EXPECT_EQ(core::song_name_of("310001"), "Don't Stop");
    // Sections count from 0, so section 4 of the row is the singer code. It shows that the name
    // with the quote was matched to the registered singer.
    EXPECT_EQ(songs().first().section('|', 4, 4).toInt(), singer);

    // The same title again is found, quote and all, and goes to the same-title window.
    fill(window, 3, 10, "Don't Stop", "O'Neil", file);
    // The handler is queued before the click because the window opens and closes inside
    // add_do_Click. It only looks and chooses nothing, so the save ends with the message that
    // names the earlier song.
    modals.then<manage::song_add_same>([](manage::song_add_same& same) {
        EXPECT_EQ(same.org_song_name->count(), 1);
        EXPECT_EQ(same.org_song_name->itemText(0), "Don't Stop");
    });
    window.add_do_Click();
    EXPECT_EQ(prompter->shown.last(), "Don't Stop與編號310001,O'Neil,類似曲名. 請修改或取消登錄!!");
    EXPECT_TRUE(modals.all_done());
}

TEST_F(SongAddTest, TheSameTitleTestTakesPercentAndUnderscoreLiterally) {
    const int16_t singer = add_singer("林雨晴", 0);
    add_song("103001", 1, "A1B", singer);
    add_song("106001", 1, "50%off", singer);
    const QString file = media_file("a.mpg");
    struct Case {
        QString title;
        int length;
        bool same;
    } cases[] = {{"A_B", 3, false}, {"5%", 6, false}, {"50%", 6, true}, {"A1B", 3, true}, {"A1B", 4, false}};
    for (const Case& c : cases) {
        prompter->shown.clear();
        modals.shown.clear();
        Song_Add window;
        fill(window, 1, c.length, c.title, "林雨晴", file);
        window.add_do_Click();
        EXPECT_EQ(modals.shown.contains("manage::song_add_same"), c.same) << c.title.toStdString();
        EXPECT_EQ(prompter->shown.first() == "存入ok! 請進行下一首曲的建檔作業", !c.same)
            << c.title.toStdString();
    }
    // 103001 was taken at the start, so the first case got 103002; the refused "A1B" of length 3
    // used no number.
    EXPECT_EQ(core::song_name_of("103002"), "A_B");
}

TEST_F(SongAddTest, AnUnknownSingerIsRegisteredOnTheSpotWithTheTrimmedName) {
    const QString file = media_file("a.mpg");
    Song_Add window;
    fill(window, 0, 4, "月光小路", "  新人歌手 ", file);
    modals.then<manage::singer_add>([](manage::singer_add& registration) {
        EXPECT_EQ(registration.singer_name->text(), "新人歌手") << "prefilled, trimmed";
        EXPECT_EQ(registration.singer_sex->currentIndex(), -1);
        // The index is what gets stored as the singer's sex, hence the "|2" expected in the singer
        // row below.
        registration.singer_sex->setCurrentIndex(2);
        registration.Command1_Click();
    });
    window.add_do_Click();
    ASSERT_TRUE(modals.all_done());
    ASSERT_EQ(singers().size(), 1);
    // Section 1 onwards leaves out the code, which registration assigns. The song row below takes
    // that code from the singer row, which proves that the two are linked.
    EXPECT_EQ(singers().first().section('|', 1), "新人歌手|2");
    EXPECT_EQ(window.singer_name->text(), "新人歌手") << "the registered name was written back";
    EXPECT_EQ(songs(),
              QStringList{QString("004001|0|月光小路|4|%1|%2|%3")
                              .arg(singers().first().section('|', 0, 0), manage::today_text(), file)});
}

TEST_F(SongAddTest, ClosingSingerRegistrationWithoutRegisteringEndsTheSaveWithAMessage) {
    const QString file = media_file("a.mpg");
    Song_Add window;
    fill(window, 0, 4, "月光小路", "新人歌手", file);
    modals.then<manage::singer_add>([](manage::singer_add&) {});  // closed with its close box
    window.add_do_Click();
    // Neither table may keep a row after this: the song is not stored without its singer, and the
    // singer was never confirmed.
    EXPECT_EQ(prompter->shown, QStringList{"演唱者 \"新人歌手\" 沒有登錄, 這首歌沒有存入"});
    EXPECT_TRUE(songs().isEmpty());
    EXPECT_TRUE(singers().isEmpty());
    EXPECT_EQ(window.song_name->text(), "月光小路") << "the inputs stay for another try";
    EXPECT_EQ(window.song_code->text(), "004001");
}

TEST_F(SongAddTest, BrowseSetsTheFileAndEnterInTheFileBoxSaves) {
    add_singer("林雨晴", 0);
    const QString file = media_file("chosen.mpg");
    Song_Add window;
    // One answer is queued for two clicks, so the second file dialog finds none and counts as
    // cancelled.
    prompter->files.enqueue(file);
    window.Command1_Click();
    EXPECT_EQ(prompter->dialog_titles, QStringList{"選擇檔案"});
    EXPECT_EQ(window.song_location->text(), file);
    window.Command1_Click();  // cancelled: the file chosen last time
    EXPECT_EQ(window.song_location->text(), file);

    fill(window, 1, 2, "海風", "林雨晴", "");
    // 13 is the character code of Enter.
    window.song_location_KeyPress(13);
    EXPECT_TRUE(prompter->shown.isEmpty()) << "Enter in an empty file box does nothing";
    window.song_location->setText(file);
    window.song_location_KeyPress(13);
    EXPECT_EQ(prompter->shown, QStringList{"存入ok! 請進行下一首曲的建檔作業"});
    EXPECT_EQ(songs().size(), 1);

    // Filled again because the save before cleared the title and both lists. The title is a new
    // one, so the same-title window stays out of the way.
    fill(window, 1, 2, "山風", "林雨晴", file);
    QTest::keyClick(window.song_location, Qt::Key_Return);  // Enter typed in the box
    EXPECT_EQ(songs().size(), 2);
}

TEST_F(SongAddTest, SelectGoesThroughThePickerIntoTheSingerBox) {
    add_singer("王小明", 1);
    add_singer("林雨晴", 0);
    Song_Add window;
    window.singer_name->setText("林");
    modals.then<manage::song_add_check_singer_name>([](manage::song_add_check_singer_name& picker) {
        // The list is filled on activation from the text typed in the singer box, and the test
        // triggers that itself. Of the two singers only one begins with that text. A failed ASSERT
        // leaves just this handler, not the test.
        picker.Form_Activate();
        ASSERT_EQ(picker.List1->count(), 1);
        picker.List1->setCurrentRow(0);
        picker.List1_DblClick();
    });
    window.check_singr_name_Click();
    EXPECT_EQ(window.singer_name->text(), "林雨晴");
}

}  // namespace
