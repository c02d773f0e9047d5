// The guide vocal on and off and the key of the song, heard on the private audio server: the one audio
// choice (audio_track: "*", the mixer panel's channel buttons) on a song with one stereo track and on one
// with two tracks, and the key moved with the mixer panel's key row. The real mpv program, headless with
// its real sound output, on media made by ffmpeg; both speakers are read apart from the sink's monitor.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QLabel>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "core/lookups.h"
#include "core/module1.h"
#include "core/settings.h"
#include "platform/clock.h"
#include "playback/player.h"
#include "sound/mixer_menu.h"
#include "support/listener.h"
#include "support/media_fixture.h"
#include "support/station_fixture.h"

using playback::MediaPlayer;
using playback::player;
using testsupport::Listener;
using testsupport::wait_until;

namespace {

class AudioChoiceTest : public testsupport::StationTest {
  protected:
    void SetUp() override {
        StationTest::SetUp();
        if (!listener.available()) GTEST_SKIP() << listener.why_not().toStdString();
        QDir().mkpath(path("media"));
        singer = add_singer("林雨晴", 0);
    }
    void TearDown() override {
        mixer.reset();  // before its parent, the player
        p.reset();
        StationTest::TearDown();
    }

    void queue(const QString& number, const QString& media) {
        add_song(number, 1, "歌" + number, singer, media);
        ASSERT_GE(core::queue_song(order_queue, number), 0);
    }

    // Opens the player, heard on the listener's sink, with the mixer panel over it, and waits for the
    // head song to play. `on_first_play` runs the moment the first song starts playing, before the
    // station has handled anything else.
    void open_and_play(const std::function<void()>& on_first_play = {}) {
        MediaPlayer::set_headless_sound_default(true);
        p = std::make_unique<player>(order_queue, settings);
        MediaPlayer::set_headless_sound_default(false);
        ASSERT_TRUE(p->wmp1->heard());
        QObject::connect(p->wmp1, &MediaPlayer::PlayStateChange, [this, on_first_play](int state) {
            if (state == MediaPlayer::kPlaying && last_state != MediaPlayer::kPaused) {
                if (++starts == 1 && on_first_play) on_first_play();
            }
            last_state = state;
        });
        p->show();
        mixer = std::make_unique<sound::mixer_menu>(
            &p->mixer_target(), sound::mixer_menu::Parts{order_queue, p->recording(), settings});
        ASSERT_TRUE(wait_until([&] { return p->wmp1->playState() == MediaPlayer::kPlaying; }, 10000));
    }

    // Whether a tone of `hz` is heard on the left within `ms`. A new key takes effect in the sound the
    // engine has yet to hand to the audio server, so it is heard only after what is queued there.
    bool heard_within(double hz, int ms) {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < ms) {
            if (Listener::tone_share(listener.record(200), 0, hz) > 0.6) return true;
        }
        return false;
    }

    // What plays once a change has been applied and the sound from before it has left the sink.
    QByteArray heard_after_change() {
        wait_until([] { return false; }, 600);
        return listener.record(800);
    }

    Listener listener;  // before the player, whose sound it hears
    int16_t singer = 0;
    core::Settings settings;  // the player opens with a copy; the fixture's mixer panel reads it
    std::unique_ptr<player> p;
    std::unique_ptr<sound::mixer_menu> mixer;
    int starts = 0;
    int last_state = MediaPlayer::kUndefined;
};

// Each time a note shows or hides, caught as it happens: at the tests' fast clock the note's two seconds
// are a few milliseconds, which looking now and then could miss altogether.
class NoteWatch : public QObject {
  public:
    NoteWatch(QLabel* note, const QTimer& timer) : timer_(timer) {
        note->installEventFilter(this);
        connect(&timer, &QTimer::timeout, this, [this] { ++timeouts; });
    }

    struct Change {
        bool shown = false;
        QString text;
        bool timer_running = false;  // the note's timer, as it showed or hid
    };
    std::vector<Change> changes;
    int timeouts = 0;  // of the note's timer

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show || event->type() == QEvent::Hide) {
            changes.push_back(
                {event->type() == QEvent::Show, static_cast<QLabel*>(watched)->text(), timer_.isActive()});
        }
        return false;
    }

  private:
    const QTimer& timer_;
};

