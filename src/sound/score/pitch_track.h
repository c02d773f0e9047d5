// pitch_track: the pitch of a voice, frame by frame, as the singing score reads it from a guide vocal
// and from the singer's input.
//
// Sound is mono float samples at kRate; every kHop samples (10 ms) gives one frame, the pitch in
// semitones on the MIDI scale (69 = 440 Hz), or kUnvoiced where no voice-like pitch is heard (silence,
// noise, a chord). The pitch is aubio's "yinfast" (YIN through the FFT) over kWindow samples.
// A PitchTracker belongs to one thread at a time.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace sound::score {

inline constexpr int kRate = 16000;
inline constexpr int kHop = 160;     // one frame: 10 ms
inline constexpr int kWindow = 512;  // 32 ms: two periods of the lowest sung note (C2, 65 Hz)
inline constexpr double kFrameSeconds = static_cast<double>(kHop) / kRate;
inline constexpr float kUnvoiced = 0.0F;

class PitchTracker {
  public:
    // `hop`: samples between frames (kHop, or a multiple for a coarse look at a whole track).
    explicit PitchTracker(int hop = kHop);
    ~PitchTracker();
    PitchTracker(const PitchTracker&) = delete;
    PitchTracker& operator=(const PitchTracker&) = delete;

    // Feeds `count` samples; appends one pitch to `frames` for every `hop` samples completed.
    void push(const float* samples, std::size_t count, std::vector<float>& frames);
    // Confidence (0..1) of every frame pushed so far, summed: how strongly the sound had one pitch.
    double confidence_sum() const { return confidence_sum_; }

  private:
    struct Aubio;
    std::unique_ptr<Aubio> aubio_;
    int hop_;
    std::vector<float> pending_;  // samples not yet making up a hop
    double confidence_sum_ = 0;
};

// The pitch frames of the whole of `samples`.
std::vector<float> pitch_frames(const std::vector<float>& samples);

}  // namespace sound::score
