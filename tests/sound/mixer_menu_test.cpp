// The mixer panel over the real player (the mpv program, headless, playing media made by ffmpeg): its layout,
// the volume and channel controls, which keys reach it, and recording through it into the recordings folder
// with the real recorder. The recording with sound needs the test PulseAudio server (PULSE_SERVER, as
// test.sh starts it with scripts/pulse-test-server.sh); without a server the recording keeps an empty
// header, which a child process of this program checks. The key of the playing song is heard on that
// server too, through mpv's real sound output.
#include "sound/mixer_menu.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QtEndian>
#include <cmath>
#include <memory>

#include "core/lookups.h"
#include "core/module1.h"
#include "core/settings.h"
#include "platform/modal.h"
#include "platform/paths.h"
#include "playback/in_play_panels.h"
#include "playback/player.h"
#include "playback/small_control_main.h"
#include "sound/recording_control.h"
#include "sound/score/score_session.h"
#include "sound/wav_file_open.h"
#include "support/display.h"
#include "support/listener.h"
#include "support/media_fixture.h"
#include "support/recording_fixture.h"

using playback::MediaPlayer;
using sound::mixer_menu;
using testsupport::wait_until;

namespace {

// The tests drive the mixer panel by key codes, button clicks and typed keys, then compare its
// labels with the player and with the station state in m1(), which the panel reads and writes. A
// panel is built on the mixer target of p, so p has to exist first and outlive it; the local
// panels end with their block, before p is replaced. Tests that need a playing song queue it
// before open_and_play() and use the fixture's own panel, mixer. Settings are put in place before
// the player and panel are built, because both take up what they find then.
class MixerTest : public testsupport::PlayingStationTest {};

TEST_F(MixerTest, OpensAQuarterOfTheScreenWideAtTheSmallScreenPlaceAndLeavesOnZero) {
    settings.small_screen_top = 300;
    settings.small_screen_left = 900;
    p = std::make_unique<playback::player>(order_queue, settings);
    p->wmp1->setVolume(57);
    p->set_audio_track(3);
    bool shown = false;
    auto previous = platform::set_modal_hook([&](QWidget& window) {
        auto* panel = qobject_cast<mixer_menu*>(&window);
        ASSERT_NE(panel, nullptr);
        shown = true;
        EXPECT_EQ(panel->windowTitle(), "Mixer");
        EXPECT_EQ(panel->pos(), QPoint(60, 20));
        EXPECT_NEAR(panel->width(), 1024 / 4.0, 1);
        EXPECT_EQ(panel->lb_vol_music->text(), "5") << "the whole part of the volume in tenths";
        EXPECT_EQ(panel->Label6->text(), "") << "whatever channel is in use";
        EXPECT_EQ(panel->Label6->x(), panel->lb_vol_music->x()) << "in the column of the volume and the key";
        EXPECT_EQ(panel->Label6->font(), panel->lb_vol_music->font()) << "scaled as every control";
        EXPECT_EQ(panel->Command1->y(), panel->cmdRecord->y() + panel->cmdRecord->height());
        EXPECT_EQ(panel->cmdRecord->text(), "9錄音");
        EXPECT_FALSE(panel->tune_key[0]->isEnabled());
        EXPECT_FALSE(panel->tune_key[1]->isEnabled());
        EXPECT_EQ(panel->focusWidget(), panel->vol_music[0]) << "\"4-\" takes typed keys at once";
        panel->Command1->click();
        EXPECT_FALSE(panel->isVisible()) << "\"0離開\" leaves";
    });
    sound::open_mixer_panel(p->mixer_target(), {order_queue, p->recording(), settings});
    platform::set_modal_hook(previous);
    EXPECT_TRUE(shown);

    p->recording().set_recording_on(true);
    EXPECT_EQ(mixer_menu(&p->mixer_target(), {order_queue, p->recording(), settings}).cmdRecord->text(),
              "錄音中");
}

TEST_F(MixerTest, TheStripsFourOpensThePanelAndTheStripComesBackWhenItIsLeft) {
    queue("1", "月光小路", 6);
    open_and_play();
    playback::small_control_main strip(p.get());
    strip.show();
    bool strip_hidden = false;
    bool seen = false;
    // Key '4' returns only once the panel is left, so the look at the open panel has to be
    // scheduled beforehand and run from the panel's own event loop.
    QTimer::singleShot(50, [&] {
        strip_hidden = !strip.isVisible();
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* panel = qobject_cast<mixer_menu*>(w); panel && panel->isVisible()) {
                seen = true;
                panel->Form_KeyPress('0');
            }
        }
        // If some other window came up, closing it lets key_press return, and the test fails on
        // seen instead of hanging.
        if (!seen) testsupport::close_active_modal();
    });
    strip.key_press('4');
    EXPECT_TRUE(seen);
    EXPECT_TRUE(strip_hidden);
    EXPECT_TRUE(strip.isVisible());
    EXPECT_EQ(p->wmp1->playState(), MediaPlayer::kPlaying);
}

