#include "support/media_fixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <stdexcept>

namespace testsupport {

namespace {

// The files made so far in this program, by a key naming the kind and its parameters.
struct MediaCache {
    QTemporaryDir dir;
    QMap<QString, QString> files;  // key -> path in dir
    int next = 0;
};

MediaCache& cache() {
    static MediaCache instance;
    if (!instance.dir.isValid()) throw std::runtime_error("cannot make a temporary folder for test media");
    return instance;
}

QString extension_of(const QString& name) {
    const qsizetype dot = name.lastIndexOf('.');
    return dot < 0 ? QStringLiteral(".mpg") : name.mid(dot);
}

void run_ffmpeg(const QStringList& arguments) {
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty()) {
        throw std::runtime_error("ffmpeg is not on PATH: the media tests need it (Debian package ffmpeg)");
    }
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(ffmpeg, QStringList{"-hide_banner", "-loglevel", "error", "-nostdin", "-y"} + arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        throw std::runtime_error("ffmpeg failed making test media: " +
                                 QString::fromLocal8Bit(process.readAll()).toStdString());
    }
}

// The cached file for `key`, made by `make(path)` on first use.
QString cached(const QString& key, const QString& extension,
               const std::function<void(const QString&)>& make) {
    MediaCache& c = cache();
    auto it = c.files.find(key);
    if (it != c.files.end()) return *it;
    QString path = c.dir.filePath(QStringLiteral("media-%1%2").arg(c.next++).arg(extension));
    make(path);
    c.files.insert(key, path);
    return path;
}

QString copy_into(const QString& source, const QString& folder, const QString& name) {
    QString target = QDir(folder).filePath(name);
    QFile::remove(target);
    if (!QFile::copy(source, target)) {
        throw std::runtime_error("cannot copy test media to " + target.toStdString());
    }
    return target;
}

}  // namespace

QString make_song_media(const QString& folder, const QString& name, double seconds, int audio_tracks,
                        const QString& title_text) {
    const QString extension = extension_of(name);
    const QString key =
        QStringLiteral("song|%1|%2|%3|%4").arg(seconds).arg(audio_tracks).arg(title_text, extension);
    const QString source = cached(key, extension, [&](const QString& path) {
        const QString duration = QString::number(seconds);
        QStringList args{"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=" + duration};
        for (int i = 0; i < audio_tracks; ++i) {
            const int tone = 440 + 220 * i;
            args +=
                {"-f", "lavfi", "-i",
                 QStringLiteral("sine=frequency=%1:sample_rate=44100:duration=%2").arg(tone).arg(duration)};
        }
        args += {"-map", "0:v"};
        for (int i = 0; i < audio_tracks; ++i) args += {"-map", QStringLiteral("%1:a").arg(i + 1)};
        if (!title_text.isEmpty()) {
            // The text goes through a file, so drawtext's quoting rules do not apply to it.
            const QString text_file = path + ".txt";
            QFile file(text_file);
            if (!file.open(QIODevice::WriteOnly) || file.write(title_text.toUtf8()) < 0) {
                throw std::runtime_error("cannot write the title text for test media");
            }
            file.close();
            args += {"-vf", "drawtext=font='AR PL UKai TW':textfile='" + text_file +
                                "':expansion=none:fontsize=28:fontcolor=white:box=1:boxcolor=black@0.6"
                                ":x=(w-text_w)/2:y=(h-text_h)/2"};
        }
        args += {"-c:v", "mpeg1video", "-q:v", "5"};
        if (audio_tracks > 0) args += {"-c:a", "mp2", "-b:a", "64k", "-ar", "44100"};
        args += {"-t", duration, path};
        run_ffmpeg(args);
    });
    return copy_into(source, folder, name);
}

QString make_two_colour_media(const QString& folder, const QString& name, double seconds) {
    const QString extension = extension_of(name);
    const QString key = QStringLiteral("two-colour|%1|%2").arg(seconds).arg(extension);
    const QString source = cached(key, extension, [&](const QString& path) {
        const QString duration = QString::number(seconds);
        run_ffmpeg({"-f", "lavfi", "-i", "color=c=red:size=320x120:rate=25:duration=" + duration, "-f",
                    "lavfi", "-i", "color=c=blue:size=320x120:rate=25:duration=" + duration,
                    "-filter_complex", "[0:v][1:v]vstack=inputs=2[v]", "-map", "[v]", "-c:v", "mpeg1video",
                    "-q:v", "2", "-t", duration, path});
    });
    return copy_into(source, folder, name);
}

