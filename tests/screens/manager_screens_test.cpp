// The manager windows on a real X display: each drawn whole, every caption inside its control.
#include <gtest/gtest.h>

#include <QLineEdit>

#include "manage/manager_menu.h"
#include "manage/manager_pin.h"
#include "manage/manager_song_statu.h"
#include "manage/singer_picker.h"
#include "manage/song_add.h"
#include "manage/song_add_same.h"
#include "menu/main_menu.h"
#include "platform/clock.h"
#include "support/display.h"
#include "support/media_fixture.h"
#include "support/station_fixture.h"
#include "support/window_checks.h"
#include "ui/qr_badge.h"

namespace {

// StationTest is used as it stands, so the display check sits in the test bodies. GTEST_SKIP
// returns only from the function it is written in, so each test makes the check first, before a
// window is built.
class ManagerScreenShot : public testsupport::StationTest {};

TEST_F(ManagerScreenShot, TheHub) {
    if (!testsupport::has_real_display()) GTEST_SKIP() << "needs the X display that test.sh starts";
    manage::manager_menu hub([] {});
    const QImage shot = testsupport::shoot_window(hub, "manager_menu");
    // The tolerance of one pixel covers rounding: 0.8 of 1024 is 819.2, so a hub 819 or 820 pixels
    // wide passes.
    EXPECT_NEAR(hub.width(), 0.8 * testsupport::screen_size().width(), 1);
    testsupport::expect_texts_fit(hub);
    testsupport::expect_captions_drawn(testsupport::grab_screen(), hub);
    EXPECT_GT(testsupport::drawn_share(shot), 0.02);
}

// The hub opened from the main screen with the phone page on: the QR code above 管理模式, which the hub
// would cover half of, is held back while the hub is open, and comes back when it closes.
TEST_F(ManagerScreenShot, TheHubOverTheMainScreenLeavesNoHalfCoveredQrCode) {
    if (!testsupport::has_real_display()) GTEST_SKIP() << "needs the X display that test.sh starts";
    ui::PhoneAddress phone_address;
    phone_address.set_url(QUrl("http://127.0.0.1:8080/t/0123456789abcdef/"));
    // The station gets a pointer to phone_address, so the address is declared first and is
    // destroyed last.
    menu::main_menu station{order_queue, &phone_address};
    station.Form_Load();
    station.showFullScreen();
    for (int i = 0; i < 10; ++i) platform::Clock::wait(5);
    ASSERT_TRUE(station.phone_badge->isVisible());
    bool opened = false;
    // The opener runs inside manager_Click below, and its checks are made while the hub lives. The
    // hub is a local, so it is gone when the lambda returns, and only then is the badge expected
    // back. The flag opened proves that the lambda ran; otherwise its checks could be passed over
    // in silence.
    station.set_manager_opener([&](menu::main_menu& owner) {
        manage::manager_menu hub([] {}, &owner);
        testsupport::shoot_window(hub, "manager_hub_over_main_menu");
        opened = true;
        // The badge's position is relative to its parent, so it is mapped to screen coordinates
        // before it is compared with the hub's frame.
        const QRect badge(station.phone_badge->mapToGlobal(QPoint(0, 0)), station.phone_badge->size());
        EXPECT_FALSE(station.phone_badge->isVisible() && hub.frameGeometry().intersects(badge))
            << "no part of the code lies under the hub";
        // Stricter than the check before it, which a visible badge lying clear of the hub would
        // also pass.
        EXPECT_FALSE(station.phone_badge->isVisible()) << "held back while the hub is open";
        testsupport::expect_captions_drawn(testsupport::grab_screen(), hub);
    });
    station.manager_Click();
    EXPECT_TRUE(opened);
    EXPECT_TRUE(station.phone_badge->isVisible()) << "back when the hub closes";
}

TEST_F(ManagerScreenShot, TheSongCounts) {
    if (!testsupport::has_real_display()) GTEST_SKIP() << "needs the X display that test.sh starts";
    // The numbers run from 104001 to 104012, and i % 8 spreads them over all eight kinds: 1 to 4
    // get two songs each, and 0, 5, 6 and 7 get one.
    for (int i = 1; i <= 12; ++i) add_song(QString("104%1").arg(i, 3, 10, QChar('0')), i % 8, "月光小路", 1);
    manage::manager_song_statu window;
    const QImage shot = testsupport::shoot_window(window, "manager_song_statu");
    testsupport::expect_texts_fit(window);
    testsupport::expect_captions_drawn(testsupport::grab_screen(), window);
    // Items and scale are both in the canvas's own units, so they are compared without conversion
    // to pixels.
    for (const auto& item : window.Picture1->items()) {
        EXPECT_LE(item.x + item.width, window.Picture1->ScaleWidth()) << item.text.toStdString();
        EXPECT_LE(item.y + item.height, window.Picture1->ScaleHeight()) << item.text.toStdString();
    }
    EXPECT_GT(testsupport::share_of(shot, shot.rect(), QColor(0, 0, 0)), 0.01) << "the counts are printed";
}

TEST_F(ManagerScreenShot, SongRegistrationWithAGeneratedNumber) {
    if (!testsupport::has_real_display()) GTEST_SKIP() << "needs the X display that test.sh starts";
    // This song takes the first number of its group, so the form has to generate the one after it:
    // kind 1, five characters (05), then 002 because 001 is in use.
    add_song("105001", 1, "春天的約定", 1);
    manage::Song_Add window;
    window.song_kind->setCurrentIndex(1);
    // The handlers are called by hand after each choice, as no user input drives the boxes here.
    // Index 4 stands for a title of five characters, as the title set below has.
    window.song_kind_Click();
    window.song_text_count->setCurrentIndex(4);
    window.song_text_count_Click();
    window.song_text_count_LostFocus();
    window.song_name->setText("春天的約會");
    window.singer_name->setText("林雨晴");
    window.song_location->setText("/media/ktv/105002.mpg");
    const QImage shot = testsupport::shoot_window(window, "song_add");
    EXPECT_EQ(window.song_code->text(), "105002");
    testsupport::expect_texts_fit(window, {window.song_location});
    testsupport::expect_captions_drawn(testsupport::grab_screen(), window);
    EXPECT_GT(testsupport::drawn_share(shot), 0.02);
}

TEST_F(ManagerScreenShot, SameTitleWithTwoEarlierSongs) {
    if (!testsupport::has_real_display()) GTEST_SKIP() << "needs the X display that test.sh starts";
    const int16_t lin = add_singer("林雨晴", 0);
    const int16_t wang = add_singer("王小明", 1);
    // The two songs share only their title: kind, number and singer all differ. Both must still be
    // listed, which is why the count below is 2.
    add_song("102001", 1, "海風", lin);
    add_song("002001", 0, "海風", wang);
    manage::Song_Add registration;
    registration.song_kind->setCurrentIndex(1);
    registration.song_kind_Click();
    registration.song_text_count->setCurrentIndex(1);
    registration.song_text_count_Click();
    registration.song_text_count_LostFocus();
    registration.song_name->setText("海風");
    // The window is built from the registration form, so the new song's number and singer are
    // filled in before it, and the form has to outlive it.
    registration.New_Song_Code = registration.song_code->text();
    registration.New_Song_Singer_Code = lin;
    manage::song_add_same window(registration);
    // The title list open: both earlier songs in sight.
    const QImage shot =
        testsupport::shoot_window(window, "song_add_same", [&] { window.org_song_name->showPopup(); });
    // An open list would cover the controls beneath it in the screen grab below, where their
    // captions are looked for.
    window.org_song_name->hidePopup();
    EXPECT_EQ(window.org_song_name->count(), 2);
    EXPECT_NEAR(window.width(), 0.5 * testsupport::screen_size().width(), 1);
    testsupport::expect_texts_fit(window);
    testsupport::expect_captions_drawn(testsupport::grab_screen(), window);
    EXPECT_GT(testsupport::drawn_share(shot), 0.02);
}

TEST_F(ManagerScreenShot, TheSingerPicker) {
    if (!testsupport::has_real_display()) GTEST_SKIP() << "needs the X display that test.sh starts";
    // All four names begin with the text typed in the opener, so four rows are expected. The last
    // name has four characters and is the widest row to fit.
    for (const char* name : {"王小明", "王大同", "王菲菲", "王力宏觀"}) add_singer(name, 1);
    QLineEdit opener;
    opener.setText("王");
    manage::song_add_check_singer_name picker(opener, nullptr);
    picker.show();
    // The rows are waited for after show(), up to five seconds. This is an ASSERT because the row
    // selection and the loop below rely on them.
    ASSERT_TRUE(testsupport::wait_until([&] { return picker.List1->count() == 4; }, 5000));
    picker.List1->setCurrentRow(1);
    const QImage shot = testsupport::shoot_window(picker, "singer_picker");
    for (int i = 0; i < picker.List1->count(); ++i) {
        const QRect row = picker.List1->visualItemRect(picker.List1->item(i));
        EXPECT_LE(QFontMetrics(picker.List1->font()).horizontalAdvance(picker.List1->item(i)->text()),
                  row.width());
        // visualItemRect is relative to the viewport, so a row that could be reached only by
        // scrolling fails here.
        EXPECT_TRUE(picker.List1->viewport()->rect().contains(row)) << i;
    }
    EXPECT_GT(testsupport::drawn_share(shot), 0.02);
}

TEST_F(ManagerScreenShot, ThePinKeypad) {
    if (!testsupport::has_real_display()) GTEST_SKIP() << "needs the X display that test.sh starts";
    manage::manager_pin window;
    // Three digits are typed and three stars are expected, so the digits themselves do not show.
    for (const char key : {'2', '4', '6'}) window.Form_KeyPress(key);
    const QImage shot = testsupport::shoot_window(window, "manager_pin");
    EXPECT_EQ(window.pin_stars->text(), "***");
    testsupport::expect_texts_fit(window);
    testsupport::expect_captions_drawn(testsupport::grab_screen(), window);
    EXPECT_GT(testsupport::drawn_share(shot), 0.02);
}

}  // namespace
