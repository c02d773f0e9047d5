#include "sound/score/guide_reference.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/settings.h"
#include "platform/text_file.h"
#include "sound/score/pitch_track.h"

namespace sound::score {

namespace {

// A side this close to another (root mean square of the difference against its own) is the same sound.
constexpr double kSameSound = 0.05;
// Past this the other side shares no accompaniment with the guide: the guide is taken as it is.
constexpr double kSharesNothing = 0.95;
// The sides are aligned to each other within this many samples (decoders may start a track late).
constexpr int kMaxSideLag = 64;
// A guide with fewer voiced frames than this share of the song has no voice to score against.
constexpr double kMinVoicedShare = 0.02;
// The first this many seconds of every side choose the guide and its accompaniment (a song's intro may
// hold no voice).
constexpr int kLookSeconds = 45;
constexpr quint32 kCacheMagic = 0x5a4b5043;  // "ZKPC"
constexpr quint32 kCacheVersion = 1;

double rms(const std::vector<float>& samples) {
    double sum = 0;
    for (const float s : samples) sum += static_cast<double>(s) * s;
    return samples.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(samples.size()));
}

// Voiced frames of a coarse look (one frame a window) at `side`: how strongly it holds a sung pitch.
std::size_t sung_strength(const std::vector<float>& side) {
    std::vector<float> frames;
    PitchTracker tracker(kWindow);
    tracker.push(side.data(), side.size(), frames);
    return static_cast<std::size_t>(
        std::count_if(frames.begin(), frames.end(), [](float p) { return p != kUnvoiced; }));
}

// The lag of `other` against `guide` (samples) that leaves the least of the accompaniment, from the
// first 30 s, sampled sparsely.
int side_lag(const std::vector<float>& guide, const std::vector<float>& other) {
    const std::ptrdiff_t n =
        static_cast<std::ptrdiff_t>(std::min({guide.size(), other.size(), std::size_t{30 * kRate}}));
    int best_lag = 0;
    double best = -1;
    for (int lag = -kMaxSideLag; lag <= kMaxSideLag; ++lag) {
        double sum = 0;
        for (std::ptrdiff_t i = kMaxSideLag; i + kMaxSideLag < n; i += 13) {
            const double d = guide[static_cast<std::size_t>(i)] - other[static_cast<std::size_t>(i + lag)];
            sum += d * d;
        }
        if (best < 0 || sum < best) {
            best = sum;
            best_lag = lag;
        }
    }
    return best_lag;
}

std::vector<float> difference(const std::vector<float>& guide, const std::vector<float>& other, int lag) {
    std::vector<float> voice(guide.size());
    for (std::size_t i = 0; i < guide.size(); ++i) {
        const std::ptrdiff_t j = static_cast<std::ptrdiff_t>(i) + lag;
        const float o = j >= 0 && j < static_cast<std::ptrdiff_t>(other.size())
                            ? other[static_cast<std::size_t>(j)]
                            : 0.0F;
        voice[i] = guide[i] - o;
    }
    return voice;
}

QByteArray run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(program, arguments);
    if (!process.waitForStarted(5000)) return {};
    process.closeWriteChannel();
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return {};
    return process.readAllStandardOutput();
}

// One audio track of a file as ffprobe lists it.
struct AudioTrack {
    int channels = 0;
    QString codec;  // ffmpeg's name of its codec ("mp2", "aac", ...)
};

// Every audio track of the file, in order.
std::vector<AudioTrack> audio_tracks_of(const QString& input) {
    const QByteArray listed = run(
        QStringLiteral("ffprobe"),
        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
         QStringLiteral("a"), QStringLiteral("-show_entries"), QStringLiteral("stream=codec_name,channels"),
         QStringLiteral("-of"), QStringLiteral("csv=p=0"), input});
    std::vector<AudioTrack> tracks;
    for (const QByteArray& line : listed.split('\n')) {
        const QList<QByteArray> fields = line.trimmed().split(',');
        if (fields.size() < 2) continue;
        bool ok = false;
        const int channels = fields[1].toInt(&ok);
        if (ok && channels > 0) tracks.push_back({channels, QString::fromLatin1(fields[0])});
    }
    return tracks;
}