QString make_stereo_song_media(const QString& folder, const QString& name, double seconds, int left_hz,
                               int right_hz) {
    const QString extension = extension_of(name);
    const QString key =
        QStringLiteral("stereo|%1|%2|%3|%4").arg(seconds).arg(left_hz).arg(right_hz).arg(extension);
    const QString source = cached(key, extension, [&](const QString& path) {
        const QString duration = QString::number(seconds);
        auto tone = [&](int hz) {
            return QStringLiteral("sine=frequency=%1:sample_rate=44100:duration=%2").arg(hz).arg(duration);
        };
        run_ffmpeg({"-f",
                    "lavfi",
                    "-i",
                    "testsrc=size=320x240:rate=25:duration=" + duration,
                    "-f",
                    "lavfi",
                    "-i",
                    tone(left_hz),
                    "-f",
                    "lavfi",
                    "-i",
                    tone(right_hz),
                    "-filter_complex",
                    "[1:a][2:a]join=inputs=2:channel_layout=stereo[a]",
                    "-map",
                    "0:v",
                    "-map",
                    "[a]",
                    "-c:v",
                    "mpeg1video",
                    "-q:v",
                    "5",
                    "-c:a",
                    "mp2",
                    "-b:a",
                    "192k",
                    "-ar",
                    "44100",
                    "-t",
                    duration,
                    path});
    });
    return copy_into(source, folder, name);
}

QString make_stereo_and_mono_song_media(const QString& folder, const QString& name, double seconds) {
    const QString key = QStringLiteral("stereo-and-mono|%1").arg(seconds);
    const QString source = cached(key, QStringLiteral(".mkv"), [&](const QString& path) {
        const QString duration = QString::number(seconds);
        auto tone = [&](int hz) {
            return QStringLiteral("sine=frequency=%1:sample_rate=44100:duration=%2").arg(hz).arg(duration);
        };
        run_ffmpeg({"-f",
                    "lavfi",
                    "-i",
                    "testsrc=size=320x240:rate=25:duration=" + duration,
                    "-f",
                    "lavfi",
                    "-i",
                    tone(440),
                    "-f",
                    "lavfi",
                    "-i",
                    tone(330),
                    "-map",
                    "0:v",
                    "-map",
                    "1:a",
                    "-map",
                    "2:a",
                    "-c:v",
                    "mpeg1video",
                    "-q:v",
                    "5",
                    "-c:a",
                    "mp2",
                    "-b:a",
                    "128k",
                    "-ar",
                    "44100",
                    "-ac:a:0",
                    "2",
                    "-ac:a:1",
                    "1",
                    "-disposition:a:0",
                    "default",
                    "-disposition:a:1",
                    "0",
                    "-t",
                    duration,
                    path});
    });
    return copy_into(source, folder, name);
}

QString make_audio_media(const QString& folder, const QString& name, double seconds) {
    const QString extension = extension_of(name);
    const QString key = QStringLiteral("audio|%1|%2").arg(seconds).arg(extension);
    const QString source = cached(key, extension, [&](const QString& path) {
        run_ffmpeg({"-f", "lavfi", "-i",
                    QStringLiteral("sine=frequency=440:sample_rate=44100:duration=%1").arg(seconds), "-ac",
                    "2", "-ar", "44100", path});
    });
    return copy_into(source, folder, name);
}

QString make_not_media(const QString& folder, const QString& name) {
    QString target = QDir(folder).filePath(name);
    QFile file(target);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        throw std::runtime_error("cannot write " + target.toStdString());
    }
    QRandomGenerator random(20240101);  // fixed: every run gets the same bytes
    QByteArray bytes(64 * 1024, Qt::Uninitialized);
    for (char& byte : bytes) byte = static_cast<char>(random.bounded(256));
    if (file.write(bytes) != bytes.size()) throw std::runtime_error("cannot write " + target.toStdString());
    return target;
}

bool wait_until(const std::function<bool()>& done, int timeout_ms) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done()) {
        if (elapsed.elapsed() >= timeout_ms) return done();
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

}  // namespace testsupport
