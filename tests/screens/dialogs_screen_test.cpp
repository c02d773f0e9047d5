// The station's own message boxes and file dialog, shown for real over the main screen on a real X
// display without a window manager: in Traditional Chinese, in type scaled to the screen and never below
// the keypad's, centred on the station's window, every caption drawn, and each closed by the keys of the
// X server's keyboard (no title bar, no close box), which go back to the station afterwards. So do the
// preview window, by its 關閉 button as well, and every window of manager mode.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QFontInfo>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTextEdit>
#include <QTreeView>
#include <memory>

#include "manage/batch_registe.h"
#include "manage/manager_menu.h"
#include "manage/manager_pin.h"
#include "manage/manager_song_statu.h"
#include "manage/singer_modify.h"
#include "manage/singer_picker.h"
#include "manage/song_add.h"
#include "manage/song_add_same.h"
#include "manage/song_modify.h"
#include "platform/fonts.h"
#include "platform/modal.h"
#include "platform/prompter.h"
#include "playback/small_view.h"
#include "support/display.h"
#include "support/media_fixture.h"
#include "support/menu_fixture.h"
#include "support/window_checks.h"
#include "support/x_input.h"

namespace {

class DialogsScreenShot : public testsupport::StationTest {
  protected:
    void SetUp() override {
        StationTest::SetUp();
        if (!testsupport::has_real_display()) GTEST_SKIP() << "needs the X display that test.sh starts";
        screen.Form_Load();
        screen.showFullScreen();
        ASSERT_TRUE(testsupport::wait_until([this] { return testsupport::has_keyboard(screen); }, 10000))
            << "the station is up with the keyboard";
    }

