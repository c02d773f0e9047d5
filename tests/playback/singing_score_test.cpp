// The singing score through the real player and the real sound server: the song plays into a sink of
// the test's own, the "singer" is a second stream played into the same sink, and the station records
// the sink (PULSE_SOURCE, as it records a microphone). After the song, the number the picture shows
// and the one the play history keeps.
#include "sound/score/singing_score.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTextStream>

#include "core/lookups.h"
#include "core/module1.h"
#include "core/play_history.h"
#include "platform/modal.h"
#include "playback/player.h"
#include "playback/small_control_main.h"
#include "support/catalog_rows.h"
#include "support/listener.h"
#include "support/media_fixture.h"
#include "support/menu_fixture.h"
#include "support/station_fixture.h"
#include "support/sung_melody.h"

using playback::MediaPlayer;
using playback::player;
using testsupport::wait_until;

namespace {

constexpr double kSongSeconds = 14;

enum class Singer { kSame, kOctaveDown, kLate, kSharp, kOther, kSilent, kNoise };

struct Case {
    const char* name;
    Singer singer;
    bool stereo;
    bool with_guide;
    int low, high;  // the score shown; low -1: no number, the note instead (or, for silence, at most high)
    bool guide_on = false;  // the guests' audio choice plays the guide vocal
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

std::vector<float> singing(Singer singer) {
    constexpr int kRate = 44100;
    const auto& melody = testsupport::guide_melody();
    switch (singer) {
        case Singer::kSame:
            return testsupport::sung(melody, kRate, kSongSeconds);
        case Singer::kOctaveDown:
            return testsupport::sung(melody, kRate, kSongSeconds, -12);
        case Singer::kLate:
            return testsupport::sung(melody, kRate, kSongSeconds, 0, 0.15);
        case Singer::kSharp:
            return testsupport::sung(melody, kRate, kSongSeconds, 2);
        case Singer::kOther:
            return testsupport::sung(testsupport::other_melody(), kRate, kSongSeconds);
        case Singer::kSilent:
            return std::vector<float>(static_cast<std::size_t>(kSongSeconds * kRate), 0.0F);
        case Singer::kNoise:
            return testsupport::noise(kRate, kSongSeconds, 0.2);
    }
    return {};
}

// The station set to score (`Score = 1`), its input a sink of the test's own recorded as the station
// records a microphone (PULSE_SOURCE while it lives); made before the station first lists the sound
// devices. `ready()` once both are set.
class ScoringInput {
  public:
    ScoringInput() : sink(true) {
        if (!sink.loaded() || sink.recorded_by().isEmpty()) return;
        qputenv("PULSE_SOURCE", sink.recorded_by().toUtf8());
        QFile settings(QStringLiteral("Setting.ini"));
        ready_ = settings.open(QIODevice::Append | QIODevice::Text) && settings.write("Score = 1\n") > 0;
    }
    ~ScoringInput() { qunsetenv("PULSE_SOURCE"); }
    ScoringInput(const ScoringInput&) = delete;
    ScoringInput& operator=(const ScoringInput&) = delete;
    bool ready() const { return ready_; }

    const testsupport::OwnSink sink;