// Channel `channel` of `sound` is the tone of `hz` and not the tone of `other_hz`.
void expect_tone(const QByteArray& sound, int channel, double hz, double other_hz) {
    const char* side = channel == 0 ? "left" : "right";
    EXPECT_GT(Listener::tone_share(sound, channel, hz), 0.6) << hz << " Hz on the " << side;
    EXPECT_LT(Listener::tone_share(sound, channel, other_hz), 0.2)
        << "no " << other_hz << " Hz on the " << side;
}

// Root mean square of each 10 ms of channel `channel` of `sound`.
std::vector<double> window_levels(const QByteArray& sound, int channel) {
    constexpr int kFrames = Listener::kRate / 100;
    std::vector<double> levels;
    for (qsizetype start = 0; start + kFrames * 4 <= sound.size(); start += kFrames * 4)
        levels.push_back(Listener::rms(sound.mid(start, kFrames * 4), channel));
    return levels;
}

// The largest step from one sample of channel `channel` to the next.
int largest_step(const QByteArray& sound, int channel) {
    int largest = 0;
    int16_t previous = 0;
    for (qsizetype i = 0; i + 4 <= sound.size(); i += 4) {
        int16_t value = 0;
        std::memcpy(&value, sound.constData() + i + channel * 2, 2);
        if (i > 0) largest = std::max(largest, std::abs(value - previous));
        previous = value;
    }
    return largest;
}

