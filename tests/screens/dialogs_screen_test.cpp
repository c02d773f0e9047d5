// The station's own message boxes and file dialog, shown for real over the main screen on a real X
// display: in Traditional Chinese, in type scaled to the screen and never below the keypad's, centred on
// the station's window, every caption drawn.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QFontInfo>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>

#include "platform/clock.h"
#include "platform/fonts.h"
#include "platform/prompter.h"
#include "support/display.h"
#include "support/menu_fixture.h"
#include "support/window_checks.h"

namespace {

// Raises modal dialogs over the full-screen main menu and measures them while they wait for an
// answer. A test first arms `when_shown` with its checks, then makes the call that opens the
// dialog; that call blocks until the checks, run from a timer inside the modal wait, have closed
// the dialog. Arming after the call would be too late. The checks work on one grab of the whole
// display plus the live widgets, and the value the call returns is compared last. The menu is both
// the backdrop and the yardstick, its number key giving the smallest type allowed.
class DialogsScreenShot : public testsupport::StationTest {
  protected:
    void SetUp() override {
        StationTest::SetUp();
        if (!testsupport::has_real_display()) GTEST_SKIP() << "needs the X display that test.sh starts";
        screen.Form_Load();
        screen.showFullScreen();
        for (int i = 0; i < 10; ++i) platform::Clock::wait(5);
    }

    // Runs `look` on the dialog of type `Dialog` once it is up, from inside its modal wait; `look` closes it.
    template <typename Dialog>
    static void when_shown(const std::function<void(Dialog&)>& look) {
        // `look` is captured by copy because the timer fires long after `when_shown` has returned,
        // from the dialog's own event loop.
        QTimer::singleShot(300, [look] {
            for (int i = 0; i < 10; ++i) platform::Clock::wait(5);
            auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
            if (!dialog) {
                ADD_FAILURE() << "no dialog is up";
                // The test body is still blocked in the call that opened the dialog, so whatever
                // modal is up must be closed here too or the test would never end. A dialog of
                // another type also lands here, since the cast gives null.
                testsupport::close_active_modal();
                return;
            }
            look(*dialog);
        });
    }

    // The keypad's type in pixels, which no dialog's type may be smaller than.
    int keypad_pixels() const { return QFontInfo(screen.number_key[1]->font()).pixelSize(); }

    // The frame, title bar included, is what gets centred. The tolerance is the sum of both
    // offsets: 2 pixels across and 2 down pass, 3 and 2 do not. On 1024 x 768 the centre is (511,
    // 383), as QRect rounds down.
    static void expect_centred(const QWidget& dialog) {
        const QPoint centre = dialog.frameGeometry().center();
        const QPoint screen_centre = QRect(QPoint(0, 0), testsupport::screen_size()).center();
        EXPECT_LE((centre - screen_centre).manhattanLength(), 4)
            << "centred at " << centre.x() << "," << centre.y() << " on the screen-filling station window";
    }

