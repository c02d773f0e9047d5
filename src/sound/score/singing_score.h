// singing_score: how closely the singer followed the guide vocal, 0..100.
//
// Both sides are pitch frames of 10 ms (pitch_track.h). Only frames where the guide sings and the frame
// counts (the song played, the guide vocal was not coming out of the speakers) are compared; each
// earns full credit when the singer is within half a semitone of the guide's pitch, shifted by the key
// the guests set and folded to the nearest octave, none past one and a half, and a straight line
// between. The singer's frames are slid up to kMaxLagFrames either way (the input's latency) and the
// best alignment is the score. Pure functions, any thread.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace sound::score {

inline constexpr int kMaxLagFrames = 30;  // 300 ms
// A song cut short is scored only after this much counted singing time.
inline constexpr double kScoredCutSeconds = 30;

// One 10 ms frame of the singer's input while the song plays.
struct SungFrame {
    float pitch = 0;           // semitones, kUnvoiced where no pitch was heard
    int8_t key = 0;            // the song's key change in semitones at that moment
    bool counted = false;      // the song played and the guide vocal was not heard from the speakers
    bool guide_heard = false;  // the song played with the guide vocal in the speakers
};

struct ScoreResult {
    std::optional<int> score;    // 0..100; none where a number would mean nothing
    QString note;                // one line in place of the number ("" when there is a score, or nothing)
    double counted_seconds = 0;  // time of the song that counted
};

// Credit of one frame for a difference of `semitones` between singer and guide (already shifted by
// the key): folded to the nearest octave, 1 within 0.5, 0 from 1.5, linear between.
double frame_credit(double semitones);

// The score of `sung` against the guide frames `guide` (frame i of both at the same time of the song).
// `ended`: the song played to its end; a song cut short needs kScoredCutSeconds of counted singing.
// No score, with a note, when the singer was not heard; none without a note when a cut song was sung
// too briefly. `guide` empty or without one voiced frame: the song has no guide vocal (a note).
ScoreResult score_singing(const std::vector<float>& guide, const std::vector<SungFrame>& sung, bool ended);

// The notes and the comment shown with a score, in the station's words.
QString no_guide_note();
QString guide_playing_note();
QString not_heard_note();
QString score_comment(int score);

}  // namespace sound::score