TEST_F(AudioChoiceTest, OneStereoTrackPlaysTheLeftBothOrTheRightChannelWithoutRestarting) {
    queue("1", testsupport::make_stereo_song_media(path("media"), "vcd.mpg", 30));  // 300 Hz left, 1000 right
    open_and_play();
    ASSERT_TRUE(p->wmp1->singleStereoTrack());
    const QByteArray recorded = heard_after_change();
    expect_tone(recorded, 0, 300, 1000);
    expect_tone(recorded, 1, 1000, 300);
    EXPECT_TRUE(p->trackMsg->isHidden()) << "no note for the choice a song starts with";

    const struct Case {
        int button;  // 0 "1左", 1 "2中", 2 "3右"; -1 the "*" key
        int track;
        const char* note;
        double left, right;  // the tones heard
    } cases[] = {
        {0, 1, "左聲道", 300, 300},    {2, 3, "右聲道", 1000, 1000}, {1, 2, "雙聲道", 300, 1000},
        {-1, 3, "右聲道", 1000, 1000}, {-1, 1, "左聲道", 300, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        const double before = p->wmp1->currentPosition();
        if (c.button < 0) {
            EXPECT_EQ(p->hot_key('*'), core::kTrue);
        } else {
            mixer->vol_mic[c.button]->click();
        }
        EXPECT_EQ(p->audio_track(), c.track);
        ASSERT_TRUE(wait_until([&] { return p->trackMsg->text() == QString::fromUtf8(c.note); }));
        const QByteArray sound = heard_after_change();
        expect_tone(sound, 0, c.left, c.left == 300 ? 1000 : 300);
        expect_tone(sound, 1, c.right, c.right == 300 ? 1000 : 300);
        EXPECT_GT(p->wmp1->currentPosition(), before + 1.0) << "the song plays on from where it was";
    }
    EXPECT_EQ(starts, 1) << "the file is never restarted";
    EXPECT_EQ(p->wmp1->playState(), MediaPlayer::kPlaying);
}

// Both tones of the test file are ffmpeg's sine at an eighth of full scale (4096): a 1000 Hz sine moves
// at most 4096 * 2 * pi * 1000 / 44100, about 580, from one sample to the next. A channel that jumped
// from one tone to the other would step by up to twice the amplitude.
TEST_F(AudioChoiceTest, TheChannelChangesWithoutAGapOrAClick) {
    queue("1", testsupport::make_stereo_song_media(path("media"), "vcd.mpg", 30));
    open_and_play();
    wait_until([] { return false; }, 600);
    const struct Case {
        int button;
        double left, right;                                        // the tones heard after the change
    } cases[] = {{0, 300, 300}, {2, 1000, 1000}, {1, 300, 1000}};  // left, right, both
    for (const auto& [button, left, right] : cases) {
        SCOPED_TRACE(button);
        QTimer::singleShot(400, mixer.get(), [&, button = button] { mixer->vol_mic[button]->click(); });
        const QByteArray sound = listener.record(1500);
        ASSERT_EQ(sound.size(), 1500 * Listener::kRate / 1000 * 4);
        for (int channel = 0; channel < 2; ++channel) {
            const std::vector<double> levels = window_levels(sound, channel);
            EXPECT_GT(*std::min_element(levels.begin(), levels.end()), 0.7 * 4096 / std::sqrt(2.0))
                << "a 10 ms stretch of the " << (channel == 0 ? "left" : "right") << " channel goes quiet";
            EXPECT_LT(largest_step(sound, channel), 900) << (channel == 0 ? "left" : "right");
        }
        const QByteArray after = sound.right(300 * Listener::kRate / 1000 * 4);
        EXPECT_GT(Listener::tone_share(after, 0, left), 0.6) << "the change was made";
        EXPECT_GT(Listener::tone_share(after, 1, right), 0.6) << "the change was made";
    }
    EXPECT_EQ(starts, 1);
}

TEST_F(AudioChoiceTest, TwoTracksSwitchWithStarAndTheChannelButtons) {
    queue("1", testsupport::make_song_media(path("media"), "two.mpg", 30, 2));  // 440 Hz, 660 Hz
    open_and_play();
    ASSERT_EQ(p->wmp1->audioLanguageCount(), 2);
    ASSERT_TRUE(wait_until([&] { return p->wmp1->currentAudioLanguageIndex() == 2; }))
        << "track 2 on opening the player";
    expect_tone(heard_after_change(), 0, 660, 440);

    const struct Case {
        int button;  // -1 the "*" key
        int index;
        const char* note;
        double tone, other;
    } cases[] = {
        {-1, 1, "音軌 1", 440, 660}, {-1, 2, "音軌 2", 660, 440}, {0, 1, "音軌 1", 440, 660},
        {2, 2, "音軌 2", 660, 440},  {-1, 1, "音軌 1", 440, 660}, {1, 2, "音軌 2", 660, 440},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        if (c.button < 0) {
            p->hot_key('*');
        } else {
            mixer->vol_mic[c.button]->click();
        }
        ASSERT_TRUE(wait_until([&] { return p->wmp1->currentAudioLanguageIndex() == c.index; }));
        EXPECT_TRUE(wait_until([&] { return p->trackMsg->text() == QString::fromUtf8(c.note); }));
        expect_tone(heard_after_change(), 0, c.tone, c.other);
    }
    EXPECT_EQ(starts, 1);
}

// A song whose first track is stereo (and marked as the default one) and whose second is mono: "*" and
// the channel buttons reach both, and the sound is the chosen track's on both speakers.
TEST_F(AudioChoiceTest, AStereoAndAMonoTrackAreBothReachedByStarAndTheChannelButtons) {
    queue("1", testsupport::make_stereo_and_mono_song_media(path("media"), "mixed.mkv", 30));  // 440, 330 Hz
    open_and_play();
    ASSERT_EQ(p->wmp1->audioLanguageCount(), 2);
    ASSERT_TRUE(wait_until([&] { return p->wmp1->currentAudioLanguageIndex() == 2; }));
    const QByteArray opening = heard_after_change();
    expect_tone(opening, 0, 330, 440);
    expect_tone(opening, 1, 330, 440);

    const struct Case {
        int button;  // -1 the "*" key
        int index;
        double tone, other;
    } cases[] = {
        {-1, 1, 440, 330}, {-1, 2, 330, 440}, {0, 1, 440, 330},
        {2, 2, 330, 440},  {0, 1, 440, 330},  {1, 2, 330, 440},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "button " << c.button << ", track " << c.index);
        if (c.button < 0) {
            p->hot_key('*');
        } else {
            mixer->vol_mic[c.button]->click();
        }
        ASSERT_TRUE(wait_until([&] { return p->wmp1->currentAudioLanguageIndex() == c.index; }));
        EXPECT_TRUE(
            wait_until([&] { return p->trackMsg->text() == QStringLiteral("音軌 %1").arg(c.index); }));
        const QByteArray sound = heard_after_change();
        expect_tone(sound, 0, c.tone, c.other);
        expect_tone(sound, 1, c.tone, c.other);
    }
    EXPECT_EQ(starts, 1);
}

