// The maintenance windows on a real X display: song maintenance with a chosen song, singer maintenance
// with a chosen singer, and batch registration halfway through its registering with its progress bar.
#include <gtest/gtest.h>

#include <QListWidget>

#include "manage/batch_registe.h"
#include "manage/singer_modify.h"
#include "manage/singer_picker.h"
#include "manage/song_modify.h"
#include "platform/modal.h"
#include "platform/text_file.h"
#include "support/display.h"
#include "support/scripted_prompter.h"
#include "support/station_fixture.h"
#include "support/window_checks.h"

namespace {

class MaintenanceScreenShot : public testsupport::StationTest {
  protected:
    testsupport::ScopedPrompter prompter;
};

TEST_F(MaintenanceScreenShot, SongMaintenanceWithAChosenSong) {
    if (!testsupport::has_real_display()) GTEST_SKIP() << "needs the X display that test.sh starts";
    const int16_t lin = add_singer("林雨晴", 0);
    const int16_t group = add_singer("五月天空樂團", 2);
    add_song("105001", 1, "春天的約定", lin, "/media/ktv/105001.mpg", "2024/03/07");
    add_song("105002", 1, "春天的約會", group, "/media/ktv/105002.mpg");
    add_song("112001", 1, "春風吹過十二條街道", group, "/media/ktv/112001.mpg");
    add_song("730001", 7, "春" + QString("長").repeated(29), group, "/media/ktv/730001.mpg");
    manage::song_modify window;
    window.keyword_song->setText("春");
    window.key_search_Click();
    ASSERT_EQ(window.List1->count(), 4);
    window.List1->setCurrentRow(3);
    window.List1_DblClick();
    window.Timer1_Timer();
    const QImage shot = testsupport::shoot_window(window, "song_modify");
    EXPECT_EQ(window.song_num->text(), "105001");
    EXPECT_TRUE(window.data_area->isEnabled());
    testsupport::expect_texts_fit(window, {window.song_location});
    for (int i = 0; i < window.List1->count(); ++i) {
        const QRect row = window.List1->visualItemRect(window.List1->item(i));
        EXPECT_LE(QFontMetrics(window.List1->font()).horizontalAdvance(window.List1->item(i)->text()),
                  row.width())
            << window.List1->item(i)->text().toStdString();
        EXPECT_TRUE(window.List1->viewport()->rect().contains(row)) << i;
    }
    EXPECT_GT(testsupport::drawn_share(shot), 0.02);
}

TEST_F(MaintenanceScreenShot, SingerMaintenanceWithAChosenSinger) {
    if (!testsupport::has_real_display()) GTEST_SKIP() << "needs the X display that test.sh starts";
    add_singer("五月天空樂團", 2);
    manage::singer_modify window;
    window.singer_name->setText("五月");
    const platform::ModalHook previous = platform::set_modal_hook([](QWidget& shown) {
        auto& picker = dynamic_cast<manage::singer_modify_check_singer&>(shown);
        picker.Form_Activate();
        picker.List1->setCurrentRow(0);
        picker.List1_DblClick();
    });
    window.singer_search_Click();
    platform::set_modal_hook(previous);
    const QImage shot = testsupport::shoot_window(window, "singer_modify");
    EXPECT_EQ(window.singer_sex->currentText(), "2.團體或其他");
    testsupport::expect_texts_fit(window);
    EXPECT_GT(testsupport::drawn_share(shot), 0.02);
}

TEST_F(MaintenanceScreenShot, BatchRegistrationWhileItRegisters) {
    if (!testsupport::has_real_display()) GTEST_SKIP() << "needs the X display that test.sh starts";
    QDir().mkpath(path("ktv"));
    QFile media(path("ktv/a.mpg"));
    ASSERT_TRUE(media.open(QIODevice::WriteOnly));
    add_singer("林雨晴", 0);
    QStringList lines = {"# 二〇二六年三月的新歌"};
    for (int i = 1; i <= 12; ++i) {
        lines << QString("a.mpg,%1,國語,%2,9")
                     .arg(i == 7 ? QString("春風吹過十二條街道") : QString("新歌%1").arg(i))
                     .arg(i == 7 ? "五月天空樂團" : "林雨晴");
    }
    ASSERT_TRUE(platform::write_text_lines(path("ktv/batch.txt"), lines));
    manage::batch_registe window;
    window.reg_file_name->setText(path("ktv/batch.txt"));
    window.show();
    QImage shot;
    const platform::ModalHook previous = platform::set_modal_hook([&](QWidget& shown) {
        auto& registration = dynamic_cast<manage::batch_singer_add&>(shown);
        shot = testsupport::shoot_window(window, "batch_registe");
        EXPECT_EQ(window.batch_progress->text(), "7 / 12");
        EXPECT_EQ(window.Label2->text(), "春風吹過十二條街道");
        testsupport::expect_texts_fit(window, {window.reg_file_name});
        registration.singer_sex->setCurrentIndex(2);
        registration.Command1_Click();
    });
    window.batch_reg_do_Click();
    platform::set_modal_hook(previous);
    EXPECT_EQ(prompter->shown, QStringList{"12筆資料已批次登錄完成"});
    ASSERT_FALSE(shot.isNull());
    EXPECT_GT(testsupport::drawn_share(shot), 0.02);
}

}  // namespace
