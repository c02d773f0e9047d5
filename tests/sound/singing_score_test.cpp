// The singing score's core: the credit of one frame, the score of sung pitch frames against a guide
// vocal's, and finding the guide vocal among the sides of a song's sound.
#include "sound/score/singing_score.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cmath>

#include "sound/score/guide_reference.h"
#include "sound/score/pitch_track.h"
#include "support/sung_melody.h"

using namespace sound::score;
using testsupport::guide_melody;
using testsupport::kBeatSeconds;

namespace {

constexpr double kSeconds = 16;

std::vector<SungFrame> as_sung(const std::vector<float>& pcm, int8_t key = 0) {
    std::vector<SungFrame> frames;
    for (const float pitch : pitch_frames(pcm)) frames.push_back({pitch, key, true});
    return frames;
}

std::vector<float> with(std::vector<float> a, const std::vector<float>& b) {
    for (std::size_t i = 0; i < a.size(); ++i) a[i] += b[i];
    return a;
}

}  // namespace

TEST(FrameCredit, RampsFromHalfToOneAndAHalfSemitonesFoldedToTheOctave) {
    const struct {
        double semitones;
        double credit;
    } cases[] = {{0, 1}, {0.5, 1}, {-0.5, 1},  {1.0, 0.5}, {-1.0, 0.5},  {1.5, 0}, {2, 0},
                 {6, 0}, {12, 1},  {-12.3, 1}, {24.5, 1},  {-11.0, 0.5}, {13.5, 0}};
    for (const auto& c : cases) EXPECT_NEAR(frame_credit(c.semitones), c.credit, 1e-9) << c.semitones;
}

TEST(PitchFrames, ReadTheSungNotesOfTheMelody) {
    const std::vector<float> frames = pitch_frames(testsupport::sung(guide_melody(), kRate, 4));
    // Middle of beat 3 (E4 = 64), of the rest at beat 7, of beat 1 (C4 = 60).
    const auto at = [&frames](double seconds) {
        return frames[static_cast<std::size_t>(seconds / kFrameSeconds)];
    };
    EXPECT_NEAR(at(3 * kBeatSeconds + 0.25), 64, 0.4);
    EXPECT_NEAR(at(1 * kBeatSeconds + 0.25), 60, 0.4);
    EXPECT_EQ(at(7 * kBeatSeconds + 0.25), kUnvoiced);
    EXPECT_EQ(pitch_frames(testsupport::noise(kRate, 1))[50], kUnvoiced);
    EXPECT_EQ(pitch_frames(std::vector<float>(kRate, 0.0F))[50], kUnvoiced);
}

// The singer against the guide vocal taken from a stereo song (guide over chords on the left, the
// chords alone on the right), as the station hears it: with the accompaniment under the voice.
TEST(SingingScore, FollowsHowCloselyTheSingerSang) {
    const std::vector<float> accompaniment = testsupport::chords(kRate, kSeconds);
    const std::vector<float> guide_side =
        with(testsupport::sung(guide_melody(), kRate, kSeconds), accompaniment);
    const GuideReference reference = reference_of_sides({guide_side, accompaniment}, true, 0);
    ASSERT_TRUE(reference.has_guide());
    const auto room = [&](const std::vector<float>& singer) {
        return with(singer, testsupport::chords(kRate, kSeconds, 0.08));  // the speakers, softly
    };
    const struct {
        const char* what;
        std::vector<float> singer;
        int8_t key;
        int low, high;
    } cases[] = {
        {"the same melody", room(testsupport::sung(guide_melody(), kRate, kSeconds)), 0, 90, 100},
        {"an octave down", room(testsupport::sung(guide_melody(), kRate, kSeconds, -12)), 0, 85, 100},
        {"150 ms late", room(testsupport::sung(guide_melody(), kRate, kSeconds, 0, 0.15)), 0, 85, 100},
        {"two semitones sharp", room(testsupport::sung(guide_melody(), kRate, kSeconds, 2)), 0, 0, 40},
        {"two semitones up in a song raised two", room(testsupport::sung(guide_melody(), kRate, kSeconds, 2)),
         2, 90, 100},
        {"a different melody", room(testsupport::sung(testsupport::other_melody(), kRate, kSeconds)), 0, 0,
         30},
    };
    for (const auto& c : cases) {
        const ScoreResult result = score_singing(reference.frames, as_sung(c.singer, c.key), true);
        ASSERT_TRUE(result.score.has_value()) << c.what << ": " << result.note.toStdString();
        EXPECT_GE(*result.score, c.low) << c.what;
        EXPECT_LE(*result.score, c.high) << c.what;
        EXPECT_TRUE(result.note.isEmpty()) << c.what;
    }
    // Silence and noise: nothing heard, no number (or one of 10 at most).
    for (const auto& singer :
         {room(std::vector<float>(kRate * kSeconds, 0.0F)), room(testsupport::noise(kRate, kSeconds))}) {
        const ScoreResult result = score_singing(reference.frames, as_sung(singer), true);
        if (result.score) {
            EXPECT_LE(*result.score, 10);
        } else {
            EXPECT_EQ(result.note, not_heard_note());
        }
    }
}