// A choice changed the very moment the first song starts playing is a change like any other: its note
// shows over the video, and its own timer hides it two seconds of station time later.
TEST_F(AudioChoiceTest, TheNoteShowsForTwoSecondsOverTheVideo) {
    queue("1", testsupport::make_stereo_song_media(path("media"), "vcd.mpg", 30));
    std::unique_ptr<NoteWatch> watch;
    open_and_play([&] {
        watch = std::make_unique<NoteWatch>(p->trackMsg, p->trackMsgTimer);
        mixer->vol_mic[2]->click();  // "3右"
    });
    ASSERT_TRUE(watch);
    ASSERT_TRUE(wait_until([&] { return watch->changes.size() >= 2; })) << "the note shows and hides";
    EXPECT_TRUE(watch->changes[0].shown);
    EXPECT_EQ(watch->changes[0].text, "右聲道");
    EXPECT_FALSE(watch->changes[1].shown);
    EXPECT_FALSE(watch->changes[1].timer_running) << "not hidden before its timer ran out";
    EXPECT_EQ(watch->timeouts, 1);
    EXPECT_TRUE(p->trackMsgTimer.isSingleShot());
    EXPECT_EQ(p->trackMsgTimer.interval(), platform::Clock::real_ms(2000)) << "two seconds of station time";
    EXPECT_EQ(p->trackMsg->parentWidget(), p->playerMsg->parentWidget()) << "over the video as playerMsg is";
    EXPECT_EQ(p->trackMsg->pos(), QPoint(0, 0));
}

TEST_F(AudioChoiceTest, TheKeyMovesBySemitonesAtTheSameTempoAndEachNewSongStartsAtItsOwn) {
    core::apply_setting_line(settings, "KeyChange = 1");
    queue("1", testsupport::make_song_media(path("media"), "a.mpg", 30, 1));  // 440 Hz
    queue("2", testsupport::make_song_media(path("media"), "b.mpg", 30, 1));
    open_and_play();
    ASSERT_TRUE(mixer->tune_key[1]->isEnabled());
    EXPECT_EQ(mixer->Label5->text(), "0");

    const struct Case {
        int button;  // 0 "--", 1 "++"
        int presses;
        const char* shown;
        double hz;
    } cases[] = {
        {1, 2, "+2", 440 * std::exp2(2 / 12.0)},        // about 494 Hz
        {0, 5, "\u22123", 440 * std::exp2(-3 / 12.0)},  // about 370 Hz
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        for (int i = 0; i < c.presses; ++i) mixer->tune_key[c.button]->click();
        EXPECT_EQ(mixer->Label5->text(), QString::fromUtf8(c.shown));
        EXPECT_TRUE(heard_within(c.hz, 4000)) << c.hz << " Hz";
        const QByteArray sound = listener.record(800);
        EXPECT_GT(Listener::tone_share(sound, 0, c.hz), 0.6) << c.hz << " Hz";
        EXPECT_LT(Listener::tone_share(sound, 0, 440), 0.2) << "not the song's own key";
    }

    EXPECT_EQ(p->hot_key('/'), core::kTrue);
    ASSERT_TRUE(wait_until(
        [&] { return order_queue.head().number == "2" && p->wmp1->playState() == MediaPlayer::kPlaying; },
        10000));
    EXPECT_EQ(p->wmp1->keyShift(), 0);
    EXPECT_GT(Listener::tone_share(heard_after_change(), 0, 440), 0.6) << "the next song in its own key";
    EXPECT_EQ(sound::mixer_menu(&p->mixer_target(), {order_queue, p->recording(), settings}).Label5->text(),
              "0");
}

