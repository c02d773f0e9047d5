// Song maintenance: finding songs, choosing one, saving it with its checks, deleting it with or without
// its file, the singer on the way, and the preview.
#include "manage/song_modify.h"

#include <gtest/gtest.h>

#include <QFile>

#include "core/database.h"
#include "core/lookups.h"
#include "manage/singer_picker.h"
#include "manage_fixture.h"
#include "playback/small_view.h"

using manage::song_modify;
using platform::Answer;

namespace {

// Drives the song maintenance window against a small fixed catalogue: searching, choosing a
// result, editing, saving, deleting and previewing. A test usually calls choose(), which searches
// for a number, double-clicks the result and runs the timer that fills the edit area; it then
// changes boxes, clicks a key and compares the messages with song_row() or songs(). Answers, files
// and handlers for modal windows must be queued before the click that uses them. One window serves
// a whole test, so keywords, list and choice carry over from step to step.
class SongModifyTest : public testsupport::ManageTest {
  protected:
    // The base fixture is set up first, since the rows need its catalogue. Singers go in before
    // songs because the songs store the codes that add_singer returns.
    void SetUp() override {
        ManageTest::SetUp();
        lin = add_singer("林雨晴", 0);
        wang = add_singer("王小明", 1);
        add_song("102001", 1, "海風", lin, "/m/1.mpg");
        add_song("102002", 1, "月光", lin, "/m/2.mpg");
        add_song("104001", 1, "海風吹過", lin, "/m/3.mpg");
        add_song("105001", 1, "春天的約定", wang, "/m/4.mpg");
        add_song("102003", 1, "海鷗", wang, "/m/5.mpg");
        // The leading blank is deliberate: it makes the title sort first, and it keeps the title
        // out of a search for "海", which is compared with the beginning of titles.
        add_song("003001", 0, " 海邊", wang, "/m/6.mpg");
        add_song("102009", 1, "海灘", 99, "/m/7.mpg");  // its singer is gone
    }

    // Pairs each list entry with the number at the same position in found_song_nums, since a row
    // of List1 is tied to its song only by position. value() gives an empty text past the end, so
    // a short number list shows up as a failed comparison and not as a crash.
    QStringList search(const QString& singer, const QString& song) {
        window.keyword_singer->setText(singer);
        window.keyword_song->setText(song);
        window.key_search_Click();
        QStringList entries;
        for (int j = 0; j < window.List1->count(); ++j)
            entries << window.List1->item(j)->text() + " = " + window.found_song_nums.value(j);
        EXPECT_EQ(window.found_song_nums.size(), window.List1->count());
        return entries;
    }

    // Searches for `number` and double-clicks its result.
    void choose(const QString& number) {
        // Clears the singer keyword and searches by the whole number, which must leave exactly one
        // result. If it does not, the assertion leaves only this helper and the calling test runs
        // on.
        search("", number);
        ASSERT_EQ(window.List1->count(), 1) << number.toStdString();
        window.List1->setCurrentRow(0);
        window.List1_DblClick();
        // The double-click only records the choice; the edit area is filled when the timer runs,
        // so the tick is made by hand here.
        window.Timer1_Timer();
    }

    QString song_row(const QString& number) {
        const QStringList rows = testsupport::catalog_rows(
            "SELECT song_num, song_kind, song_name, song_text_count, song_singer_code, song_build_date, "
            "song_location FROM song WHERE song_num = " +
            core::sql_text(number));
        // Gives an empty text when the song is gone, which the delete tests use as their sign that
        // the row was removed.
        return rows.value(0);
    }

