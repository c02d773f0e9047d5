// The singing score's cost. Makes a 4-minute KTV song (three audio tracks, the guide vocal on the
// first; and the same as one stereo track), then times, in processor time of this process and its
// children (ffprobe, ffmpeg):
//   - the reference analysis of each file (decoding, finding the guide, its pitch frames), the first
//     time and again from the kept result;
//   - what scoring adds while the song is sung: the pitch of 4 minutes of the singer's input, fed in
//     the blocks the input device delivers, and the score at the end; shown as a share of one core
//     over the song's 4 minutes.
//   - with a sound server (PULSE_SERVER, e.g. from scripts/pulse-test-server.sh), the station's own
//     scoring session on the server's default source for `live` seconds: the input device's client
//     threads, the pitch of each block and the score, as a share of one core.
// Usage: score_bench [seconds [live]]   (defaults 240 and 30)
#include <sys/resource.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "core/module1.h"
#include "sound/score/guide_reference.h"
#include "sound/score/pitch_track.h"
#include "sound/score/score_session.h"
#include "sound/score/singing_score.h"
#include "support/sung_melody.h"

namespace {

// Processor time of this process and its ended children, or of `who` alone.
double cpu_seconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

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

    // Each first analysis three times over (the kept result removed between), on a machine others use:
    // the least and the middle of the three.
    sound::score::GuideReference reference;
    for (const QString& song : {tracks, stereo}) {
        std::vector<double> first, decoders;
        for (int run = 0; run < 3; ++run) {
            QDir(cache).removeRecursively();
            const double before = cpu_seconds(), children = cpu_seconds(RUSAGE_CHILDREN);
            reference = sound::score::analyse_guide(song, cache);
            first.push_back(cpu_seconds() - before);
            decoders.push_back(cpu_seconds(RUSAGE_CHILDREN) - children);
        }
        std::sort(first.begin(), first.end());
        std::sort(decoders.begin(), decoders.end());
        const double before = cpu_seconds();
        reference = sound::score::analyse_guide(song, cache);
        std::printf(
            "reference analysis, %s: first %.2f s processor (least of 3; middle %.2f; ffprobe and ffmpeg "
            "%.2f to %.2f of it), kept %.3f s (guide %s)\n",
            song.endsWith("tracks.mpg") ? "3 tracks" : "stereo", first[0], first[1], decoders[0], decoders[2],
            cpu_seconds() - before, reference.has_guide() ? "found" : "MISSING");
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

    const double live = argc > 2 ? std::atof(argv[2]) : 30;
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER")) {
        std::printf("live scoring: no PULSE_SERVER, not measured\n");
        return 0;
    }
    // The station folder: Setting.ini turns scoring on; the song's reference is already kept.
    QDir::setCurrent(dir.path());
    QFile settings(QStringLiteral("Setting.ini"));
    if (!settings.open(QIODevice::WriteOnly)) return 1;
    settings.write("Score = 1\n");
    settings.close();
    core::m1().app_dir = dir.path() + QStringLiteral("/");
    QElapsedTimer song_clock;
    sound::score::ScoreSession session(
        {[] { return true; }, [&song_clock] { return static_cast<double>(song_clock.elapsed()) / 1000; },
         [] { return 0; }, [] { return 3; }});  // the accompaniment alone: the input counts
    const double live_before = cpu_seconds();
    song_clock.start();
    session.song_started(stereo);
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(live * 1000), &loop, &QEventLoop::quit);
    loop.exec();
    session.song_ended();
    const sound::score::ScoreResult heard = session.song_left();
    const double live_used = cpu_seconds() - live_before;
    std::printf("live scoring on the sound server: %.3f s processor for %.0f s = %.2f %% of one core (%s)\n",
                live_used, live, 100 * live_used / live,
                heard.score ? qPrintable(QString::number(*heard.score)) : qPrintable(heard.note));
    return 0;
}
