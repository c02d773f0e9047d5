// The singing score's cost. Makes a 4-minute KTV song (three audio tracks, the guide vocal on the
// first; and the same as one stereo track), then times, in processor time of this process and its
// children (ffprobe, ffmpeg):
//   - the reference analysis of each file (decoding, finding the guide, its pitch frames), the first
//     time and again from the kept result;
//   - what scoring adds while the song is sung: the pitch of 4 minutes of the singer's input, fed in
//     the blocks the input device delivers, and the score at the end; shown as a share of one core
//     over the song's 4 minutes.
// Usage: score_bench [seconds]   (default 240)
#include <sys/resource.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>

#include "sound/score/guide_reference.h"
#include "sound/score/pitch_track.h"
#include "sound/score/singing_score.h"
#include "support/sung_melody.h"

namespace {

double cpu_seconds() {
    double total = 0;
    for (const int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage usage{};
        getrusage(who, &usage);
        total += static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                 static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    }
    return total;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const double seconds = argc > 1 ? std::atof(argv[1]) : 240;
    QTemporaryDir dir;
    std::printf("making the %.0f s test songs...\n", seconds);
    const QString tracks = testsupport::make_sung_song(dir.path(), "tracks.mpg", seconds, false);
    const QString stereo = testsupport::make_sung_song(dir.path(), "stereo.mpg", seconds, true);
    const QString cache = dir.filePath("score");

    sound::score::GuideReference reference;
    for (const QString& song : {tracks, stereo}) {
        for (const char* pass : {"first", "kept"}) {
            QElapsedTimer wall;
            wall.start();
            const double before = cpu_seconds();
            reference = sound::score::analyse_guide(song, cache);
            std::printf("reference analysis, %s, %s: %.2f s processor, %.2f s wall (guide %s)\n",
                        song.endsWith("tracks.mpg") ? "3 tracks" : "stereo", pass, cpu_seconds() - before,
                        static_cast<double>(wall.elapsed()) / 1000,
                        reference.has_guide() ? "found" : "MISSING");
        }
    }

    // The singer: the same melody over the speakers' chords, at the input's rate, in 20 ms blocks.
    std::vector<float> input = testsupport::sung(testsupport::guide_melody(), sound::score::kRate, seconds);
    const std::vector<float> room = testsupport::chords(sound::score::kRate, seconds, 0.08);
    for (std::size_t i = 0; i < input.size(); ++i) input[i] += room[i];
    const double before = cpu_seconds();
    sound::score::PitchTracker tracker;
    std::vector<float> frames;
    std::vector<sound::score::SungFrame> sung;
    constexpr std::size_t kBlock = sound::score::kRate / 50;
    for (std::size_t at = 0; at < input.size(); at += kBlock) {
        const std::size_t first = frames.size();
        tracker.push(input.data() + at, std::min(kBlock, input.size() - at), frames);
        for (std::size_t f = first; f < frames.size(); ++f) sung.push_back({frames[f], 0, true, false});
    }
    const sound::score::ScoreResult result = sound::score::score_singing(reference.frames, sung, true);
    const double used = cpu_seconds() - before;
    std::printf(
        "scoring while singing: %.3f s processor for %.0f s of song = %.2f %% of one core (score %d)\n", used,
        seconds, 100 * used / seconds, result.score.value_or(-1));
    return 0;
}