    // Runs `look` on the dialog of type `Dialog` from inside its modal wait, once it is up and has the
    // keyboard of the X server; `look` closes it. The watch fails the test if it is still up 30 s later.
    template <typename Dialog>
    static std::unique_ptr<testsupport::ModalWatch> when_shown(const std::function<void(Dialog&)>& look) {
        const auto shown = [] { return qobject_cast<Dialog*>(QApplication::activeModalWidget()); };
        return std::make_unique<testsupport::ModalWatch>(
            [shown] { return shown() && testsupport::has_keyboard(*shown()); },
            [shown, look] { look(*shown()); });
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

    menu::main_menu screen{order_queue};
};

TEST_F(DialogsScreenShot, AQuestionInChineseInLargeTypeCentredOnTheStation) {
    ASSERT_TRUE(platform::install_dialog_translations()) << "Qt's qtbase_zh_TW texts are installed";
    const auto watch = when_shown<platform::MessageDialog>([this](platform::MessageDialog& box) {
        testsupport::draw_now(box);
        const QImage shot = testsupport::grab_screen();
        testsupport::save_screenshot(shot, "message_box_question");
        QStringList captions;
        for (QAbstractButton* button : box.buttons()) captions << button->text();
        captions.sort();
        EXPECT_EQ(captions, (QStringList{"取消", "否(&N)", "是(&Y)"}));
        for (QAbstractButton* button : box.buttons()) {
            EXPECT_GE(QFontInfo(button->font()).pixelSize(), keypad_pixels()) << button->text().toStdString();
        }
        EXPECT_GE(QFontInfo(box.text_area()->font()).pixelSize(), keypad_pixels());
        EXPECT_EQ(box.text_area()->toPlainText(), "確定要刪除這首歌的資料嗎?");
        expect_centred(box);
        testsupport::expect_captions_drawn(shot, box);
        box.button(platform::Answer::No)->click();
    });
    EXPECT_EQ(platform::msg_box("確定要刪除這首歌的資料嗎?", platform::Buttons::YesNoCancel),
              platform::Answer::No);
    EXPECT_TRUE(watch->acted());
}

TEST_F(DialogsScreenShot, AMessageWithItsOkButton) {
    const auto watch = when_shown<platform::MessageDialog>([this](platform::MessageDialog& box) {
        testsupport::draw_now(box);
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
    EXPECT_TRUE(watch->acted());
}

TEST_F(DialogsScreenShot, TheFileDialogInChineseWithItsColumnsWhole) {
    QDir().mkpath(path("ktv"));
    for (const char* name : {"ktv/月光小路.mpg", "ktv/春天的約定.mpg", "ktv/batch.txt"}) {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    QDir::setCurrent(path("ktv"));
    const auto watch = when_shown<QFileDialog>([this](QFileDialog& dialog) {
        dialog.setDirectory(path("ktv"));
        auto* list = dialog.findChild<QTreeView*>("treeView");
        ASSERT_NE(list, nullptr);
        // The headings and entries of the file list wider than their column.
        const auto cut = [list] {
            QStringList texts;
            QHeaderView* header = list->header();
            const QFontMetrics metrics(list->font());
            for (int column = 0; column < header->count(); ++column) {
                if (header->isSectionHidden(column)) continue;
                const QString heading = list->model()->headerData(column, Qt::Horizontal).toString();
                if (header->sectionSize(column) < QFontMetrics(header->font()).horizontalAdvance(heading))
                    texts << heading;
                const QModelIndex root = list->rootIndex();
                for (int row = 0; row < list->model()->rowCount(root); ++row) {
                    const QString text = list->model()->index(row, column, root).data().toString();
                    if (header->sectionSize(column) < metrics.horizontalAdvance(text)) texts << text;
                }
            }
            return texts;
        };
        const auto files = [list] { return list->model()->rowCount(list->rootIndex()); };
        // The folder is read in the background, and the columns widen to what it holds after that.
        testsupport::wait_until([&] { return files() == 3 && cut().isEmpty(); }, 10000);
        testsupport::draw_now(dialog);
        const QImage shot = testsupport::grab_screen();
        testsupport::save_screenshot(shot, "file_dialog");
        EXPECT_EQ(dialog.windowTitle(), "請選擇歌曲檔案");
        QStringList captions;
        for (QPushButton* button : dialog.findChildren<QPushButton*>()) {
            if (button->isVisible()) captions << button->text();
        }
        EXPECT_TRUE(captions.contains("開啟(&O)")) << captions.join(' ').toStdString();
        EXPECT_TRUE(captions.contains("取消")) << captions.join(' ').toStdString();
        auto* look_in = dialog.findChild<QLabel*>("lookInLabel");
        ASSERT_NE(look_in, nullptr);
        EXPECT_EQ(look_in->text(), "尋找於：");
        EXPECT_GE(QFontInfo(look_in->font()).pixelSize(), keypad_pixels());
        expect_centred(dialog);
        // Each column of the file list is at least as wide as its heading and its widest entry.
        ASSERT_TRUE(list->isVisible());
        EXPECT_EQ(files(), 3) << "the folder's files are listed";
        for (const QString& text : cut()) ADD_FAILURE() << text.toStdString() << " is wider than its column";
        EXPECT_TRUE(dialog.rect().contains(QRect(list->mapTo(&dialog, QPoint(0, 0)), list->size())));
        testsupport::expect_captions_drawn(shot, dialog);
        dialog.reject();
    });
    EXPECT_EQ(platform::prompter().open_file("請選擇歌曲檔案"), QString());
    EXPECT_TRUE(watch->acted());
}

// Every way out of each kind of box is a key of the X server's keyboard, and the keyboard goes back to
// the station once the box has closed: a digit pressed then reaches the main screen's menu.
TEST_F(DialogsScreenShot, KeysOfTheXServerAnswerEveryMessageBoxAndTheStationHasTheKeyboardAgain) {
    using platform::Answer;
    using platform::Buttons;
    const struct {
        Buttons buttons;
        QStringList keys;
        Answer answer;
    } cases[] = {
        {Buttons::Ok, {"Escape"}, Answer::Ok},
        {Buttons::Ok, {"KP_Enter"}, Answer::Ok},
        {Buttons::YesNo, {"Escape"}, Answer::No},
        {Buttons::YesNo, {"Return"}, Answer::Yes},
        {Buttons::YesNo, {"n"}, Answer::No},
        {Buttons::YesNo, {"y"}, Answer::Yes},
        {Buttons::YesNo, {"Tab", "space"}, Answer::No},
        {Buttons::YesNoCancel, {"Escape"}, Answer::Cancel},
    };
    for (const auto& [buttons, keys, answer] : cases) {
        const std::string named = keys.join(' ').toStdString();
        const auto watch = when_shown<platform::MessageDialog>(
            [&keys = keys](platform::MessageDialog&) { testsupport::press_on_x(keys); });
        EXPECT_EQ(platform::msg_box("要刪除這首歌嗎?", buttons), answer) << named;
        EXPECT_TRUE(watch->acted()) << named << ": the box had the keyboard";
        EXPECT_FALSE(watch->gave_up()) << named << " closes the box";
        EXPECT_TRUE(testsupport::wait_until([&] { return testsupport::has_keyboard(screen); }, 10000))
            << named << ": the station has the keyboard again";
    }
    const QString before = screen.menu_state;
    testsupport::press_on_x({"1"});
    EXPECT_TRUE(testsupport::wait_until([&] { return screen.menu_state != before; }, 10000))
        << "a digit reaches the main screen's menu";
}

// The preview over the station, on the X server without a window manager: its 關閉 button under the
// picture, named with its key, and each way out closes it, silent at once.
TEST_F(DialogsScreenShot, ThePreviewClosesByEscEnterAndItsButton) {
    QDir().mkpath(path("media"));
    const QString file = testsupport::make_song_media(path("media"), "preview.mpg", 30, 1);
    const struct {
        const char* way;
        std::function<void(playback::small_view&)> close;
    } ways[] = {
        {"Esc", [](playback::small_view&) { testsupport::press_on_x({"Escape"}); }},
        {"Enter of the keypad", [](playback::small_view&) { testsupport::press_on_x({"KP_Enter"}); }},
        {"a click on 關閉",
         [](playback::small_view& view) {
             testsupport::click_on_x(view.close_view->mapToGlobal(view.close_view->rect().center()));
         }},
        {"Esc after a click on the picture",
         [](playback::small_view& view) {
             testsupport::click_on_x(view.WMP_SMALL->mapToGlobal(view.WMP_SMALL->rect().center()));
             testsupport::press_on_x({"Escape"});
         }},
    };
    bool photographed = false;
    for (const auto& [way, close] : ways) {
        playback::small_view view(&screen);
        view.file_to_watch = file;
        view.setWindowTitle("瀏覽歌曲檔");
        const testsupport::ModalWatch watch(
            [&] {
                return testsupport::has_keyboard(view) &&
                       view.WMP_SMALL->playState() == playback::MediaPlayer::kPlaying &&
                       view.WMP_SMALL->currentPosition() > 0.5;
            },
            [&, close = close] {
                if (!photographed) {
                    photographed = true;
                    testsupport::draw_now(view);
                    const QImage shot = testsupport::grab_screen();
                    testsupport::save_screenshot(shot, "preview_window");
                    EXPECT_EQ(view.close_view->text(), "關閉 (Esc)");
                    const QRect button(view.close_view->mapToGlobal(QPoint(0, 0)), view.close_view->size());
                    const QRect picture(view.WMP_SMALL->mapToGlobal(QPoint(0, 0)), view.WMP_SMALL->size());
                    EXPECT_TRUE(view.frameGeometry().contains(button));
                    EXPECT_TRUE(
                        QRect(QPoint(0, 0), testsupport::screen_size()).contains(view.frameGeometry()));
                    EXPECT_FALSE(button.intersects(picture)) << "the button covers none of the picture";
                    testsupport::expect_captions_drawn(shot, view);
                }
                close(view);
            });
        platform::show_modal(view);
        EXPECT_TRUE(watch.acted()) << way << ": the preview played with the keyboard";
        EXPECT_FALSE(watch.gave_up()) << way << " closes the preview";
        EXPECT_EQ(view.WMP_SMALL->playState(), playback::MediaPlayer::kUndefined)
            << way << ": silent at once";
        EXPECT_TRUE(testsupport::wait_until([&] { return testsupport::has_keyboard(screen); }, 10000))
            << way << ": the station has the keyboard again";
    }
}

// Every window of manager mode, opened over the station as manager mode opens it, closes by Esc on the
// X server's keyboard and gives the keyboard back.
TEST_F(DialogsScreenShot, EveryManagerWindowClosesByEsc) {
    add_singer("林雨晴", 0);
    QLineEdit singer_box;
    singer_box.setText("林");  // the picker lists the singers it begins
    QString batch_singer = "林雨晴";
    const struct {
        const char* window;
        std::function<std::unique_ptr<QWidget>(QWidget*)> make;
    } windows[] = {
        {"manager_menu", [](QWidget* owner) { return std::make_unique<manage::manager_menu>([] {}, owner); }},
        {"manager_pin", [](QWidget* owner) { return std::make_unique<manage::manager_pin>(owner); }},
        {"manager_song_statu",
         [](QWidget* owner) { return std::make_unique<manage::manager_song_statu>(owner); }},
        {"Song_Add", [](QWidget* owner) { return std::make_unique<manage::Song_Add>(owner); }},
        {"song_modify", [](QWidget* owner) { return std::make_unique<manage::song_modify>(owner); }},
        {"singer_modify", [](QWidget* owner) { return std::make_unique<manage::singer_modify>(owner); }},
        {"batch_registe", [](QWidget* owner) { return std::make_unique<manage::batch_registe>(owner); }},
        {"song_modify_check_singer",
         [&](QWidget* owner) {
             return std::make_unique<manage::song_modify_check_singer>(singer_box, owner);
         }},
        {"singer_add",
         [&](QWidget* owner) { return std::make_unique<manage::singer_add>(singer_box, owner); }},
        {"batch_singer_add",
         [&](QWidget* owner) { return std::make_unique<manage::batch_singer_add>(batch_singer, owner); }},
    };
    for (const auto& [name, make] : windows) {
        const std::unique_ptr<QWidget> window = make(&screen);
        const testsupport::ModalWatch watch([&] { return testsupport::has_keyboard(*window); },
                                            [] { testsupport::press_on_x({"Escape"}); });
        platform::show_modal(*window);
        EXPECT_TRUE(watch.acted()) << name << " had the keyboard";
        EXPECT_FALSE(watch.gave_up()) << name << " closes by Esc";
        EXPECT_TRUE(testsupport::wait_until([&] { return testsupport::has_keyboard(screen); }, 10000))
            << name << ": the station has the keyboard again";
    }
}

}  // namespace