  private:
    bool ready_ = false;
};

class SingingScoreTest : public testsupport::StationTest, public ::testing::WithParamInterface<Case> {};

TEST_P(SingingScoreTest, TheScoreOnThePictureIsTheOneKept) {
    const Case& c = GetParam();
    const ScoringInput input;
    if (!input.sink.loaded()) GTEST_SKIP() << "no audio server";
    ASSERT_TRUE(input.ready()) << "the sink is not recorded, or Setting.ini not written";
    const testsupport::OwnSink& sink = input.sink;
    QDir().mkpath(path("media"));
    const QString media =
        testsupport::make_sung_song(path("media"), "song.mpg", kSongSeconds, c.stereo, c.with_guide);
    const QString voice = path("singer.wav");
    testsupport::write_wav(voice, {singing(c.singer)}, 44100);
    add_song("104001", 1, "月光小路", add_singer("林雨晴", 0), media);
    ASSERT_GE(core::queue_song(order_queue, "104001"), 0);

    player p(order_queue);
    // The accompaniment alone, where the guide vocal is not in the speakers (both channels or the guide's
    // track where it is).
    p.set_audio_track(c.guide_on ? (c.stereo ? 2 : 1) : (c.stereo ? 3 : 2));
    QProcess singer;
    QObject::connect(p.wmp1, &MediaPlayer::PlayStateChange, [&](int state) {
        if (state == MediaPlayer::kPlaying && singer.state() == QProcess::NotRunning)
            singer.start(QStringLiteral("paplay"), {QStringLiteral("--latency-msec=20"),
                                                    QStringLiteral("--device=") + sink.name(), voice});
    });
    p.show();
    ASSERT_TRUE(wait_until([&] { return p.scoreMsg->isVisible(); },
                           3000 + static_cast<int>(kSongSeconds * 1000) + 25000))
        << "no score after the song";
    singer.waitForFinished(5000);
    const QString number = p.scoreMsg->number->text();
    const QString comment = p.scoreMsg->comment->text();
    ASSERT_TRUE(core::flush_play_history());
    const QStringList kept = testsupport::catalog_rows("SELECT play_score FROM play_history");
    ASSERT_EQ(kept.size(), 1);
    if (c.low < 0) {
        if (!number.isEmpty()) {  // silence may give a number, if a low one
            EXPECT_LE(number.toInt(), c.high) << comment.toStdString();
            EXPECT_EQ(kept[0], number);
            return;
        }
        EXPECT_FALSE(p.scoreMsg->number->isVisible());
        EXPECT_EQ(comment, !c.with_guide ? sound::score::no_guide_note()
                           : c.guide_on  ? sound::score::guide_playing_note()
                                         : sound::score::not_heard_note());
        EXPECT_EQ(kept[0], QString()) << "no score kept";
        return;
    }
    ASSERT_FALSE(number.isEmpty()) << comment.toStdString();
    EXPECT_GE(number.toInt(), c.low);
    EXPECT_LE(number.toInt(), c.high);
    EXPECT_EQ(comment, sound::score::score_comment(number.toInt()));
    EXPECT_EQ(kept[0], number);
}

INSTANTIATE_TEST_SUITE_P(Songs, SingingScoreTest,
                         ::testing::Values(Case{"SameMelody", Singer::kSame, false, true, 90, 100},
                                           Case{"OctaveDown", Singer::kOctaveDown, false, true, 85, 100},
                                           Case{"Late150ms", Singer::kLate, false, true, 85, 100},
                                           Case{"TwoSemitonesSharp", Singer::kSharp, false, true, 0, 40},
                                           Case{"OtherMelody", Singer::kOther, false, true, 0, 30},
                                           Case{"Silence", Singer::kSilent, false, true, -1, 10},
                                           Case{"Noise", Singer::kNoise, false, true, -1, 10},
                                           Case{"NoGuide", Singer::kSame, false, false, -1, 0},
                                           Case{"StereoSameMelody", Singer::kSame, true, true, 90, 100},
                                           Case{"StereoOctaveDown", Singer::kOctaveDown, true, true, 85, 100},
                                           Case{"StereoLate150ms", Singer::kLate, true, true, 85, 100},
                                           Case{"StereoTwoSemitonesSharp", Singer::kSharp, true, true, 0, 40},
                                           Case{"StereoOtherMelody", Singer::kOther, true, true, 0, 30},
                                           Case{"StereoNoGuide", Singer::kSame, true, false, -1, 0},
                                           Case{"GuideOn", Singer::kSame, false, true, -1, 0, true},
                                           Case{"StereoGuideOn", Singer::kSame, true, true, -1, 0, true}),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.name);
                         });

// A song cut after 30 s of singing is scored as one sung to its end: sung again, its score shows on the
// picture of the pause before it starts over; closed on, over the menu the guests come back to. Either
// way the score is kept as a play the chart does not count (the song stays at the head of the queue).
enum class Cut { kSingAgain, kClose };

void PrintTo(Cut cut, std::ostream* out) {
    *out << (cut == Cut::kSingAgain ? "重唱" : "關閉");
}

