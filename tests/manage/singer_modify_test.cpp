// Singer maintenance: adding with its checks, renaming and reclassifying the chosen singer, deleting
// the chosen singer, whatever has been typed since the choice.
#include "manage/singer_modify.h"

#include <gtest/gtest.h>

#include "core/database.h"
#include "manage/singer_picker.h"
#include "manage_fixture.h"

using manage::singer_modify;
using platform::Answer;

namespace {

// Drives the singer maintenance window through its click handlers against a catalog seeded with
// three singers. prompter->shown collects the messages, prompter->answers holds the replies queued
// for questions, and modals.then queues what is done in the next picker that opens. Changing and
// deleting act on the code the picker left in singer_code, while the name box and the sex box only
// supply new values. Message lists are compared whole, so they are cleared or sliced before a step
// is judged.
const QString kChooseFirst = "請先按\"找\"鍵來確定輸入的歌手名稱";

class SingerModifyTest : public testsupport::ManageTest {
  protected:
    void SetUp() override {
        ManageTest::SetUp();
        // The sexes 0, 1 and 2 equal the rows of the sex box, so an index set there can be
        // compared directly with the stored value. O'Neil carries a quote, which would end an SQL
        // text literal if it went in unescaped.
        lin = add_singer("林雨晴", 0);
        wang = add_singer("王小明", 1);
        oneil = add_singer("O'Neil", 2);
    }

    // "找" with `typed` in the name box; the picker's only match is chosen.
    void choose(const QString& typed) {
        window.singer_name->setText(typed);
        // Queued before the click because the picker opens inside singer_search_Click; all_done()
        // right after the click expects the handler to have run already.
        modals.then<manage::singer_modify_check_singer>([](manage::singer_modify_check_singer& picker) {
            picker.Form_Activate();
            // `typed` has to match exactly one singer, or the choice would be ambiguous. A failed
            // ASSERT leaves only this lambda, not choose().
            ASSERT_EQ(picker.List1->count(), 1);
            picker.List1->setCurrentRow(0);
            picker.List1_DblClick();
        });
        window.singer_search_Click();
        ASSERT_TRUE(modals.all_done());
    }