// The input options that decode `tracks` the cheapest way: MPEG audio (most KTV files) with ffmpeg's
// floating-point decoders, a third faster here than the fixed-point ones it picks by default, and no
// picture, subtitles or data read past the demuxer.
QStringList decoder_options(const std::vector<AudioTrack>& tracks) {
    QStringList options{QStringLiteral("-vn"), QStringLiteral("-sn"), QStringLiteral("-dn")};
    for (std::size_t t = 0; t < tracks.size(); ++t) {
        const QString& codec = tracks[t].codec;
        if (codec == u"mp1" || codec == u"mp2" || codec == u"mp3")
            options << QStringLiteral("-c:a:%1").arg(t) << codec + QStringLiteral("float");
    }
    return options;
}

// `count` interleaved sides decoded by ffmpeg with `arguments` (after the input), split apart as its
// output arrives (16-bit samples, half the bytes of floats through the pipe, and no copy of the whole
// song held beside the sides). ffmpeg runs on one thread: the analysis costs one core at most, however
// many the machine has. No sides (empty) where ffmpeg failed.
std::vector<std::vector<float>> decode_sides(const QString& input, const QStringList& input_options,
                                             const QStringList& arguments, int count) {
    QStringList all{QStringLiteral("-nostdin"), QStringLiteral("-v"),
                    QStringLiteral("error"),    QStringLiteral("-threads"),
                    QStringLiteral("1"),        QStringLiteral("-filter_complex_threads"),
                    QStringLiteral("1")};
    all << input_options << QStringLiteral("-i") << input << arguments << QStringLiteral("-threads")
        << QStringLiteral("1") << QStringLiteral("-ar") << QString::number(kRate) << QStringLiteral("-f")
        << QStringLiteral("s16le") << QStringLiteral("-");
    std::vector<std::vector<float>> sides(static_cast<std::size_t>(count));
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(QStringLiteral("ffmpeg"), all);
    if (!process.waitForStarted(5000)) return {};
    process.closeWriteChannel();
    const auto frame_bytes = static_cast<qint64>(count) * static_cast<qint64>(sizeof(int16_t));
    QByteArray block;
    std::size_t side = 0;
    const auto take = [&] {
        block = process.read(process.bytesAvailable() / frame_bytes * frame_bytes);
        const auto* pcm = reinterpret_cast<const int16_t*>(block.constData());
        const auto samples = static_cast<std::size_t>(block.size()) / sizeof(int16_t);
        for (std::size_t i = 0; i < samples; ++i) {
            sides[side].push_back(static_cast<float>(pcm[i]) / 32768.0F);
            side = side + 1 == sides.size() ? 0 : side + 1;
        }
    };
    QElapsedTimer clock;
    clock.start();
    while (process.state() != QProcess::NotRunning && clock.elapsed() < 60000) {
        process.waitForReadyRead(1000);
        take();
    }
    take();
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(5000);
        return {};
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) return {};
    return sides;
}

QString cache_file(const QString& media_path, const QString& folder) {
    const QFileInfo info(media_path);
    const QByteArray key = info.absoluteFilePath().toUtf8() + '\n' + QByteArray::number(info.size()) + '\n' +
                           QByteArray::number(info.lastModified().toMSecsSinceEpoch());
    return QDir(folder).filePath(
        QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex()) +
        QStringLiteral(".pitch"));
}

std::optional<GuideReference> read_cache(const QString& path, int named_side) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    QDataStream in(&file);
    quint32 magic = 0, version = 0;
    qint32 named = 0, tracks = 0, side = 0;
    bool stereo = false;
    quint32 count = 0;
    in >> magic >> version >> named >> tracks >> stereo >> side >> count;
    if (in.status() != QDataStream::Ok || magic != kCacheMagic || version != kCacheVersion ||
        named != named_side || count > 100'000'000 / sizeof(float))
        return std::nullopt;
    GuideReference reference;
    reference.layout = {tracks, stereo, side};
    reference.frames.resize(count);
    if (in.readRawData(reinterpret_cast<char*>(reference.frames.data()),
                       static_cast<int>(count * sizeof(float))) != static_cast<int>(count * sizeof(float)))
        return std::nullopt;
    return reference;
}

