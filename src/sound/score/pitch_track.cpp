/*
 * Turns mono samples into one pitch value per hop with aubio. Samples gather in a pending buffer
 * until a hop is full; the detector then runs once, and its answer counts as voiced only inside
 * the sung range and with enough confidence. Leftover samples and the detector's window carry over
 * between pushes, so one stream must go through one tracker in order.
 */
#include "sound/score/pitch_track.h"

#include <aubio/aubio.h>

#include <algorithm>

namespace sound::score {

namespace {

// Below this the frame is no sung note: YIN's own confidence (one minus its normalised difference).
constexpr float kMinConfidence = 0.85F;
// The range of a sung voice, in semitones: C2 (65 Hz) to C6 (1047 Hz).
constexpr float kLowest = 36.0F;
constexpr float kHighest = 84.0F;
constexpr float kSilenceDb = -45.0F;

}  // namespace

struct PitchTracker::Aubio {
    aubio_pitch_t* pitch = nullptr;
    fvec_t* in = nullptr;
    fvec_t* out = nullptr;
    ~Aubio() {
        if (pitch) del_aubio_pitch(pitch);
        if (in) del_fvec(in);
        if (out) del_fvec(out);
    }
};

PitchTracker::PitchTracker(int hop) : aubio_(std::make_unique<Aubio>()), hop_(hop) {
    aubio_->pitch = new_aubio_pitch("yinfast", kWindow, static_cast<uint_t>(hop), kRate);
    aubio_->in = new_fvec(static_cast<uint_t>(hop));
    aubio_->out = new_fvec(1);
    aubio_pitch_set_unit(aubio_->pitch, "midi");
    // A hop quieter than this comes out as pitch 0, which lies under kLowest and so becomes
    // kUnvoiced.
    aubio_pitch_set_silence(aubio_->pitch, kSilenceDb);
    pending_.reserve(static_cast<std::size_t>(hop));
}

PitchTracker::~PitchTracker() = default;

void PitchTracker::push(const float* samples, std::size_t count, std::vector<float>& frames) {
    const auto hop = static_cast<std::size_t>(hop_);
    while (count > 0) {
        // With a hop of 160 and 100 samples pending, a push of 300 takes 60 for one frame, 160 for
        // a second, and leaves 80 pending.
        const std::size_t take = std::min(count, hop - pending_.size());
        pending_.insert(pending_.end(), samples, samples + take);
        samples += take;
        count -= take;
        if (pending_.size() < hop) break;
        std::copy(pending_.begin(), pending_.end(), aubio_->in->data);
        pending_.clear();
        aubio_pitch_do(aubio_->pitch, aubio_->in, aubio_->out);
        const float pitch = aubio_->out->data[0];
        const float confidence = std::clamp(aubio_pitch_get_confidence(aubio_->pitch), 0.0F, 1.0F);
        // Summed before the voiced test, so a doubtful or out-of-range pitch still adds its
        // confidence.
        confidence_sum_ += pitch > 0 ? confidence : 0.0F;
        const bool voiced = pitch >= kLowest && pitch <= kHighest && confidence >= kMinConfidence;
        frames.push_back(voiced ? pitch : kUnvoiced);
    }
}

std::vector<float> pitch_frames(const std::vector<float>& samples) {
    std::vector<float> frames;
    frames.reserve(samples.size() / kHop + 1);
    PitchTracker tracker;
    // A tail shorter than kHop gives no frame.
    tracker.push(samples.data(), samples.size(), frames);
    return frames;
}

}  // namespace sound::score
