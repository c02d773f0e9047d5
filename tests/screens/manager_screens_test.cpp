// The manager windows on a real X display: each drawn whole, every caption inside its control.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>

#include "manage/manager_menu.h"
#include "manage/manager_pin.h"
#include "manage/manager_song_statu.h"
#include "manage/singer_picker.h"
#include "manage/song_add.h"
#include "manage/song_add_same.h"
#include "platform/clock.h"
#include "support/display.h"
#include "support/media_fixture.h"
#include "support/station_fixture.h"

namespace {

class ManagerScreenShot : public testsupport::StationTest {
  protected:
    // Shows `window`, lets the server draw it, saves the screen as `name` and answers the window's part.
    // `shown`, when given, runs once the window is up (to open a list, say).
    QImage shoot(QWidget& window, const QString& name, const std::function<void()>& shown = {}) {
        window.show();
        window.raise();
        for (int i = 0; i < 10; ++i) platform::Clock::wait(5);
        if (shown) shown();
        for (int i = 0; i < 10; ++i) platform::Clock::wait(5);
        const QImage screen = testsupport::grab_screen();
        testsupport::save_screenshot(screen, name);
        return screen.copy(window.frameGeometry());
    }

    // Every caption and text of `window`'s controls fits inside its control, on one line.
    // Boxes in `typed` hold what the manager types (a long path scrolls) and are left out.
    static void expect_texts_fit(QWidget& window, const QList<QWidget*>& typed = {}) {
        for (QWidget* control : window.findChildren<QWidget*>()) {
            if (!control->isVisibleTo(&window) || typed.contains(control)) continue;
            const QFontMetrics metrics(control->font());
            QStringList texts;
            int room = control->width();
            if (auto* button = qobject_cast<QAbstractButton*>(control)) {
                texts << button->text();
                room -= 8;  // the button's frame
            } else if (auto* label = qobject_cast<QLabel*>(control)) {
                texts = label->text().split('\n');
                EXPECT_LE(texts.size() * metrics.lineSpacing(), control->height())
                    << label->text().toStdString();
            } else if (auto* box = qobject_cast<QLineEdit*>(control)) {
                texts << box->text();
                room -= 8;
            } else if (auto* list = qobject_cast<QComboBox*>(control)) {
                texts << list->currentText();
                room -= 30;  // the arrow
            } else if (auto* frame = qobject_cast<QGroupBox*>(control)) {
                texts << frame->title();
            }
            for (const QString& text : texts) {
                EXPECT_LE(metrics.horizontalAdvance(text), room)
                    << control->metaObject()->className() << " " << control->objectName().toStdString()
                    << ": " << text.toStdString();
            }
            EXPECT_TRUE(window.rect().contains(QRect(control->mapTo(&window, QPoint(0, 0)), control->size())))
                << control->objectName().toStdString() << " lies inside the window";
        }
        // The controls of the window and of its frames stand clear of each other.
        QList<QWidget*> parents{&window};
        for (QGroupBox* frame : window.findChildren<QGroupBox*>()) parents << frame;
        for (QWidget* parent : parents) {
            const QList<QWidget*> controls = parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
            for (int i = 0; i < controls.size(); ++i) {
                for (int j = i + 1; j < controls.size(); ++j) {
                    if (!controls[i]->isVisibleTo(&window) || !controls[j]->isVisibleTo(&window)) continue;
                    EXPECT_FALSE(controls[i]->geometry().intersects(controls[j]->geometry()))
                        << controls[i]->objectName().toStdString() << " / "
                        << controls[j]->objectName().toStdString() << " "
                        << controls[i]->metaObject()->className() << " / "
                        << controls[j]->metaObject()->className();
                }
            }
        }
    }