// The one choice carries over from song to song, whatever kind of file each is: 3 is the third track of
// a song with three and the right channel of a stereo song; 1 the first track of a song with two.
TEST_F(AudioChoiceTest, TheChoiceCarriesOverToSongsOfOtherKinds) {
    queue("1", testsupport::make_song_media(path("media"), "three.mpg", 2.5, 3));  // 440, 660, 880 Hz
    queue("2", testsupport::make_stereo_song_media(path("media"), "vcd.mpg", 3));
    queue("3", testsupport::make_song_media(path("media"), "two.mpg", 30, 2));  // 440, 660 Hz
    open_and_play();
    p->hot_key('*');
    ASSERT_TRUE(wait_until([&] { return p->wmp1->currentAudioLanguageIndex() == 3; }));

    ASSERT_TRUE(wait_until(
        [&] { return order_queue.head().number == "2" && p->wmp1->playState() == MediaPlayer::kPlaying; },
        10000));
    const QByteArray right = heard_after_change();
    expect_tone(right, 0, 1000, 300);
    expect_tone(right, 1, 1000, 300);
    p->hot_key('*');
    EXPECT_EQ(p->audio_track(), 1);

    ASSERT_TRUE(wait_until(
        [&] { return order_queue.head().number == "3" && p->wmp1->playState() == MediaPlayer::kPlaying; },
        10000));
    EXPECT_TRUE(wait_until([&] { return p->wmp1->currentAudioLanguageIndex() == 1; }));
    const QByteArray first = heard_after_change();
    expect_tone(first, 0, 440, 660);
    expect_tone(first, 1, 440, 660);
}

// Both filters at once: the channel changes while the key is moved, and neither undoes the other.
TEST_F(AudioChoiceTest, TheChannelChangesInAnotherKeyWithoutAGap) {
    settings.key_change = true;
    queue("1", testsupport::make_stereo_song_media(path("media"), "vcd.mpg", 30));
    open_and_play();
    mixer->tune_key[1]->click();
    mixer->tune_key[1]->click();
    const double up = std::exp2(2 / 12.0);
    ASSERT_TRUE(heard_within(300 * up, 4000));
    QTimer::singleShot(400, mixer.get(), [&] { mixer->vol_mic[0]->click(); });  // "1左"
    const QByteArray sound = listener.record(1500);
    for (int channel = 0; channel < 2; ++channel) {
        const std::vector<double> levels = window_levels(sound, channel);
        EXPECT_GT(*std::min_element(levels.begin(), levels.end()), 0.5 * 4096 / std::sqrt(2.0))
            << "a 10 ms stretch of the " << (channel == 0 ? "left" : "right") << " channel goes quiet";
    }
    const QByteArray after = heard_after_change();
    for (int channel = 0; channel < 2; ++channel) {
        EXPECT_GT(Listener::tone_share(after, channel, 300 * up), 0.6)
            << "the left channel, two semitones up";
        EXPECT_LT(Listener::tone_share(after, channel, 1000 * up), 0.2);
        EXPECT_LT(Listener::tone_share(after, channel, 300), 0.2) << "not in the song's own key";
    }
    EXPECT_EQ(starts, 1);
}

// Two copies of one song, the first in its own key and the second four semitones up, each timed from
// its start to its end (after a first song: the audio output's start does not count).
TEST_F(AudioChoiceTest, ASongInAnotherKeyEndsWhenItWouldHave) {
    settings.key_change = true;
    queue("1", testsupport::make_song_media(path("media"), "first.mpg", 1.5, 1));
    queue("2", testsupport::make_song_media(path("media"), "a.mpg", 4, 1));
    queue("3", testsupport::make_song_media(path("media"), "b.mpg", 4, 1));
    QElapsedTimer clock;
    clock.start();
    std::vector<qint64> starts_at, ends_at;
    open_and_play();
    QObject::connect(p->wmp1, &MediaPlayer::PlayStateChange, [&](int state) {
        if (state == MediaPlayer::kPlaying) starts_at.push_back(clock.elapsed());
    });
    QObject::connect(p->wmp1, &MediaPlayer::EndOfStream, [&] { ends_at.push_back(clock.elapsed()); });
    ASSERT_TRUE(wait_until([&] { return starts_at.size() == 2; }, 15000)) << "the third song starts";
    for (int i = 0; i < 4; ++i) mixer->tune_key[1]->click();
    EXPECT_EQ(p->wmp1->keyShift(), 4);
    ASSERT_TRUE(wait_until([&] { return ends_at.size() == 3; }, 15000));
    const qint64 own_key = ends_at[1] - starts_at[0];
    const qint64 moved = ends_at[2] - starts_at[1];
    EXPECT_NEAR(moved, own_key, 300) << "the tempo is unchanged";
    EXPECT_NEAR(own_key, 4000, 800);
}

}  // namespace