    int16_t lin = 0, wang = 0;
    // Built together with the fixture object, before SetUp runs, so the window exists before the
    // songs are in the catalogue. What a test sees in the list comes from its own searches.
    song_modify window;
};

TEST_F(SongModifyTest, SearchesGroupBySingerAndSortByTitleWithTheKeywordsAsTheyAreMeant) {
    struct Case {
        const char* what;
        QString singer, song;
        QStringList expected;
    };
    // Singers and titles in the readers' stroke order: 王 (4 strokes) before 林 (8); 月 (4) before 春 (9)
    // before 海 (10), a leading blank before them all.
    const Case cases[] = {
        {"both keywords empty: every song of a named singer",
         "",
         "",
         {" 海邊 -- 王小明 = 003001", "春天的約定 -- 王小明 = 105001", "海鷗 -- 王小明 = 102003",
          "月光 -- 林雨晴 = 102002", "海風 -- 林雨晴 = 102001", "海風吹過 -- 林雨晴 = 104001"}},
        {"the singer keyword is trimmed",
         " 林 ",
         "海",
         {"海風 -- 林雨晴 = 102001", "海風吹過 -- 林雨晴 = 104001"}},
        {"the title keyword is not", "", " 海", {" 海邊 -- 王小明 = 003001"}},
        {"the beginning of a song number",
         "",
         "1020",
         {"海鷗 -- 王小明 = 102003", "月光 -- 林雨晴 = 102002", "海風 -- 林雨晴 = 102001"}},
        {"a whole number", "王", "105001", {"春天的約定 -- 王小明 = 105001"}},
        {"wildcards are only characters", "", "_", {}},
        {"nor in the singer keyword", "%", "", {}},
    };
    // The same window runs all the searches, so each must replace the results of the one before.
    // 102009 also begins with "1020" but is not expected: its singer code 99 belongs to nobody, so
    // it falls into no named singer's group.
    for (const Case& c : cases) EXPECT_EQ(search(c.singer, c.song), c.expected) << c.what;
}

TEST_F(SongModifyTest, ASingerWithoutANameListsTheTitleOfEverySingerAndThereIsNoLimitOfResults) {
    // An empty name forms a group that takes every matching title, whoever sings it. "海" therefore
    // gives four songs in that group and three more under their own singers, seven in all, with
    // 102009 appearing only in the first.
    add_singer("", 2);
    // 海風 (風: 9 strokes) before 海風吹過 before 海灘 and 海鷗 (22 strokes each); 王 before 林.
    EXPECT_EQ(search("", "海"),
              (QStringList{"海風 -- 林雨晴 = 102001", "海風吹過 -- 林雨晴 = 104001",
                           "海灘 -- 找不到 = 102009", "海鷗 -- 王小明 = 102003", "海鷗 -- 王小明 = 102003",
                           "海風 -- 林雨晴 = 102001", "海風吹過 -- 林雨晴 = 104001"}))
        << "the nameless singer's group first, with the song whose singer is gone";

    // Numbers are "6" and four padded digits: i = 7 gives 10007, then "0007", then 60007. All 2500
    // songs belong to one singer, so a cap on the results would show up as a smaller count.
    core::execute_sql(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2500) "
        "INSERT INTO song (song_num, song_kind, song_name, song_text_count, song_singer_code, "
        "song_build_date, "
        "song_location) SELECT '6' || substr(CAST(10000 + i AS TEXT), 2, 4), 6, '多' || i, 2, " +
            QString::number(wang) + ", '2026/01/01', '' FROM n",
        db_path());
    // The singer keyword keeps the nameless singer's group out; with it empty, each of these songs
    // would be listed twice.
    EXPECT_EQ(search("王", "多").size(), 2500);
}