void write_cache(const QString& path, const GuideReference& reference, int named_side) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return;
    QDataStream out(&file);
    out << kCacheMagic << kCacheVersion << qint32{named_side} << qint32{reference.layout.tracks}
        << reference.layout.stereo << qint32{reference.layout.guide_side}
        << static_cast<quint32>(reference.frames.size());
    out.writeRawData(reinterpret_cast<const char*>(reference.frames.data()),
                     static_cast<int>(reference.frames.size() * sizeof(float)));
    file.commit();
}

}  // namespace

bool GuideLayout::guide_heard(int choice) const {
    if (guide_side == 0) return false;
    if (stereo) return choice == 2 || (choice == 1 ? 1 : 2) == guide_side;
    if (tracks == 2) return (choice == 1 ? 1 : 2) == guide_side;
    return choice == guide_side;
}

namespace {

// Which side holds the guide vocal and which the accompaniment beside it (-1: none shares its music;
// the guide is taken as it is). `same_sound`: the sides are one sound, there is no guide vocal.
struct SideChoice {
    std::size_t guide = 0;
    int accompaniment = -1;
    bool same_sound = false;
};

SideChoice choose_sides(const std::vector<std::vector<float>>& sides, int named_side) {
    SideChoice choice;
    if (named_side >= 1 && named_side <= static_cast<int>(sides.size())) {
        choice.guide = static_cast<std::size_t>(named_side - 1);
    } else {
        std::size_t strongest = 0;
        for (std::size_t s = 0; s < sides.size(); ++s) {
            const std::size_t strength = sung_strength(sides[s]);
            if (s == 0 || strength > strongest) {
                strongest = strength;
                choice.guide = s;
            }
        }
    }
    const std::vector<float>& guide_sound = sides[choice.guide];
    const double guide_rms = rms(guide_sound);
    if (guide_rms <= 0) {
        choice.same_sound = true;
        return choice;
    }
    // The side that leaves least of the guide's sound: the accompaniment, where there is one.
    double least = -1;
    for (std::size_t s = 0; s < sides.size(); ++s) {
        if (s == choice.guide) continue;
        const double left =
            rms(difference(guide_sound, sides[s], side_lag(guide_sound, sides[s]))) / guide_rms;
        if (least < 0 || left < least) {
            least = left;
            choice.accompaniment = static_cast<int>(s);
        }
    }
    choice.same_sound = least < kSameSound;
    if (least >= kSharesNothing) choice.accompaniment = -1;
    return choice;
}

// The guide's pitch frames: the guide minus the accompaniment (aligned), or the guide alone; none
// where too little of it is voiced to be a guide vocal.
std::vector<float> voice_frames(const std::vector<float>& guide, const std::vector<float>* accompaniment) {
    std::vector<float> frames = pitch_frames(
        accompaniment ? difference(guide, *accompaniment, side_lag(guide, *accompaniment)) : guide);
    const auto voiced = std::count_if(frames.begin(), frames.end(), [](float p) { return p != kUnvoiced; });
    if (static_cast<double>(voiced) < kMinVoicedShare * static_cast<double>(frames.size())) frames.clear();
    return frames;
}

}  // namespace

GuideReference reference_of_sides(const std::vector<std::vector<float>>& sides, bool stereo, int named_side) {
    GuideReference reference;
    reference.layout.tracks = stereo ? 1 : static_cast<int>(sides.size());
    reference.layout.stereo = stereo;
    if (sides.size() < 2) return reference;
    // The first kLookSeconds tell which side is which, as they do for the tracks of a file.
    std::vector<std::vector<float>> heads;
    heads.reserve(sides.size());
    for (const std::vector<float>& side : sides)
        heads.emplace_back(side.begin(), side.begin() + static_cast<std::ptrdiff_t>(std::min(
                                                            side.size(), std::size_t{kLookSeconds * kRate})));
    const SideChoice choice = choose_sides(heads, named_side);
    if (choice.same_sound) return reference;
    reference.frames = voice_frames(
        sides[choice.guide],
        choice.accompaniment < 0 ? nullptr : &sides[static_cast<std::size_t>(choice.accompaniment)]);
    if (!reference.frames.empty()) reference.layout.guide_side = static_cast<int>(choice.guide) + 1;
    return reference;
}

