// The singer picker and singer registration.
#include "manage/singer_picker.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <algorithm>

#include "manage_fixture.h"
#include "support/media_fixture.h"

using manage::singer_add;
using manage::song_add_check_singer_name;
using platform::Answer;

namespace {

// Covers the window that picks a singer by the beginning of a name and the small window that
// registers a new one. Both are built on a line edit of their caller, here `opener`, and write the
// resulting name back into it. The tests call the handlers directly and read the outcome from
// `opener`, the recorded messages, the catalog and whether the window is still visible. `opener`
// belongs to the fixture and so outlives the windows that refer to it.
class SingerPickerTest : public testsupport::ManageTest {
  protected:
    void SetUp() override {
        ManageTest::SetUp();
        // Chosen to tell the matching rules apart: two names share 王, one holds a real "%", A_B
        // and AxB differ only where "_" stands, and O'Neil holds a quote.
        for (const char* name : {"王小明", "王大同", "林一", "100%樂團", "A_B", "AxB", "O'Neil"})
            add_singer(name, 1);
    }

    // The names the picker lists for `typed`, sorted (the catalog's order is its own).
    QStringList listed(const QString& typed) {
        opener.setText(typed);
        song_add_check_singer_name picker(opener, nullptr);
        // Fills the list without showing the window; a new picker for each call starts with an
        // empty list.
        picker.Form_Activate();
        QStringList names;
        for (int i = 0; i < picker.List1->count(); ++i) names << picker.List1->item(i)->text();
        // singer_codes runs parallel to the rows of List1, one code for each name.
        EXPECT_EQ(picker.singer_codes.size(), names.size());
        names.sort();
        return names;
    }

    QLineEdit opener;
};

TEST_F(SingerPickerTest, ListsTheSingersWhoseNamesBeginWithTheTrimmedText) {
    QStringList all = {"王小明", "王大同", "林一", "100%樂團", "A_B", "AxB", "O'Neil"};
    all.sort();
    // The trimmed text acts as a pattern for the start of the name. "1%團" finds 100%樂團 because "1"
    // is followed by the run "00%樂" and then 團; blank text puts no limit on the name, so every
    // singer is listed.
    struct Case {
        QString typed;
        QStringList expected;
    } cases[] = {
        {"王", {"王大同", "王小明"}}, {"  王 ", {"王大同", "王小明"}}, {"", all}, {"   ", all}, {"%", all},
        {"A_", {"AxB", "A_B"}},  // "_" is any one character
        {"1%團", {"100%樂團"}},  // "%" is any run of characters
        {"O'", {"O'Neil"}},
    };
    // Both sides are sorted by the same QStringList rule, so only the set of names counts. The
    // loop variable is not const because its list is sorted in place.
    for (Case& c : cases) {
        c.expected.sort();
        EXPECT_EQ(listed(c.typed), c.expected) << '"' << c.typed.toStdString() << '"';
    }
    EXPECT_TRUE(prompter->shown.isEmpty());
}

TEST_F(SingerPickerTest, NothingMatchingSaysSoQuotingTheTextAsTypedAndClosesTheWindow) {
    opener.setText(" 張 ");
    song_add_check_singer_name picker(opener, nullptr);
    // Shown first, so that being invisible afterwards proves the picker closed itself; a window
    // never shown would be invisible anyway.
    picker.show();
    picker.Form_Activate();
    EXPECT_EQ(prompter->shown, QStringList{"找無 \" 張 \" 字串的相關資料"});
    EXPECT_FALSE(picker.isVisible());
    EXPECT_EQ(opener.text(), " 張 ");
}

TEST_F(SingerPickerTest, TheChosenSingerIsWrittenBackAndNoSelectionDoesNothing) {
    opener.setText("O");
    song_add_check_singer_name picker(opener, nullptr);
    picker.show();
    picker.Form_Activate();
    ASSERT_EQ(picker.List1->count(), 1);
    // Both ways of confirming are tried without a current row; neither may write to `opener` or
    // close the picker. Once a row is set, the same key call does both.
    picker.List1_KeyPress(13);
    picker.List1_DblClick();
    EXPECT_EQ(opener.text(), "O") << "no entry selected";
    EXPECT_TRUE(picker.isVisible());

    picker.List1->setCurrentRow(0);
    picker.List1_KeyPress(13);
    EXPECT_EQ(opener.text(), "O'Neil");
    EXPECT_FALSE(picker.isVisible());
}

TEST_F(SingerPickerTest, ThePickerFillsOnceItIsUpAndIsAThirdOfTheScreenWide) {
    opener.setText("王");
    song_add_check_singer_name picker(opener, nullptr);
    EXPECT_EQ(picker.List1->count(), 0) << "filled when shown, not when made";
    picker.show();
    // Form_Activate is not called here: showing the window has to trigger it, which may happen
    // only after show() returns, hence the wait.
    ASSERT_TRUE(testsupport::wait_until([&] { return picker.List1->count() == 2; }, 2000));
    EXPECT_EQ(picker.windowTitle(), "選擇歌手名");
    // The cast cuts the fraction off: 0.35 * 1024 is 358.4, giving 358, and half of 768 is 384.
    EXPECT_EQ(picker.width(), static_cast<int>(0.35 * 1024));
    EXPECT_EQ(picker.height(), static_cast<int>(0.5 * 768));
    EXPECT_EQ(picker.List1->font().family(), "標楷體");
}

// Seeds no singers, so a test can count the ones it registers itself.
class SingerAddTest : public testsupport::ManageTest {
  protected:
    QLineEdit opener;
};

TEST_F(SingerAddTest, RegistersTheTrimmedNameWithTheChosenSexAndWritesItBack) {
    singer_add window(opener);
    window.show();
    window.singer_name->setText("  O'Neil  ");
    window.singer_sex->setCurrentIndex(1);
    window.Command1_Click();
    EXPECT_EQ(singers().size(), 1);
    // The stored name and the one written back are both trimmed, so the caller's box matches the
    // catalog exactly.
    EXPECT_EQ(singers().first().section('|', 1), "O'Neil|1");
    EXPECT_EQ(opener.text(), "O'Neil");
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.windowTitle(), "歌手新增");
    EXPECT_EQ((QStringList{window.singer_sex->itemText(0), window.singer_sex->itemText(1),
                           window.singer_sex->itemText(2)}),
              (QStringList{"0.女", "1.男", "2.團體或其他"}));
}