TEST_F(MixerTest, VolumeStepsByTenWithinTheRangeAndShowsTenths) {
    const struct Case {
        int volume;
        int16_t key;  // 0: the button instead of the key
        int index;    // 0 "4-", 1 "5+"
        int expected;
        const char* shown;
    } cases[] = {
        {95, 0, 1, 100, "10"}, {100, 0, 1, 100, "10"},  {5, 0, 0, 0, "0"},
        {0, '4', 0, 0, "0"},   {45, '5', 1, 55, "5.5"}, {60, 0, 0, 50, "5"},
    };
    p = std::make_unique<playback::player>(order_queue, settings);
    mixer_menu panel(&p->mixer_target(), {order_queue, p->recording(), settings});
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.volume << " key " << c.key << " button " << c.index);
        p->wmp1->setVolume(c.volume);
        if (c.key != 0) {
            panel.Form_KeyPress(c.key);
        } else {
            panel.vol_music[c.index]->click();
        }
        EXPECT_EQ(p->wmp1->volume(), c.expected);
        EXPECT_EQ(panel.lb_vol_music->text(), c.shown);
    }
}

TEST_F(MixerTest, KeysChooseTheChannelButOnlyTheButtonsNameIt) {
    p = std::make_unique<playback::player>(order_queue, settings);
    mixer_menu panel(&p->mixer_target(), {order_queue, p->recording(), settings});
    const struct Case {
        int16_t key;
        int before, after;
    } keys[] = {{'1', 2, 1}, {'2', 3, 2}, {'3', 1, 3}, {'*', 1, 2}, {'8', 2, 2}};
    for (const Case& c : keys) {
        p->set_audio_track(c.before);
        panel.Form_KeyPress(c.key);
        EXPECT_EQ(p->audio_track(), c.after) << "key " << char(c.key);
    }
    EXPECT_EQ(panel.Label6->text(), "");

    const struct Button {
        int index, track;
        const char* name;
    } buttons[] = {{0, 1, "左"}, {2, 3, "右"}, {1, 2, "中"}};
    for (const Button& b : buttons) {
        panel.vol_mic[b.index]->click();
        EXPECT_EQ(p->audio_track(), b.track);
        EXPECT_EQ(panel.Label6->text(), b.name);
    }
}