TEST(SingingScore, CountsOnlyTheStretchesWithoutTheGuideInTheSpeakers) {
    const std::vector<float> guide = pitch_frames(testsupport::sung(guide_melody(), kRate, kSeconds));
    std::vector<SungFrame> sung = as_sung(testsupport::sung(guide_melody(), kRate, kSeconds));
    // The second half sung wrong, but with the guide vocal playing: it does not count.
    const std::vector<float> wrong =
        pitch_frames(testsupport::sung(testsupport::other_melody(), kRate, kSeconds));
    for (std::size_t i = sung.size() / 2; i < sung.size(); ++i) sung[i] = {wrong[i], 0, false, true};
    const ScoreResult half = score_singing(guide, sung, true);
    ASSERT_TRUE(half.score);
    EXPECT_GE(*half.score, 90);

    for (SungFrame& frame : sung) frame = {frame.pitch, 0, false, true};
    const ScoreResult none = score_singing(guide, sung, true);
    EXPECT_FALSE(none.score);
    EXPECT_EQ(none.note, guide_playing_note());
}

TEST(SingingScore, ACutSongNeedsThirtySecondsOfSinging) {
    const std::vector<float> guide = pitch_frames(testsupport::sung(guide_melody(), kRate, kSeconds));
    const std::vector<SungFrame> sung = as_sung(testsupport::sung(guide_melody(), kRate, kSeconds));
    EXPECT_TRUE(score_singing(guide, sung, true).score);
    const ScoreResult cut = score_singing(guide, sung, false);
    EXPECT_FALSE(cut.score);
    EXPECT_TRUE(cut.note.isEmpty());  // too short to say anything about
    // Forty seconds of the same melody, cut: scored.
    const std::vector<float> long_guide = pitch_frames(testsupport::sung(guide_melody(), kRate, 40));
    EXPECT_TRUE(
        score_singing(long_guide, as_sung(testsupport::sung(guide_melody(), kRate, 40)), false).score);
}

