#include "support/sung_melody.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <random>
#include <stdexcept>

namespace testsupport {

namespace {

constexpr double kPi = 3.14159265358979323846;

double hz_of(double midi) {
    return 440.0 * std::pow(2.0, (midi - 69.0) / 12.0);
}

void run_ffmpeg(const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("ffmpeg"),
                  QStringList{"-hide_banner", "-loglevel", "error", "-nostdin", "-y"} + arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        throw std::runtime_error("ffmpeg failed making a sung song: " +
                                 QString::fromLocal8Bit(process.readAll()).toStdString());
}

}  // namespace

const Melody& guide_melody() {
    // A pentatonic tune around A3..E4, with rests, as a verse of a ballad moves.
    static const Melody melody{57, 60, 62, 64, 64, 62, 60, 0, 60, 62, 64, 67, 69, 67, 64, 0,
                               64, 62, 60, 57, 55, 57, 60, 0, 62, 64, 62, 60, 57, 57, 0,  0};
    return melody;
}

const Melody& other_melody() {
    // Mostly a tritone or five semitones away from the guide at each beat, never the same note.
    static const Melody melody{51, 66, 56, 70, 58, 68, 54, 0, 66, 56, 70, 61, 63, 73, 58, 0,
                               70, 56, 66, 63, 61, 51, 66, 0, 56, 58, 68, 54, 51, 63, 0,  0};
    return melody;
}

std::vector<float> sung(const Melody& melody, int rate, double seconds, double shift, double delay,
                        double level) {
    const auto n = static_cast<std::size_t>(seconds * rate);
    std::vector<float> out(n, 0.0F);
    double phase = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / rate - delay;
        if (t < 0) continue;
        const auto beat = static_cast<std::size_t>(t / kBeatSeconds);
        const int note = melody[beat % melody.size()];
        const double in_beat = t - static_cast<double>(beat) * kBeatSeconds;
        if (note == 0 || in_beat > kBeatSeconds - 0.04) {  // a rest, or the breath before the next note
            continue;
        }
        const int before = beat == 0 ? 0 : melody[(beat - 1) % melody.size()];
        // A glide of 60 ms from the note before, then a vibrato of a fifth of a semitone.
        double midi = note + shift;
        if (before != 0 && in_beat < 0.06) midi = before + shift + (note - before) * (in_beat / 0.06);
        midi += 0.2 * std::sin(2 * kPi * 5.5 * t);
        phase += 2 * kPi * hz_of(midi) / rate;
        const double onset = std::min(1.0, in_beat / 0.02);
        double sample = 0;
        for (int h = 1; h <= 6; ++h) sample += std::sin(h * phase) / (h * 1.4);
        out[i] = static_cast<float>(level * 0.55 * onset * sample);
    }
    return out;
}

std::vector<float> chords(int rate, double seconds, double level) {
    // I - vi - IV - V in C, low and soft.
    static const int roots[][3] = {{48, 52, 55}, {45, 48, 52}, {41, 45, 48}, {43, 47, 50}};
    const auto n = static_cast<std::size_t>(seconds * rate);
    std::vector<float> out(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / rate;
        const auto bar = static_cast<std::size_t>(t / (4 * kBeatSeconds)) % 4;
        double sample = 0;
        for (const int note : roots[bar]) {
            const double p = 2 * kPi * hz_of(note) * t;
            sample += std::sin(p) + 0.5 * std::sin(2 * p) + 0.3 * std::sin(3 * p) + 0.2 * std::sin(5 * p);
        }
        out[i] = static_cast<float>(level * sample / 6.0);
    }
    return out;
}

std::vector<float> noise(int rate, double seconds, double level) {
    std::mt19937 random(27);
    std::uniform_real_distribution<float> uniform(static_cast<float>(-level), static_cast<float>(level));
    std::vector<float> out(static_cast<std::size_t>(seconds * rate));
    for (float& s : out) s = uniform(random);
    return out;
}

void write_wav(const QString& path, const std::vector<std::vector<float>>& channels, int rate) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot write " + path.toStdString());
    const auto count = static_cast<quint32>(channels.size());
    const auto frames = static_cast<quint32>(channels.front().size());
    const quint32 data = frames * count * 2;
    auto u32 = [&file](quint32 v) { file.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&file](quint16 v) { file.write(reinterpret_cast<const char*>(&v), 2); };
    file.write("RIFF");
    u32(36 + data);
    file.write("WAVEfmt ");
    u32(16);
    u16(1);
    u16(static_cast<quint16>(count));
    u32(static_cast<quint32>(rate));
    u32(static_cast<quint32>(rate) * count * 2);
    u16(static_cast<quint16>(count * 2));
    u16(16);
    file.write("data");
    u32(data);
    QByteArray pcm(static_cast<qsizetype>(data), Qt::Uninitialized);
    auto* out = reinterpret_cast<qint16*>(pcm.data());
    for (quint32 i = 0; i < frames; ++i)
        for (quint32 c = 0; c < count; ++c)
            *out++ = static_cast<qint16>(std::lround(std::clamp(channels[c][i], -1.0F, 1.0F) * 32767.0F));
    file.write(pcm);
}

QString make_sung_song(const QString& folder, const QString& name, double seconds, bool stereo,
                       bool with_guide) {
    constexpr int kRate = 44100;
    QTemporaryDir work;
    const std::vector<float> accompaniment = chords(kRate, seconds);
    std::vector<float> guide = accompaniment;
    if (with_guide) {
        const std::vector<float> voice = sung(guide_melody(), kRate, seconds);
        for (std::size_t i = 0; i < guide.size(); ++i) guide[i] += voice[i];
    }
    const QString guide_wav = work.filePath(QStringLiteral("guide.wav"));
    const QString music_wav = work.filePath(QStringLiteral("music.wav"));
    QString target = QDir(folder).filePath(name);
    const QStringList video{"-f", "lavfi", "-i",
                            QStringLiteral("testsrc=size=320x240:rate=25:duration=%1").arg(seconds)};
    if (stereo) {
        write_wav(guide_wav, {guide, accompaniment}, kRate);
        run_ffmpeg(video + QStringList{"-i", guide_wav, "-map", "0:v", "-map", "1:a", "-c:v", "mpeg1video",
                                       "-q:v", "8", "-c:a", "mp2", "-b:a", "192k", "-shortest", target});
    } else {
        write_wav(guide_wav, {guide}, kRate);
        write_wav(music_wav, {accompaniment}, kRate);
        run_ffmpeg(video + QStringList{"-i",   guide_wav,    "-i",   music_wav, "-map",      "0:v",
                                       "-map", "1:a",        "-map", "2:a",     "-map",      "2:a",
                                       "-c:v", "mpeg1video", "-q:v", "8",       "-c:a",      "mp2",
                                       "-b:a", "128k",       "-ac",  "2",       "-shortest", target});
    }
    return target;
}

}  // namespace testsupport