// The key row works only where Setting.ini asks for it; then it moves the song's key a semitone a
// click within -6..+6 and shows it. Without the setting the panel is as it has always been, and 7 and 8
// do nothing.
TEST_F(MixerTest, TheKeyRowMovesTheKeyOnlyWhereTheSettingsAskForIt) {
    for (const char* line : {"KeyChange = 0", "# KeyChange = 1", "KeyChange"}) {
        SCOPED_TRACE(line);
        settings = core::load_settings();  // writes the default file: no key change
        core::apply_setting_line(settings, QString::fromUtf8(line));
        p = std::make_unique<playback::player>(order_queue, settings);
        mixer_menu panel(&p->mixer_target(), {order_queue, p->recording(), settings});
        EXPECT_FALSE(panel.tune_key[0]->isEnabled());
        EXPECT_FALSE(panel.tune_key[1]->isEnabled());
        EXPECT_EQ(panel.tune_key[0]->text(), "--");
        EXPECT_EQ(panel.tune_key[1]->text(), "++");
        EXPECT_EQ(panel.Label5->text(), "");
        panel.tune_key_Click(1);
        panel.Form_KeyPress('8');
        panel.Form_KeyPress('7');
        EXPECT_EQ(p->mixer_target().key(), 0);
        EXPECT_EQ(panel.Label5->text(), "");
    }

    core::apply_setting_line(settings, QStringLiteral("keychange=1"));
    p = std::make_unique<playback::player>(order_queue, settings);
    mixer_menu panel(&p->mixer_target(), {order_queue, p->recording(), settings});
    EXPECT_TRUE(panel.tune_key[0]->isEnabled());
    EXPECT_TRUE(panel.tune_key[1]->isEnabled());
    EXPECT_EQ(panel.tune_key[0]->text(), "7降") << "the key that lowers it";
    EXPECT_EQ(panel.tune_key[1]->text(), "8升");
    EXPECT_EQ(panel.Label5->text(), "0");
    const struct Case {
        int index;  // 0 "--", 1 "++"
        int clicks;
        int key;
        const char* shown;
    } cases[] = {
        {1, 2, 2, "+2"}, {0, 5, -3, "\u22123"}, {0, 5, -6, "\u22126"}, {1, 12, 6, "+6"}, {0, 6, 0, "0"}};
    for (const Case& c : cases) {
        for (int i = 0; i < c.clicks; ++i) panel.tune_key[c.index]->click();
        EXPECT_EQ(p->mixer_target().key(), c.key);
        EXPECT_EQ(p->wmp1->keyShift(), c.key);
        EXPECT_EQ(panel.Label5->text(), QString::fromUtf8(c.shown));
    }
    panel.tune_key[1]->click();
    EXPECT_EQ(mixer_menu(&p->mixer_target(), {order_queue, p->recording(), settings}).Label5->text(), "+1")
        << "a panel opened again shows the key";
}

// The key of the song that plays, heard on the private audio server: 7 and 8 typed on the keypad move it
// as the buttons do, a semitone a press, and neither goes past -6 or +6.
TEST_F(MixerTest, SevenAndEightOnTheKeypadMoveTheKeyOfThePlayingSongAsTheButtonsDo) {
    testsupport::Listener listener;  // before the player, whose sound it hears
    if (!listener.available()) GTEST_SKIP() << listener.why_not().toStdString();
    settings.key_change = true;
    add_song("1", 1, "月光小路", singer,
             testsupport::make_song_media(path("media"), "one.mpg", 60, 1));  // 440 Hz
    ASSERT_GE(core::queue_song(order_queue, "1"), 0);
    MediaPlayer::set_headless_sound_default(true);
    open_and_play();
    MediaPlayer::set_headless_sound_default(false);
    ASSERT_TRUE(p->wmp1->heard());
    mixer->show();
    // Whether a tone of `hz` is heard within `ms`: a new key reaches what the sound server has yet to
    // play, after what is already queued there.
    auto heard_within = [&](double hz, int ms) {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < ms) {
            if (testsupport::Listener::tone_share(listener.record(200), 0, hz) > 0.6) return true;
        }
        return false;
    };

    const struct Case {
        const char* keys;  // typed on the keypad; or, with `button` set, each a click on its button
        bool button;
        int key;
        const char* shown;
    } cases[] = {
        {"88", false, 2, "+2"},
        {"7777777777", true, -6, "\u22126"},  // "7降" ten times: no further than -6
        {"88888888888888", false, 6, "+6"},   // fourteen presses: no further than +6
        {"777777", false, 0, "0"},            // back in its own key
        {"8", true, 1, "+1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.button ? "buttons " : "keys ") << c.keys);
        for (const char* k = c.keys; *k != '\0'; ++k) {
            if (c.button) {
                mixer->tune_key[*k == '7' ? 0 : 1]->click();
            } else {
                QTest::keyClick(mixer->focusWidget(), *k, Qt::KeypadModifier);
            }
        }
        EXPECT_EQ(p->wmp1->keyShift(), c.key) << "the key the song plays in, and the score's";
        EXPECT_EQ(mixer->Label5->text(), QString::fromUtf8(c.shown));
        const double hz = 440 * std::exp2(c.key / 12.0);
        EXPECT_TRUE(heard_within(hz, 10000)) << hz << " Hz";
        if (c.key != 0) {
            // A gap in the sound on a busy machine lowers the share of every tone: it hides no own key.
            EXPECT_LT(testsupport::Listener::tone_share(listener.record(600), 0, 440), 0.2)
                << "not in its own key";
        }
    }
    EXPECT_EQ(starts, 1) << "the song played on";
}