GuideReference analyse_guide(const QString& media_path, const QString& cache_folder, int named_side) {
    const QString cached = cache_folder.isEmpty() ? QString() : cache_file(media_path, cache_folder);
    if (!cached.isEmpty()) {
        if (auto reference = read_cache(cached, named_side)) return *reference;
    }
    // "file:" keeps a name that starts like an option or a protocol a plain file.
    const QString input = QStringLiteral("file:") + QFileInfo(media_path).absoluteFilePath();
    const std::vector<AudioTrack> tracks = audio_tracks_of(input);
    const QStringList decoders = decoder_options(tracks);
    GuideReference reference;
    if (tracks.size() == 1 && tracks[0].channels >= 2) {
        reference = reference_of_sides(decode_sides(input, decoders,
                                                    {QStringLiteral("-map"), QStringLiteral("0:a:0"),
                                                     QStringLiteral("-ac"), QStringLiteral("2")},
                                                    2),
                                       true, named_side);
    } else if (tracks.size() >= 2) {
        // Every track's first kLookSeconds tell the guide and its accompaniment; only those two are then
        // decoded whole.
        const auto merged = [](const std::vector<int>& wanted) {
            const QString mono =
                QStringLiteral("[0:a:%1]aformat=sample_fmts=flt:sample_rates=%2:channel_layouts=mono[%3]");
            QString graph;
            if (wanted.size() == 1) {
                graph = mono.arg(wanted[0]).arg(kRate).arg(QStringLiteral("all"));
            } else {
                QString inputs;
                for (std::size_t t = 0; t < wanted.size(); ++t) {
                    graph += mono.arg(wanted[t]).arg(kRate).arg(QStringLiteral("t%1").arg(t)) + u';';
                    inputs += QStringLiteral("[t%1]").arg(t);
                }
                graph += inputs + QStringLiteral("amerge=inputs=%1[all]").arg(wanted.size());
            }
            return QStringList{QStringLiteral("-filter_complex"), graph, QStringLiteral("-map"),
                               QStringLiteral("[all]")};
        };
        std::vector<int> all(tracks.size());
        for (std::size_t t = 0; t < all.size(); ++t) all[t] = static_cast<int>(t);
        const auto count = static_cast<int>(all.size());
        const std::vector<std::vector<float>> heads = decode_sides(
            input, decoders, merged(all) + QStringList{QStringLiteral("-t"), QString::number(kLookSeconds)},
            count);
        reference.layout.tracks = count;
        if (!heads.empty() && !heads.front().empty()) {
            const SideChoice choice = choose_sides(heads, named_side);
            if (!choice.same_sound) {
                std::vector<int> wanted{static_cast<int>(choice.guide)};
                if (choice.accompaniment >= 0) wanted.push_back(choice.accompaniment);
                const std::vector<std::vector<float>> whole =
                    decode_sides(input, decoders, merged(wanted), static_cast<int>(wanted.size()));
                if (whole.size() == wanted.size())
                    reference.frames = voice_frames(whole[0], wanted.size() > 1 ? &whole[1] : nullptr);
                if (!reference.frames.empty())
                    reference.layout.guide_side = static_cast<int>(choice.guide) + 1;
            }
        }
    } else {
        reference.layout.tracks = static_cast<int>(tracks.size());
    }
    if (!cached.isEmpty() && !tracks.empty()) write_cache(cached, reference, named_side);
    return reference;
}

namespace {

QString setting(const QString& name) {
    QString value;
    if (const auto lines = platform::read_text_lines(core::kSettingsFile)) {
        for (const QString& line : *lines) {
            const QString trimmed = line.trimmed();
            const qsizetype equals = trimmed.indexOf(u'=');
            if (!trimmed.startsWith(u'#') && equals > 0 && trimmed.left(equals).trimmed().toUpper() == name)
                value = trimmed.mid(equals + 1).trimmed();
        }
    }
    return value;
}

}  // namespace

int named_guide_side() {
    const QString value = setting(QStringLiteral("SCOREGUIDE")).toUpper();
    if (value == u"L") return 1;
    if (value == u"R") return 2;
    return std::max(0, value.toInt());
}

bool score_setting() {
    return setting(QStringLiteral("SCORE")).toInt() != 0;
}

}  // namespace sound::score