class SingingScoreCutTest : public testsupport::MenuTest, public ::testing::WithParamInterface<Cut> {};

TEST_P(SingingScoreCutTest, ASongCutAfterThirtySecondsIsScored) {
    constexpr double kCutSongSeconds = 40;
    constexpr double kCutAt = 33;  // of the song's time, all of it sung
    const ScoringInput input;
    if (!input.sink.loaded()) GTEST_SKIP() << "no audio server";
    ASSERT_TRUE(input.ready()) << "the sink is not recorded, or Setting.ini not written";
    const testsupport::OwnSink& sink = input.sink;
    QDir().mkpath(path("media"));
    const QString media = testsupport::make_sung_song(path("media"), "song.mpg", kCutSongSeconds, false);
    const QString voice = path("singer.wav");
    testsupport::write_wav(voice, {testsupport::sung(testsupport::guide_melody(), 44100, kCutSongSeconds)},
                           44100);
    add_song("104001", 1, "月光小路", add_singer("林雨晴", 0), media);
    ASSERT_GE(core::queue_song(order_queue, "104001"), 0);

    QProcess singer;
    const auto sing_along = [&](player& p) {
        p.set_audio_track(2);  // the accompaniment alone
        QObject::connect(p.wmp1, &MediaPlayer::PlayStateChange, &p, [&](int state) {
            if (state == MediaPlayer::kPlaying && singer.state() == QProcess::NotRunning)
                singer.start(QStringLiteral("paplay"), {QStringLiteral("--latency-msec=20"),
                                                        QStringLiteral("--device=") + sink.name(), voice});
        });
    };
    const auto sung_until_cut = [&](player& p) {
        return wait_until([&] { return p.wmp1->currentPosition() >= kCutAt; },
                          static_cast<int>(kCutAt * 1000) + 25000);
    };
    QString shown;  // the number on the picture or the menu
    if (GetParam() == Cut::kSingAgain) {
        player p(order_queue);
        sing_along(p);
        p.show();
        ASSERT_TRUE(sung_until_cut(p)) << "the song did not play";
        QTimer watch;  // the pause runs nested in the event loop: look from a timer
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (p.pausing() && p.scoreMsg->isVisible()) shown = p.scoreMsg->number->text();
        });
        watch.start(0);
        playback::small_control_main strip(&p);
        strip.key_press('7');
        watch.stop();
        EXPECT_FALSE(p.scoreMsg->isVisible()) << "gone when the song starts over";
        EXPECT_EQ(order_queue.head().number, "104001");
    } else {
        const auto previous = platform::set_modal_hook([&](QWidget& window) {
            auto* p = qobject_cast<player*>(&window);
            if (!p) return;
            sing_along(*p);
            if (!sung_until_cut(*p)) return;
            playback::small_control_main strip(p);
            strip.key_press('8');
        });
        screen->start_singing();
        platform::set_modal_hook(previous);
        ASSERT_TRUE(screen->score_banner->isVisible()) << "no score over the menu";
        shown = screen->score_banner->number->text();
        EXPECT_EQ(screen->score_banner->comment->text(), sound::score::score_comment(shown.toInt()));
        EXPECT_TRUE(wait_until([&] { return screen->score_banner->isHidden(); }, 5000))
            << "the menu's score goes after its three seconds";
    }
    singer.kill();
    singer.waitForFinished(5000);
    ASSERT_FALSE(shown.isEmpty()) << "no score shown";
    EXPECT_GE(shown.toInt(), 85);
    ASSERT_TRUE(core::flush_play_history());
    EXPECT_EQ(testsupport::catalog_rows("SELECT play_song_num, play_score, play_counted FROM play_history"),
              QStringList({"104001|" + shown + "|0"}));
}

INSTANTIATE_TEST_SUITE_P(Songs, SingingScoreCutTest, ::testing::Values(Cut::kSingAgain, Cut::kClose),
                         [](const ::testing::TestParamInfo<Cut>& info) {
                             return std::string(info.param == Cut::kSingAgain ? "SingAgain" : "Close");
                         });

}  // namespace