// The singing score's key: only where Setting.ini turns scoring on; the guests' choice lasts while the
// player is open, and a new player starts with it on again.
TEST_F(MixerTest, SixTurnsTheScoreOffAndOnWhereTheVenueHasIt) {
    settings = core::load_settings();  // the default file: no Score line
    p = std::make_unique<playback::player>(order_queue, settings);
    {
        mixer_menu panel(&p->mixer_target(), {order_queue, p->recording(), settings});
        EXPECT_TRUE(panel.score_key->isHidden());
        panel.Form_KeyPress('6');
        EXPECT_FALSE(p->score->scoring_on());
    }
    p.reset();
    {
        QFile file(QStringLiteral("Setting.ini"));
        ASSERT_TRUE(file.open(QIODevice::Append | QIODevice::Text));
        file.write("Score = 1\n");
    }
    p = std::make_unique<playback::player>(order_queue, settings);
    {
        mixer_menu panel(&p->mixer_target(), {order_queue, p->recording(), settings});
        EXPECT_FALSE(panel.score_key->isHidden());
        EXPECT_EQ(panel.score_key->text(), "6評分開");
        EXPECT_TRUE(p->score->scoring_on());
        panel.Form_KeyPress('6');
        EXPECT_EQ(panel.score_key->text(), "6評分關");
        EXPECT_FALSE(p->score->scoring_on());
    }
    EXPECT_EQ(mixer_menu(&p->mixer_target(), {order_queue, p->recording(), settings}).score_key->text(),
              "6評分關")
        << "the choice lasts while the player is open";
    {
        mixer_menu panel(&p->mixer_target(), {order_queue, p->recording(), settings});
        panel.score_key->click();
        EXPECT_EQ(panel.score_key->text(), "6評分開");
        EXPECT_TRUE(p->score->scoring_on());
        panel.Form_KeyPress('6');
    }
    p = std::make_unique<playback::player>(order_queue, settings);
    EXPECT_TRUE(p->score->scoring_on()) << "a new player starts with the venue's setting";
}

// Typed keys go to whatever button has the focus, as on the screen.
TEST_F(MixerTest, TheRecordButtonSwallowsTypedKeysWhileItHasTheFocus) {
    p = std::make_unique<playback::player>(order_queue, settings);
    mixer_menu panel(&p->mixer_target(), {order_queue, p->recording(), settings});
    panel.show();
    auto type = [&](char key) { QTest::keyClick(panel.focusWidget(), key); };

    type('3');
    EXPECT_EQ(p->audio_track(), 3) << "\"4-\" passes keys on";
    QTest::mouseClick(panel.cmdRecord, Qt::LeftButton);
    ASSERT_EQ(panel.focusWidget(), panel.cmdRecord);
    type('1');
    EXPECT_EQ(p->audio_track(), 3) << "ignored on the record button";
    QTest::mouseClick(panel.vol_mic[1], Qt::LeftButton);
    EXPECT_EQ(p->audio_track(), 2);
    type('3');
    EXPECT_EQ(p->audio_track(), 3);
    EXPECT_EQ(panel.Label6->text(), "中") << "typed keys leave the name alone";
    type('0');
    EXPECT_FALSE(panel.isVisible());
}

TEST_F(MixerTest, RecordDoesNothingWhileTheSongIsPaused) {
    queue("1", "月光小路", 4);
    open_and_play();
    p->wmp1->pause();
    mixer->Form_KeyPress('9');
    mixer->cmdRecord->click();
    EXPECT_EQ(p->wmp1->playState(), MediaPlayer::kPaused);
    EXPECT_FALSE(p->recording().recording_on());
    EXPECT_EQ(mixer->cmdRecord->text(), "9錄音");
    EXPECT_TRUE(recordings().isEmpty());
    EXPECT_EQ(order_queue.size(), 1);
}

// The recording a fresh reader finds: a PCM header of the station's format whose sizes match the file.
void expect_station_recording(const QString& file) {
    const qint64 length = QFileInfo(file).size();
    sound::WavFileOpen wav;
    wav.sFile(file);
    EXPECT_EQ(wav.pcm_ok(), -1) << wav.check_text().toStdString();
    // The first size leaves out the 8 bytes up to and including its own field, the second the
    // whole 44-byte header: a file of 1044 bytes has to say 1036 and 1000.
    EXPECT_EQ(wav.sfdataSize(), length - 8);
    EXPECT_EQ(wav.sDataSize(), length - 44);
    EXPECT_EQ(wav.sSamplesPerSec(), 44100);
    EXPECT_EQ(wav.sBitsPerSample(), 16);
    EXPECT_EQ(wav.sChannels(), 2);
}