    // Share of the pixels of `image` that are not the window's plain background.
    static double drawn_share(const QImage& image) {
        const QColor background = image.pixelColor(image.width() - 3, image.height() - 3);
        return 1.0 - testsupport::share_of(image, image.rect(), background);
    }
};

TEST_F(ManagerScreenShot, TheHub) {
    if (!testsupport::has_real_display()) GTEST_SKIP() << "needs the X display that test.sh starts";
    manage::manager_menu hub([] {});
    const QImage shot = shoot(hub, "manager_menu");
    EXPECT_NEAR(hub.width(), 0.8 * 1024, 1);
    expect_texts_fit(hub);
    EXPECT_GT(drawn_share(shot), 0.02);
}

TEST_F(ManagerScreenShot, TheSongCounts) {
    if (!testsupport::has_real_display()) GTEST_SKIP() << "needs the X display that test.sh starts";
    for (int i = 1; i <= 12; ++i) add_song(QString("104%1").arg(i, 3, 10, QChar('0')), i % 8, "月光小路", 1);
    manage::manager_song_statu window;
    const QImage shot = shoot(window, "manager_song_statu");
    expect_texts_fit(window);
    for (const auto& item : window.Picture1->items()) {
        EXPECT_LE(item.x + item.width, window.Picture1->ScaleWidth()) << item.text.toStdString();
        EXPECT_LE(item.y + item.height, window.Picture1->ScaleHeight()) << item.text.toStdString();
    }
    EXPECT_GT(testsupport::share_of(shot, shot.rect(), QColor(0, 0, 0)), 0.01) << "the counts are printed";
}

TEST_F(ManagerScreenShot, SongRegistrationWithAGeneratedNumber) {
    if (!testsupport::has_real_display()) GTEST_SKIP() << "needs the X display that test.sh starts";
    add_song("105001", 1, "春天的約定", 1);
    manage::Song_Add window;
    window.song_kind->setCurrentIndex(1);
    window.song_kind_Click();
    window.song_text_count->setCurrentIndex(4);
    window.song_text_count_Click();
    window.song_text_count_LostFocus();
    window.song_name->setText("春天的約會");
    window.singer_name->setText("林雨晴");
    window.song_location->setText("/media/ktv/105002.mpg");
    const QImage shot = shoot(window, "song_add");
    EXPECT_EQ(window.song_code->text(), "105002");
    expect_texts_fit(window, {window.song_location});
    EXPECT_GT(drawn_share(shot), 0.02);
}

TEST_F(ManagerScreenShot, SameTitleWithTwoEarlierSongs) {
    if (!testsupport::has_real_display()) GTEST_SKIP() << "needs the X display that test.sh starts";
    const int16_t lin = add_singer("林雨晴", 0);
    const int16_t wang = add_singer("王小明", 1);
    add_song("102001", 1, "海風", lin);
    add_song("002001", 0, "海風", wang);
    manage::Song_Add registration;
    registration.song_kind->setCurrentIndex(1);
    registration.song_kind_Click();
    registration.song_text_count->setCurrentIndex(1);
    registration.song_text_count_Click();
    registration.song_text_count_LostFocus();
    registration.song_name->setText("海風");
    registration.New_Song_Code = registration.song_code->text();
    registration.New_Song_Singer_Code = lin;
    manage::song_add_same window(registration);
    // The title list open: both earlier songs in sight.
    const QImage shot = shoot(window, "song_add_same", [&] { window.org_song_name->showPopup(); });
    window.org_song_name->hidePopup();
    EXPECT_EQ(window.org_song_name->count(), 2);
    EXPECT_NEAR(window.width(), 0.5 * 1024, 1);
    expect_texts_fit(window);
    EXPECT_GT(drawn_share(shot), 0.02);
}

TEST_F(ManagerScreenShot, TheSingerPicker) {
    if (!testsupport::has_real_display()) GTEST_SKIP() << "needs the X display that test.sh starts";
    for (const char* name : {"王小明", "王大同", "王菲菲", "王力宏觀"}) add_singer(name, 1);
    QLineEdit opener;
    opener.setText("王");
    manage::song_add_check_singer_name picker(opener, nullptr);
    picker.show();
    ASSERT_TRUE(testsupport::wait_until([&] { return picker.List1->count() == 4; }, 5000));
    picker.List1->setCurrentRow(1);
    const QImage shot = shoot(picker, "singer_picker");
    for (int i = 0; i < picker.List1->count(); ++i) {
        const QRect row = picker.List1->visualItemRect(picker.List1->item(i));
        EXPECT_LE(QFontMetrics(picker.List1->font()).horizontalAdvance(picker.List1->item(i)->text()),
                  row.width());
        EXPECT_TRUE(picker.List1->viewport()->rect().contains(row)) << i;
    }
    EXPECT_GT(drawn_share(shot), 0.02);
}

TEST_F(ManagerScreenShot, ThePinKeypad) {
    if (!testsupport::has_real_display()) GTEST_SKIP() << "needs the X display that test.sh starts";
    manage::manager_pin window;
    for (const char key : {'2', '4', '6'}) window.Form_KeyPress(key);
    const QImage shot = shoot(window, "manager_pin");
    EXPECT_EQ(window.pin_stars->text(), "***");
    expect_texts_fit(window);
    EXPECT_GT(drawn_share(shot), 0.02);
}

}  // namespace