TEST(GuideReference, FindsTheGuideSideFromTheSound) {
    const std::vector<float> accompaniment = testsupport::chords(kRate, 8);
    const std::vector<float> voice = testsupport::sung(guide_melody(), kRate, 8);
    const std::vector<float> guide = with(voice, accompaniment);
    const std::vector<float> expected = pitch_frames(voice);
    const auto agreement = [&expected](const std::vector<float>& frames) {
        std::size_t voiced = 0, close = 0;
        for (std::size_t i = 0; i < expected.size() && i < frames.size(); ++i) {
            if (expected[i] == kUnvoiced) continue;
            ++voiced;
            close += std::abs(frames[i] - expected[i]) < 0.5F;
        }
        return static_cast<double>(close) / static_cast<double>(voiced);
    };

    const GuideReference left = reference_of_sides({guide, accompaniment}, true, 0);
    EXPECT_EQ(left.layout.guide_side, 1);
    EXPECT_GT(agreement(left.frames), 0.95);
    const GuideReference right = reference_of_sides({accompaniment, guide}, true, 0);
    EXPECT_EQ(right.layout.guide_side, 2);
    EXPECT_TRUE(right.layout.guide_heard(2));   // both channels
    EXPECT_TRUE(right.layout.guide_heard(3));   // the right one
    EXPECT_FALSE(right.layout.guide_heard(1));  // the accompaniment alone
    // Three tracks, the guide on the second: the difference against the accompaniment beside it.
    const GuideReference tracks = reference_of_sides({accompaniment, guide, accompaniment}, false, 0);
    EXPECT_EQ(tracks.layout.guide_side, 2);
    EXPECT_GT(agreement(tracks.frames), 0.95);
    EXPECT_TRUE(tracks.layout.guide_heard(2));
    EXPECT_FALSE(tracks.layout.guide_heard(1));
    // Setting.ini names the side: taken as named where two tracks sing.
    const std::vector<float> other =
        with(testsupport::sung(testsupport::other_melody(), kRate, 8), accompaniment);
    for (const int named_side : {1, 3}) {
        const GuideReference named = reference_of_sides({guide, accompaniment, other}, false, named_side);
        EXPECT_EQ(named.layout.guide_side, named_side);
        EXPECT_EQ(agreement(named.frames) > 0.95, named_side == 1);
    }

    // No guide vocal: two sides of one sound, or one side only.
    EXPECT_FALSE(reference_of_sides({guide, guide}, true, 0).has_guide());
    EXPECT_FALSE(reference_of_sides({guide}, false, 0).has_guide());
    EXPECT_FALSE(reference_of_sides({accompaniment, accompaniment}, true, 0).has_guide());
    EXPECT_EQ(score_singing({}, {}, true).note, no_guide_note());
}

// The reference of real song files, decoded by ffmpeg, and kept for the next playing.
TEST(GuideReference, AnalysesSongFilesOnceAndKeepsTheResult) {
    QTemporaryDir dir;
    const std::vector<float> expected = pitch_frames(testsupport::sung(guide_melody(), kRate, 8));
    for (const bool stereo : {false, true}) {
        const QString song =
            testsupport::make_sung_song(dir.path(), stereo ? "stereo.mpg" : "tracks.mpg", 8, stereo);
        const QString cache = dir.filePath(QStringLiteral("score"));
        const GuideReference made = analyse_guide(song, cache);
        ASSERT_TRUE(made.has_guide()) << stereo;
        EXPECT_EQ(made.layout.stereo, stereo);
        EXPECT_EQ(made.layout.tracks, stereo ? 1 : 3);
        EXPECT_EQ(made.layout.guide_side, 1);
        // The voice's notes, from the guide minus the accompaniment.
        std::vector<SungFrame> sung;
        sung.reserve(expected.size());
        for (const float p : expected) sung.push_back({p, 0, true});
        const ScoreResult against = score_singing(made.frames, sung, true);
        ASSERT_TRUE(against.score);
        EXPECT_GE(*against.score, 90) << stereo;
        // Kept: the next analysis reads the same frames back, even with ffmpeg out of reach.
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", "/nonexistent");
        const GuideReference again = analyse_guide(song, cache);
        qputenv("PATH", path);
        EXPECT_EQ(again.frames, made.frames);
        EXPECT_EQ(again.layout.guide_side, made.layout.guide_side);
    }
    const QString plain = testsupport::make_sung_song(dir.path(), "plain.mpg", 8, true, false);
    EXPECT_FALSE(analyse_guide(plain, {}).has_guide());
    EXPECT_FALSE(analyse_guide(dir.filePath("missing.mpg"), {}).has_guide());
}
