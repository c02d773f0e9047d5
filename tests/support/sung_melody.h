// Sung-like test sound for the singing score: a melody of harmonic tones (a voice's overtones, a
// vibrato of 5.5 Hz, a glide into each note, a short breath between notes), chords of an
// accompaniment, and KTV-style song files made of them with ffmpeg.
#pragma once

#include <QString>
#include <vector>

namespace testsupport {

// A melody: MIDI note numbers, one per beat; 0 is a rest.
using Melody = std::vector<int>;

// The melody the fixture songs sing, and one that shares none of its notes' places.
const Melody& guide_melody();
const Melody& other_melody();

inline constexpr double kBeatSeconds = 0.5;

// Mono samples at `rate` of `melody` sung `shift` semitones away, starting `delay` seconds late,
// `seconds` long in all, peak about `level`.
std::vector<float> sung(const Melody& melody, int rate, double seconds, double shift = 0, double delay = 0,
                        double level = 0.5);
// The accompaniment: a chord a bar (four beats), three sawtooth-ish notes, peak about `level`.
std::vector<float> chords(int rate, double seconds, double level = 0.25);
// White noise of `level` peak.
std::vector<float> noise(int rate, double seconds, double level = 0.3);

// Writes `samples` (one channel per vector, same lengths) to `path` as 16-bit PCM WAV at `rate`.
void write_wav(const QString& path, const std::vector<std::vector<float>>& channels, int rate);

// `folder`/`name`: a song video of `seconds` as KTV files carry one. `stereo` false: three audio tracks,
// 1 the guide vocal (melody over the chords), 2 the chords alone, 3 the chords alone again; true: one
// stereo track, the guide on the left, the chords alone on the right. `with_guide` false: the same
// sound with the chords alone everywhere (a song without a guide vocal). Returns the full path.
QString make_sung_song(const QString& folder, const QString& name, double seconds, bool stereo,
                       bool with_guide = true);

}  // namespace testsupport