TEST_F(SingerAddTest, RefusesToRegisterWithoutASex) {
    singer_add window(opener);
    window.show();
    window.singer_name->setText("新人");
    // No sex was set, and the window must not start with one preselected. The typed name still
    // reaches `opener` although nothing is registered.
    window.Command1_Click();
    EXPECT_EQ(prompter->shown, QStringList{"請選擇歌手性別"});
    EXPECT_TRUE(singers().isEmpty());
    EXPECT_TRUE(window.isVisible()) << "open for the sex to be chosen";
    EXPECT_EQ(opener.text(), "新人");
}

TEST_F(SingerAddTest, ASecondSingerOfTheSameNameIsNeverRegistered) {
    add_singer("林雨晴", 0);
    // Neither answer registers a second 林雨晴: Yes accepts the existing singer and closes the
    // window, No keeps it open. The spaces around the typed name must not hide the match.
    for (const Answer answer : {Answer::No, Answer::Yes}) {
        prompter->shown.clear();
        prompter->answers.enqueue(answer);
        singer_add window(opener);
        window.show();
        window.singer_name->setText(" 林雨晴 ");
        window.singer_sex->setCurrentIndex(1);
        window.Command1_Click();
        // The two adjacent literals join into one string, so a single question is expected.
        EXPECT_EQ(prompter->shown, QStringList{"您所修正後的歌手名稱在資料庫中已經有同名的人了! "
                                               "請問這是不是本來您所要輸入的歌手名?"});
        EXPECT_EQ(singers().size(), 1);
        EXPECT_EQ(opener.text(), "林雨晴");
        EXPECT_EQ(window.isVisible(), answer == Answer::No) << "No leaves it open for a correction";
    }
}

TEST_F(SingerAddTest, IsThreeTenthsOfTheScreenWithItsControlsInside) {
    singer_add window(opener);
    // Rounded to the nearest pixel: 307.2 becomes 307 and 230.4 becomes 230.
    EXPECT_EQ(window.size(), QSize(qRound(0.3 * 1024), qRound(0.3 * 768)));
    for (QWidget* control : std::initializer_list<QWidget*>{window.Label1, window.singer_name, window.Label2,
                                                            window.singer_sex, window.Command1}) {
        EXPECT_TRUE(window.rect().contains(control->geometry())) << control->metaObject()->className();
        EXPECT_EQ(control->font().family(), "標楷體");
    }
}

}  // namespace
