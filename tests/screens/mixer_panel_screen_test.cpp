// The 音效 panel as the guests see it, on a real X display of the size the run names (test.sh runs it at
// 1024 x 768, 1280 x 720, 1920 x 1080 and 3840 x 2160): over the video of the song that plays, with the
// key row and the score's button a venue may turn on, and every caption it can show whole in its control.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>

#include "core/lookups.h"
#include "core/settings.h"
#include "playback/player.h"
#include "sound/mixer_menu.h"
#include "support/display.h"
#include "support/listener.h"
#include "support/media_fixture.h"
#include "support/station_fixture.h"
#include "support/window_checks.h"

using playback::MediaPlayer;
using testsupport::wait_until;

namespace {

class MixerPanelScreenShot : public testsupport::StationTest {
  protected:
    void SetUp() override {
        StationTest::SetUp();
        if (!testsupport::has_real_display()) GTEST_SKIP() << "needs the X display that test.sh starts";
        {
            QFile settings(QStringLiteral("Setting.ini"));
            ASSERT_TRUE(settings.open(QIODevice::Append | QIODevice::Text));
            settings.write("Score = 1\nKeyChange = 1\n");
        }
        settings = core::load_settings();
        QDir().mkpath(path("media"));
        add_song("104001", 1, "月光小路", add_singer("林雨晴", 0),
                 testsupport::make_song_media(path("media"), "song.mpg", 30, 1, "104001 月光小路"));
        core::queue_song(order_queue, "104001");
    }

    core::Settings settings;  // as the main screen reads them
};

// Where `control` draws its text and the text shows: inside the panel, and inside a button's frame.
QRect text_room(QWidget& control, const QWidget& panel) {
    QRect room = control.rect().intersected(QRect(control.mapFrom(&panel, QPoint(0, 0)), panel.size()));
    if (auto* button = qobject_cast<QPushButton*>(&control)) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        room &= button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    }
    return room;
}

QString text_of(const QWidget& control) {
    if (const auto* button = qobject_cast<const QPushButton*>(&control)) return button->text();
    return qobject_cast<const QLabel*>(&control)->text();
}

// The text `control` shows now fits, on one line, the part of it where the text shows.
void expect_whole(QWidget& control, const QWidget& panel) {
    const QString text = text_of(control);
    const QFontMetrics metrics(control.font());
    const QRect room = text_room(control, panel);
    EXPECT_LE(metrics.horizontalAdvance(text), room.width())
        << text.toStdString() << " in " << room.width() << " pixels at " << control.font().pixelSize()
        << " px";
    EXPECT_LE(metrics.height(), room.height()) << text.toStdString();
}

TEST_F(MixerPanelScreenShot, EveryCaptionShowsWholeOverTheVideo) {
    testsupport::Listener quiet;  // the song's sound goes to a sink of this test, not the shared one
    playback::player screen{order_queue, settings};
    screen.showFullScreen();
    ASSERT_TRUE(wait_until([&] { return screen.wmp1->playState() == MediaPlayer::kPlaying; }, 10000));
    ASSERT_FALSE(screen.wmp1->headless());
    screen.wmp1->setVolume(65);
    sound::mixer_menu panel(&screen.mixer_target(), {order_queue, screen.recording(), settings});
    auto press = [&](const QString& keys) {
        for (const QChar key : keys) panel.Form_KeyPress(static_cast<int16_t>(key.unicode()));
    };

    // As guests find it after a few presses: two semitones up, the centre channel named.
    press("88");
    panel.vol_mic[1]->click();
    testsupport::shoot_window(panel, QStringLiteral("mixer_panel"));
    const QImage shot = testsupport::grab_screen();
    const QSize size = testsupport::screen_size();
    EXPECT_NEAR(panel.width(), size.width() / 4.0, 1) << "a quarter of the screen wide";
    EXPECT_EQ(panel.score_key->y(), panel.Command1->y() + panel.Command1->height())
        << "the score's button under \"0離開\"";
    EXPECT_LE(panel.score_key->geometry().bottom(), panel.height() - 1) << "inside the panel";
    EXPECT_EQ(panel.Label5->text(), "+2");
    EXPECT_EQ(panel.Label6->text(), "中");
    testsupport::expect_captions_drawn(shot, panel);

    // Each caption in each text it takes. The record button's take captions are set here as the
    // recording sets them.
    const QList<QWidget*> fixed{panel.Label2,       panel.Label3,      panel.Label4,     panel.vol_music[0],
                                panel.vol_music[1], panel.vol_mic[0],  panel.vol_mic[1], panel.vol_mic[2],
                                panel.tune_key[0],  panel.tune_key[1], panel.Command1};
    for (QWidget* control : fixed) expect_whole(*control, panel);
    const struct State {
        const char* keys;  // pressed on the panel
        int channel;       // the channel button clicked: 0 "1左", 1 "2中", 2 "3右"
        const char* record;
    } states[] = {
        {"4", 0, "9錄音"},                   // volume 5.5 (65 less ten), left
        {"55555", 2, "錄音中"},              // volume 10, right
        {"44444444448888", 1, "重錄"},       // volume 0, key +6
        {"777777777777776", 0, "錄音失敗"},  // key −6, score off
    };
    for (const State& s : states) {
        press(QString::fromLatin1(s.keys));
        panel.vol_mic[s.channel]->click();
        panel.cmdRecord->setText(QString::fromUtf8(s.record));
        SCOPED_TRACE(testing::Message()
                     << "volume " << panel.lb_vol_music->text().toStdString() << ", key "
                     << panel.Label5->text().toStdString() << ", " << panel.score_key->text().toStdString());
        for (QWidget* control :
             {static_cast<QWidget*>(panel.lb_vol_music), static_cast<QWidget*>(panel.Label5),
              static_cast<QWidget*>(panel.Label6), static_cast<QWidget*>(panel.cmdRecord),
              static_cast<QWidget*>(panel.score_key)}) {
            expect_whole(*control, panel);
        }
    }
    EXPECT_EQ(panel.Label5->text(), "\u22126");
    EXPECT_EQ(panel.score_key->text(), "6評分關");
    testsupport::shoot_window(panel, QStringLiteral("mixer_panel_longest"));
    testsupport::expect_captions_drawn(testsupport::grab_screen(), panel);

    // The note under the buttons after a take that found no microphone: the panel grows to hold it.
    const QFontMetrics note(panel.lb_record_note->font());
    EXPECT_LE(note.horizontalAdvance(panel.lb_record_note->text()), panel.lb_record_note->width());
    EXPECT_EQ(panel.lb_record_note->width(), panel.width());
    screen.close();
}

}  // namespace