TEST_F(SongModifyTest, ChoosingAResultFillsTheEditAreaWhichFollowsTheChoiceOnTheTimer) {
    // The single-digit month and day and the blank before the path are there to show what loading
    // changes: the date is shown padded, the path exactly as stored.
    add_song("302001", 3, "Yes", wang, " /m/yes.mpg", "2005/3/5");
    window.Timer1_Timer();
    EXPECT_FALSE(window.data_area->isEnabled()) << "nothing chosen yet";
    search("", "Yes");
    window.List1->setCurrentRow(0);
    // Choosing a row also selects it. Taking the selection away leaves a current row that is not
    // selected, so the double-click must go by the selection and not by the current row.
    window.List1->currentItem()->setSelected(false);
    window.List1_DblClick();
    EXPECT_EQ(window.song_chosen, 0) << "a double-click with nothing selected does nothing";

    window.List1->setCurrentRow(0);
    window.List1_DblClick();
    window.Timer1_Timer();
    EXPECT_TRUE(window.data_area->isEnabled());
    EXPECT_EQ(window.current_song_num, "302001");
    EXPECT_EQ(window.song_name->text(), "Yes");
    EXPECT_EQ(window.song_kind->currentText(), "3.英語");
    // The middle digits of 302001 say 02 but the list shows 3, so the length comes from the stored
    // column and not from the number.
    EXPECT_EQ(window.song_text_count->currentText(), "3");
    EXPECT_EQ(window.song_num->text(), "302001");
    EXPECT_TRUE(window.song_num->isReadOnly());
    EXPECT_EQ(window.song_build_date->text(), "2005/03/05");
    EXPECT_EQ(window.singer_name->text(), "王小明");
    EXPECT_EQ(window.song_location->text(), " /m/yes.mpg");

    // A new search drops the choice, and the edit area is disabled at the next tick of the timer.
    search("", "");
    window.Timer1_Timer();
    EXPECT_FALSE(window.data_area->isEnabled()) << "a search returns the window to idle";
}

TEST_F(SongModifyTest, ASaveStoresTheEditsAndKeepsTheNumber) {
    choose("102001");
    // Index 3 is kind 3, but the length list starts at 1, so index 6 is length 7. A new song with
    // these picks would get a number under 307, yet this one must stay 102001.
    window.song_kind->setCurrentIndex(3);
    window.song_text_count->setCurrentIndex(6);
    window.song_name->setText("海風's 歌");
    window.song_build_date->setText(" 2024/1/2 ");
    window.singer_name->setText(" 王小明 ");
    // The quote, the percent sign and the underscore must reach the row unchanged, as must the
    // quote in the title.
    window.song_location->setText("/m/it's 100%_.mpg");
    window.key_modify_Click();
    EXPECT_TRUE(prompter->shown.isEmpty()) << "no confirmation";
    EXPECT_EQ(song_row("102001"), QString("102001|3|海風's 歌|7|%1|2024/01/02|/m/it's 100%_.mpg").arg(wang))
        << "the number stays although its kind digit no longer matches; the date in the stored form";
    EXPECT_EQ(window.List1->item(0)->text(), "海風 -- 林雨晴") << "the list is not refreshed";

    // The catalogue now holds the very title in the box, so the title check has to leave out the
    // song being edited, or it could not be saved twice.
    window.key_modify_Click();
    EXPECT_TRUE(prompter->shown.isEmpty()) << "the song's own title is no other song's";
}

TEST_F(SongModifyTest, EachCheckStopsTheSaveWithItsMessageAndWritesNothing) {
    struct Case {
        const char* what;
        QString date, title;
        const char* message;
    } cases[] = {
        {"a date that is no date", "2026/02/30", "新歌", "請指定好日期"},
        {"a date in no date form", "昨天", "新歌", "請指定好日期"},
        {"no title", "2026/01/01", "", "請輸入正確的曲目名"},
        {"another song's title", "2026/01/01", "海鷗",
         "海鷗與編號102003,王小明,同一曲名. 請修改後再存一次!!"},
    };
    // A snapshot of the whole catalogue, so a write to another song would be noticed as well as
    // one to the chosen song.
    const QStringList before = songs();
    for (const Case& c : cases) {
        prompter->shown.clear();
        // Choosing again loads the stored values over the edits of the previous case, so only one
        // input is wrong at a time. The clash with 海鷗 counts although that song has another
        // singer.
        choose("102001");
        window.song_build_date->setText(c.date);
        window.song_name->setText(c.title);
        window.key_modify_Click();
        EXPECT_EQ(prompter->shown, QStringList{c.message}) << c.what;
        EXPECT_EQ(songs(), before) << c.what;
    }
    EXPECT_TRUE(modals.shown.isEmpty());
}