TEST_F(MixerTest, RecordsTheSongFromItsStartUntilItEndsByItself) {
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER")) {
        GTEST_SKIP() << "PULSE_SERVER is not set: start the test server with scripts/pulse-test-server.sh "
                        "start DIR and export the PULSE_SERVER line it prints";
    }
    queue("1", "月光小路", 5);
    open_and_play();
    int starts = 0;
    QObject::connect(p->wmp1, &MediaPlayer::PlayStateChange, [&](int state) { starts += state == 3; });
    const QDateTime before = QDateTime::currentDateTime();
    mixer->Form_KeyPress('9');
    const QDateTime after = QDateTime::currentDateTime();
    EXPECT_EQ(mixer->cmdRecord->text(), "錄音中");
    EXPECT_TRUE(p->recording().recording_on());
    ASSERT_TRUE(playing());
    EXPECT_EQ(starts, 1) << "recording restarts the song";
    EXPECT_LT(p->wmp1->currentPosition(), 1.0);

    ASSERT_TRUE(wait_until([this] { return !p->recording().recording_on(); }, 15000)) << "the song ends";
    EXPECT_EQ(mixer->cmdRecord->text(), "9錄音");
    ASSERT_EQ(recordings().size(), 1);
    const QString name = recordings().first();
    const QString stamp = name.left(12);
    EXPECT_TRUE(stamp == before.toString("yyyyMMddhhmm") || stamp == after.toString("yyyyMMddhhmm"))
        << name.toStdString();
    EXPECT_EQ(name.mid(12), "月光小路--林雨晴.wav");
    const QString file = QDir(platform::local_path(settings.record_path)).filePath(name);
    expect_station_recording(file);

    QFile wav(file);
    ASSERT_TRUE(wav.open(QIODevice::ReadOnly));
    const QByteArray sound = wav.readAll().mid(44);
    EXPECT_GE(sound.size(), 2 * 176400) << "less than two seconds of a five-second song";
    const testsupport::SoundLevel level = testsupport::sound_level(sound);
    EXPECT_GT(level.peak, 8000) << "the test server's sine reaches half of full scale";
    EXPECT_GT(level.rms, 5000.0);
}

// Qt keeps its first sound-server connection for the whole process, so the case runs in a child process
// of this program whose PULSE_SERVER names a socket that does not exist. The child records into the
// folder the parent names, and the parent reads what it left.
TEST_F(MixerTest, WithoutASoundServerTheTakeSaysThereIsNoMicrophoneKeepsNoFileAndTheSongGoesOn) {
    const QByteArray child_folder = qgetenv("KARAOKE_MIXER_CHILD_FOLDER");
    if (!child_folder.isEmpty()) {
        settings.record_path = QString::fromLocal8Bit(child_folder);
        queue("1", "月光小路", 2.5);
        queue("2", "晚風", 1.5);
        open_and_play();
        mixer->Form_KeyPress('9');
        EXPECT_FALSE(p->recording().recording_on());
        EXPECT_EQ(mixer->lb_record_note->text(), "沒有偵測到麥克風");
        EXPECT_FALSE(mixer->lb_record_note->isHidden());
        EXPECT_TRUE(playing()) << "the song goes on";
        ASSERT_TRUE(wait_until([this] { return order_queue.head().number == "2"; }, 15000));
        EXPECT_TRUE(playing()) << "the next song starts";
        return;
    }

    const QString folder = path("takes");
    ASSERT_TRUE(QDir().mkpath(folder));
    QProcessEnvironment environment;
    environment.insert("PULSE_SERVER", "unix:" + path("no-such-socket"));
    environment.insert("KARAOKE_MIXER_CHILD_FOLDER", folder);
    const std::string output = testsupport::run_child_test(
        "MixerTest.WithoutASoundServerTheTakeSaysThereIsNoMicrophoneKeepsNoFileAndTheSongGoesOn",
        environment);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList()) << output;
}

}  // namespace