    // Codes handed out by add_singer, kept so that expected rows can be built as code|name|sex.
    int16_t lin = 0, wang = 0, oneil = 0;
    singer_modify window;
};

TEST_F(SingerModifyTest, AddingChecksTheSexThenTheNameThenThatNoOtherSingerHasIt) {
    // The first case is wrong in both fields yet expects only the sex message, which fixes the
    // order of the checks. Index -1 is a combo box with nothing selected.
    struct Case {
        const char* what;
        int sex;
        QString name;
        const char* message;
    } cases[] = {
        {"no sex, before an empty name", -1, "   ", "請選好歌手性別"},
        {"an all-space name", 1, "   ", "請輸入合法的歌手名"},
        {"a name that exists apart from its spaces", 1, " 王小明 ",
         "歌手名有重覆, 請修正後再執行\"新增\"功能"},
        {"a name with a quote that exists", 0, "O'Neil", "歌手名有重覆, 請修正後再執行\"新增\"功能"},
    };
    // A refused insert must leave the catalog exactly as in this snapshot.
    const QStringList before = singers();
    for (const Case& c : cases) {
        prompter->shown.clear();
        window.singer_sex->setCurrentIndex(c.sex);
        window.singer_name->setText(c.name);
        window.singer_insert_Click();
        EXPECT_EQ(prompter->shown, QStringList{c.message}) << c.what;
        EXPECT_EQ(singers(), before) << c.what;
    }

    prompter->shown.clear();
    window.singer_sex->setCurrentIndex(2);
    window.singer_name->setText(" D'Arcy ");
    window.singer_insert_Click();
    // The message quotes the name as typed, spaces included, while the stored name is trimmed.
    EXPECT_EQ(prompter->shown, QStringList{"新增歌手資料, D'Arcy ,完成"});
    // section('|', 1) drops the generated code, so "code|D'Arcy|2" is compared as "D'Arcy|2".
    EXPECT_EQ(singers().last().section('|', 1), "D'Arcy|2");
    EXPECT_EQ(window.singer_code, 0) << "the new singer is not the chosen one";
}

TEST_F(SingerModifyTest, ThePickerSetsNameSexAndCodeAndChangingActsOnTheChosenSinger) {
    choose("O'");
    EXPECT_EQ(window.singer_name->text(), "O'Neil");
    EXPECT_EQ(window.singer_sex->currentText(), "2.團體或其他");
    EXPECT_EQ(window.singer_code, oneil);

    // The box no longer holds the chosen name, so the update can find its row only through
    // singer_code. The expected list shows the same code with the new name and sex, and both other
    // rows untouched.
    window.singer_name->setText("  O'Brien ");
    window.singer_sex->setCurrentIndex(1);
    window.singer_modify_do_Click();
    EXPECT_EQ(prompter->shown, QStringList{"修歌手資料,  O'Brien ,完成"});
    EXPECT_EQ(singers(), (QStringList{QString("%1|林雨晴|0").arg(lin), QString("%1|王小明|1").arg(wang),
                                      QString("%1|O'Brien|1").arg(oneil)}));
}

TEST_F(SingerModifyTest, RenamingRefusesAnEmptyNameAndAnotherSingersNameLikeAdding) {
    choose("林");
    // Each case breaks one rule only. " 王小明" clashes with the stored name although it has a
    // leading space, so the comparison uses the trimmed text.
    struct Case {
        int sex;
        QString name;
        const char* message;
    } cases[] = {
        {0, "  ", "請輸入合法的歌手名"},
        {0, " 王小明", "歌手名有重覆, 請修正後再執行\"修改\"功能"},
        {-1, "林雨晴", "請選好歌手性別"},
    };
    const QStringList before = singers();
    for (const Case& c : cases) {
        prompter->shown.clear();
        window.singer_sex->setCurrentIndex(c.sex);
        window.singer_name->setText(c.name);
        window.singer_modify_do_Click();
        EXPECT_EQ(prompter->shown, QStringList{c.message}) << c.name.toStdString();
        EXPECT_EQ(singers(), before);
    }
    prompter->shown.clear();
    window.singer_sex->setCurrentIndex(1);
    // Only the sex changes here, from 0 to 1. The duplicate check has to leave out the chosen
    // singer's own row, or a singer could never be reclassified under an unchanged name.
    window.singer_name->setText("林雨晴");
    window.singer_modify_do_Click();
    EXPECT_EQ(prompter->shown, QStringList{"修歌手資料,林雨晴,完成"})
        << "the singer's own name is no other's";
    EXPECT_EQ(singers().first(), QString("%1|林雨晴|1").arg(lin));
}

TEST_F(SingerModifyTest, DeletingTakesTheChosenSingerAndSaysHowManySongsLoseTheirSinger) {
    // Two songs by this singer make the question below say 2.
    add_song("102001", 1, "海風", wang);
    add_song("102002", 1, "月光", wang);
    choose("王");
    // Adding 新人 changes both boxes but not the choice, so the delete that follows must still ask
    // about 王小明.
    window.singer_sex->setCurrentIndex(0);
    window.singer_name->setText("新人");
    window.singer_insert_Click();  // another singer added meanwhile
    prompter->shown.clear();

    prompter->answers << Answer::No;
    window.delete_do_Click();
    const QString question =
        "王小明還有 2 首歌, 刪除之後這些歌就找不到演唱者了!\n請問是否真的要幹掉王小明這筆資料?";
    EXPECT_EQ(prompter->shown, QStringList{question});
    // Three seeded singers plus 新人: answering No removed nobody.
    EXPECT_EQ(singers().size(), 4);

    prompter->shown.clear();
    prompter->answers << Answer::Yes;
    window.delete_do_Click();
    EXPECT_EQ(prompter->shown, (QStringList{question, "刪除歌手資料,新人,完成"}));
    EXPECT_TRUE(window.singer_name->text().isEmpty());
    EXPECT_TRUE(testsupport::catalog_rows("SELECT * FROM singer WHERE singer_name = '王小明'").isEmpty());
    EXPECT_EQ(testsupport::catalog_rows("SELECT * FROM singer WHERE singer_name = '新人'").size(), 1);
    EXPECT_EQ(songs().size(), 2) << "the songs stay";

    // Member pointers let one loop press both buttons. Each must refuse, since deleting also ended
    // the choice.
    for (auto button : {&singer_modify::delete_do_Click, &singer_modify::singer_modify_do_Click}) {
        prompter->shown.clear();
        (window.*button)();
        EXPECT_EQ(prompter->shown, QStringList{kChooseFirst}) << "the chosen singer is gone";
    }
}

TEST_F(SingerModifyTest, ASingerWithoutSongsIsAskedForPlainlyAndNothingActsBeforeAChoice) {
    for (auto button : {&singer_modify::delete_do_Click, &singer_modify::singer_modify_do_Click}) {
        prompter->shown.clear();
        // Name and sex are both valid here, so the missing choice is the only reason left to
        // refuse. Typing an existing name does not choose that singer.
        window.singer_name->setText("林雨晴");
        window.singer_sex->setCurrentIndex(0);
        (window.*button)();
        EXPECT_EQ(prompter->shown, QStringList{kChooseFirst});
    }
    choose("O'");
    prompter->answers << Answer::Yes;
    window.delete_do_Click();
    // mid(1) skips the message left from the last pass of the loop above, which was not cleared.
    EXPECT_EQ(prompter->shown.mid(1),
              (QStringList{"請問是否真的要幹掉O'Neil這筆資料?", "刪除歌手資料,O'Neil,完成"}));
    EXPECT_EQ(singers().size(), 2);
}

TEST_F(SingerModifyTest, IsFourTenthsOfTheScreenWithItsControlsInside) {
    EXPECT_EQ(window.windowTitle(), "歌手資料管理");
    // 0.4 * 1024 is 409.6, so the tolerance of 1 accepts 409 as well as 410.
    EXPECT_NEAR(window.width(), 0.4 * 1024, 1);
    EXPECT_EQ(window.singer_sex->count(), 3);
    for (QWidget* control : window.findChildren<QWidget*>()) {
        // Only direct children are checked, because geometry() is relative to a widget's own
        // parent.
        if (control->parentWidget() != &window) continue;
        EXPECT_TRUE(window.rect().contains(control->geometry())) << control->objectName().toStdString();
        EXPECT_EQ(control->font().family(), "標楷體");
    }
}

}  // namespace