TEST_F(SongModifyTest, AnUnknownSingerIsRegisteredOnTheWayAndTheSongTakesTheNewCode) {
    choose("102002");
    window.singer_name->setText("  新歌手 ");
    // The handler registers the singer while the save waits. The name arrives without its blanks,
    // and the save then goes on by itself with the new code.
    modals.then<manage::singer_add>([](manage::singer_add& registration) {
        EXPECT_EQ(registration.singer_name->text(), "新歌手");
        registration.singer_sex->setCurrentIndex(2);
        registration.Command1_Click();
    });
    window.key_modify_Click();
    EXPECT_TRUE(modals.all_done());
    const QStringList registered =
        testsupport::catalog_rows("SELECT singer_code FROM singer WHERE singer_name = '新歌手'");
    ASSERT_EQ(registered.size(), 1);
    // The fifth field is the singer code; it must be the one just registered and no longer the old
    // singer's.
    EXPECT_EQ(song_row("102002").section('|', 4, 4), registered.first());
    EXPECT_TRUE(prompter->shown.isEmpty());
}

TEST_F(SongModifyTest, ClosingSingerRegistrationWithoutRegisteringEndsTheSaveWithAMessage) {
    choose("102002");
    const QString before = song_row("102002");
    // The title is changed too, so the unchanged row below proves that the save did not write part
    // of the edits before it gave up.
    window.song_name->setText("月光光");
    window.singer_name->setText("沒登錄");
    modals.then<manage::singer_add>([](manage::singer_add&) {});
    window.key_modify_Click();
    EXPECT_EQ(prompter->shown, QStringList{"演唱者 \"沒登錄\" 沒有登錄, 這首歌沒有存入"});
    EXPECT_EQ(song_row("102002"), before);
}

TEST_F(SongModifyTest, DeletingAsksTwiceAndTakesTheFileOnlyWhenAskedAndOnlyAfterTheRow) {
    struct Case {
        const char* what;
        QList<Answer> answers;
        bool row_stays, file_stays;
    } cases[] = {
        {"No", {Answer::No}, true, true},
        {"Yes, then No: the row goes, the file stays", {Answer::Yes, Answer::No}, false, true},
        {"Yes, Yes: both go", {Answer::Yes, Answer::Yes}, false, false},
    };
    for (const Case& c : cases) {
        // The "No" case leaves its row behind, so the number is freed before the song is added
        // again.
        core::execute_sql("DELETE FROM song WHERE song_num = '302001'", db_path());
        const QString file = media_file("it's.mpg");
        add_song("302001", 3, "It's", wang, file);
        prompter->shown.clear();
        for (Answer a : c.answers) prompter->answers.enqueue(a);
        window.keyword_singer->clear();
        choose("302001");
        // Set after the song was chosen and without searching, so the list can reflect this
        // keyword only if the deletion searches again. It would match "It's" if that row were
        // still there, so an empty list shows that the search came after the removal.
        window.keyword_song->setText("It");
        window.key_delete_Click();
        EXPECT_EQ(prompter->shown.value(0), "是否要刪除編號302001,It's,這首歌?") << c.what;
        if (c.answers.size() > 1) {
            EXPECT_EQ(prompter->shown.value(1), "是否要刪除編號302001,It's,這首歌的檔?");
        }
        // As many questions as queued answers: a first "No" ends the matter, and the file is not
        // asked about.
        EXPECT_EQ(prompter->shown.size(), c.answers.size()) << c.what;
        EXPECT_EQ(song_row("302001").isEmpty(), !c.row_stays) << c.what;
        EXPECT_EQ(QFile::exists(file), c.file_stays) << c.what;
        if (!c.row_stays) {
            EXPECT_EQ(window.List1->count(), 0) << "searched again with the keywords";
            EXPECT_TRUE(window.song_name->text().isEmpty());
            EXPECT_TRUE(window.song_num->text().isEmpty());
            EXPECT_TRUE(window.song_location->text().isEmpty());
            EXPECT_EQ(window.song_kind->currentIndex(), 3) << "the lists keep their selection";
        }
    }
}