    menu::main_menu screen;
};

TEST_F(DialogsScreenShot, AQuestionInChineseInLargeTypeCentredOnTheStation) {
    ASSERT_TRUE(platform::install_dialog_translations()) << "Qt's qtbase_zh_TW texts are installed";
    when_shown<QMessageBox>([this](QMessageBox& box) {
        const QImage shot = testsupport::grab_screen();
        testsupport::save_screenshot(shot, "message_box_question");
        QStringList captions;
        for (QAbstractButton* button : box.buttons()) captions << button->text();
        // Button order depends on the desktop style, so the captions are compared sorted by code
        // point: 取 (53D6), 否 (5426), 是 (662F).
        captions.sort();
        EXPECT_EQ(captions, (QStringList{"取消", "否(&N)", "是(&Y)"}));
        for (QAbstractButton* button : box.buttons()) {
            EXPECT_GE(QFontInfo(button->font()).pixelSize(), keypad_pixels()) << button->text().toStdString();
        }
        for (QLabel* label : box.findChildren<QLabel*>()) {
            // The label that holds the box's icon has no text and so no type to measure.
            if (label->text().isEmpty()) continue;
            EXPECT_GE(QFontInfo(label->font()).pixelSize(), keypad_pixels()) << label->text().toStdString();
        }
        expect_centred(box);
        testsupport::expect_captions_drawn(shot, box);
        box.button(QMessageBox::No)->click();
    });
    EXPECT_EQ(platform::msg_box("確定要刪除這首歌的資料嗎?", platform::Buttons::YesNoCancel), platform::Answer::No);
}

TEST_F(DialogsScreenShot, AMessageWithItsOkButton) {
    // Called without a button set, `msg_box` must offer exactly one button, and clicking it must
    // come back as `Answer::Ok`.
    when_shown<QMessageBox>([this](QMessageBox& box) {
        const QImage shot = testsupport::grab_screen();
        testsupport::save_screenshot(shot, "message_box_ok");
        ASSERT_EQ(box.buttons().size(), 1);
        EXPECT_EQ(box.buttons().first()->text(), "確定");
        EXPECT_GE(QFontInfo(box.buttons().first()->font()).pixelSize(), keypad_pixels());
        expect_centred(box);
        testsupport::expect_captions_drawn(shot, box);
        box.buttons().first()->click();
    });
    EXPECT_EQ(platform::msg_box("12筆資料已批次登錄完成"), platform::Answer::Ok);
}

TEST_F(DialogsScreenShot, TheFileDialogInChineseWithItsColumnsWhole) {
    QDir().mkpath(path("ktv"));
    for (const char* name : {"ktv/月光小路.mpg", "ktv/春天的約定.mpg", "ktv/batch.txt"}) {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    QDir::setCurrent(path("ktv"));
    when_shown<QFileDialog>([this](QFileDialog& dialog) {
        dialog.setDirectory(path("ktv"));
        // Qt's file model lists a folder in the background and adds the rows through the event
        // loop. Without this wait the column checks below could run over no rows and prove
        // nothing.
        for (int i = 0; i < 40; ++i) platform::Clock::wait(5);  // the folder is read
        const QImage shot = testsupport::grab_screen();
        testsupport::save_screenshot(shot, "file_dialog");
        EXPECT_EQ(dialog.windowTitle(), "請選擇歌曲檔案");
        QStringList captions;
        for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
            // Hidden buttons keep their captions, so only those a guest could see are counted.
            if (button->isVisible()) captions << button->text();
        }
        EXPECT_TRUE(captions.contains("開啟(&O)")) << captions.join(' ').toStdString();
        EXPECT_TRUE(captions.contains("取消")) << captions.join(' ').toStdString();
        // `lookInLabel` and `treeView` are the object names inside Qt's own widget dialog; a
        // native platform dialog would have neither.
        auto* look_in = dialog.findChild<QLabel*>("lookInLabel");
        ASSERT_NE(look_in, nullptr);
        EXPECT_EQ(look_in->text(), "尋找於：");
        EXPECT_GE(QFontInfo(look_in->font()).pixelSize(), keypad_pixels());
        expect_centred(dialog);
        // Each column of the file list is at least as wide as its heading and its widest entry.
        auto* list = dialog.findChild<QTreeView*>("treeView");
        ASSERT_NE(list, nullptr);
        // The tree is the dialog's detail view; in the plain list view it exists but is not shown.
        ASSERT_TRUE(list->isVisible());
        QHeaderView* header = list->header();
        const QFontMetrics metrics(list->font());
        for (int column = 0; column < header->count(); ++column) {
            // A hidden section reports a width of 0 and would fail every comparison.
            if (header->isSectionHidden(column)) continue;
            const QString heading = list->model()->headerData(column, Qt::Horizontal).toString();
            EXPECT_GE(header->sectionSize(column), QFontMetrics(header->font()).horizontalAdvance(heading))
                << heading.toStdString();
            // The model is a tree of the file system, so the rows must be taken under the folder
            // on show.
            const QModelIndex root = list->rootIndex();
            for (int row = 0; row < list->model()->rowCount(root); ++row) {
                const QString text = list->model()->index(row, column, root).data().toString();
                // The text's bare width, without icon or margins, is the least a column needs.
                EXPECT_GE(header->sectionSize(column), metrics.horizontalAdvance(text)) << text.toStdString();
            }
        }
        EXPECT_TRUE(dialog.rect().contains(QRect(list->mapTo(&dialog, QPoint(0, 0)), list->size())));
        testsupport::expect_captions_drawn(shot, dialog);
        // Rejecting makes the call return an empty name; comparing with `QString()` does not tell
        // null from empty.
        dialog.reject();
    });
    EXPECT_EQ(platform::prompter().open_file("請選擇歌曲檔案"), QString());
}

}  // namespace
