/*
 * Compares the singer's pitch frames with the guide's and gives a number from 0 to 100, a note
 * saying why there is none, or an empty result. Early checks deal with a missing guide and too
 * little counted singing; then every lag in the allowed range is tried and the one with the best
 * average credit gives the score. The functions keep no state between calls.
 */
#include "sound/score/singing_score.h"

#include <algorithm>
#include <cmath>

#include "sound/score/pitch_track.h"

namespace sound::score {

namespace {

// Below this share of the compared frames with a pitch, the input heard no singing (silence, noise).
constexpr double kMinHeardShare = 0.2;

}  // namespace

// Whole octaves are folded away, so singing an octave off costs nothing. Up to 0.5 semitone off
// earns full credit, falling to none at 1.5: 12.7 semitones folds to 0.7 and earns 0.8.
double frame_credit(double semitones) {
    const double folded = std::abs(semitones - 12.0 * std::round(semitones / 12.0));
    return std::clamp(1.5 - folded, 0.0, 1.0);
}

ScoreResult score_singing(const std::vector<float>& guide, const std::vector<SungFrame>& sung, bool ended) {
    ScoreResult result;
    if (std::none_of(guide.begin(), guide.end(), [](float p) { return p != kUnvoiced; })) {
        result.note = no_guide_note();
        return result;
    }
    // Outside the guide reads as unvoiced, so a lag that shifts past either end just compares
    // fewer frames.
    const auto guide_at = [&guide](std::ptrdiff_t i) {
        return i >= 0 && i < static_cast<std::ptrdiff_t>(guide.size()) ? guide[static_cast<std::size_t>(i)]
                                                                       : kUnvoiced;
    };
    std::size_t counted_frames = 0, masked_frames = 0;
    for (const SungFrame& frame : sung) {
        counted_frames += frame.counted;
        masked_frames += frame.guide_heard && !frame.counted;
    }
    result.counted_seconds = static_cast<double>(counted_frames) * kFrameSeconds;
    const double masked_seconds = static_cast<double>(masked_frames) * kFrameSeconds;
    // A song cut short needs enough counted time for a number; the guide-playing note appears only
    // when the masked time alone would have been enough.
    if (!ended && result.counted_seconds < kScoredCutSeconds) {
        if (masked_seconds >= kScoredCutSeconds) result.note = guide_playing_note();
        return result;
    }
    if (counted_frames == 0) {
        if (masked_frames > 0) result.note = guide_playing_note();
        return result;
    }

    // The singer is late by `lag` frames: sung frame i answers guide frame i - lag.
    double best = 0;
    // These starting values make the check after the loop give the not-heard note when no lag
    // compares anything.
    std::size_t best_heard = 0, best_compared = 1;
    for (int lag = -kMaxLagFrames; lag <= kMaxLagFrames; ++lag) {
        double credit = 0;
        std::size_t compared = 0, heard = 0;
        for (std::size_t i = 0; i < sung.size(); ++i) {
            const SungFrame& frame = sung[i];
            if (!frame.counted) continue;
            const float reference = guide_at(static_cast<std::ptrdiff_t>(i) - lag);
            if (reference == kUnvoiced) continue;
            ++compared;
            // Already counted in `compared`, so silence where the guide sings lowers the share.
            if (frame.pitch == kUnvoiced) continue;
            ++heard;
            // The guide is moved by the key change: guide note 60 with key +2 expects 62.
            credit += frame_credit(frame.pitch - (reference + frame.key));
        }
        if (compared == 0) continue;
        const double share = credit / static_cast<double>(compared);
        // Until a lag with heard frames is kept, any lag replaces the last, so singing that earns
        // no credit still registers as heard.
        if (share > best || best_heard == 0) {
            best = share;
            best_heard = heard;
            best_compared = compared;
        }
    }
    // Of 1000 compared frames, at least 200 must carry a pitch.
    if (static_cast<double>(best_heard) < kMinHeardShare * static_cast<double>(best_compared)) {
        result.note = not_heard_note();
        return result;
    }
    // The rounded number picks the comment: a share of 0.846 becomes 85 and gets the top one.
    result.score = static_cast<int>(std::lround(100.0 * best));
    return result;
}

QString no_guide_note() {
    return QStringLiteral("這首歌沒有原唱,不評分");
}

QString guide_playing_note() {
    return QStringLiteral("原唱開著,不評分");
}

QString not_heard_note() {
    return QStringLiteral("沒有聽到歌聲,不評分");
}

QString score_comment(int score) {
    if (score >= 85) return QStringLiteral("歌王再現!");
    if (score >= 60) return QStringLiteral("唱得不錯!");
    return QStringLiteral("再接再厲!");
}

}  // namespace sound::score