TEST_F(SongModifyTest, AFileThatCannotGoLeavesNoMessageAndARowThatCannotGoKeepsItsFile) {
    choose("102001");  // its file /m/1.mpg is not there
    // The row must go even though there is no file to remove, and the failed removal of the file
    // stays silent.
    prompter->answers << Answer::Yes << Answer::Yes;
    window.key_delete_Click();
    EXPECT_EQ(prompter->shown.size(), 2) << "no message about the file";
    EXPECT_TRUE(song_row("102001").isEmpty());

    const QString file = media_file("kept.mpg");
    add_song("302001", 3, "Kept", wang, file);
    // Set up only now because the deletion above had to succeed. From here on, deleting this song
    // fails in the catalogue.
    testsupport::refuse_song_deletes("kept");
    choose("302001");
    // Both answers are Yes, so the file cannot owe its survival to a No; it is kept because
    // removing the row failed first. The error itself leaves key_delete_Click and reaches the
    // caller.
    prompter->answers << Answer::Yes << Answer::Yes;
    EXPECT_THROW(window.key_delete_Click(), core::CatalogError);
    EXPECT_FALSE(song_row("302001").isEmpty());
    EXPECT_TRUE(QFile::exists(file)) << "the file waits for its row";
}

TEST_F(SongModifyTest, TheFindButtonsPickASingerAndAFileAndThePreviewPlaysTheTrimmedPath) {
    choose("102001");
    window.singer_name->setText("王");
    // The keyword 王 must leave one of the two singers in the picker, and double-clicking that
    // entry puts the full name into the singer box.
    modals.then<manage::song_modify_check_singer>([](manage::song_modify_check_singer& picker) {
        picker.Form_Activate();
        ASSERT_EQ(picker.List1->count(), 1);
        picker.List1->setCurrentRow(0);
        picker.List1_DblClick();
    });
    window.key_singer_Click();
    EXPECT_EQ(window.singer_name->text(), "王小明");

    window.key_location_Click();  // cancelled: the name stays
    EXPECT_EQ(window.song_location->text(), "/m/1.mpg");
    // Nothing here creates this file, so the find button takes over the chosen name without asking
    // whether the file exists.
    prompter->files.enqueue("/m/new.mpg");
    window.key_location_Click();
    EXPECT_EQ(window.song_location->text(), "/m/new.mpg");

    window.song_location->setText("  /m/new.mpg ");
    // The preview must get the path without the blanks that stay in the box, and its title is
    // built from the song title in the edit area.
    modals.then<playback::small_view>([](playback::small_view& view) {
        EXPECT_EQ(view.file_to_watch, "/m/new.mpg");
        EXPECT_EQ(view.windowTitle(), "海風 預覽");
    });
    window.view_file_Click();
    EXPECT_TRUE(modals.all_done());
}

TEST_F(SongModifyTest, SpansTheScreenWidthWithEveryControlInside) {
    EXPECT_NEAR(window.width(), 1024, 1);
    EXPECT_EQ(window.windowTitle(), "歌曲資料新增修改");
    // findChildren goes down through all levels and would also return the inner parts of lists and
    // boxes. Only direct children of the window and of data_area are checked, because geometry()
    // is given in the parent's coordinates and must be compared with the parent's own rectangle.
    for (QWidget* control : window.findChildren<QWidget*>()) {
        if (control->parentWidget() != &window && control->parentWidget() != window.data_area) continue;
        EXPECT_TRUE(control->parentWidget()->rect().contains(control->geometry()))
            << control->objectName().toStdString();
    }
}

}  // namespace
