#include "core/demo_catalog.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <memory>

#include "core/catalog/singers.h"
#include "core/catalog/songs.h"
#include "core/database.h"
#include "core/module1.h"
#include "core/song_date.h"

namespace core {

const QVector<DemoSinger>& demo_singers() {
    // The last has the longest name, so the demo shows how a long row fits the lists.
    static const QVector<DemoSinger> singers = {
        {QStringLiteral("林雨晴"), 0},
        {QStringLiteral("陳曉薇"), 0},
        {QStringLiteral("王佳蓉"), 0},
        {QStringLiteral("張志明"), 1},
        {QStringLiteral("李國豪"), 1},
        {QStringLiteral("黃建宏"), 1},
        {QStringLiteral("青山合唱團"), 2},
        {QStringLiteral("海風樂隊"), 2},
        {QStringLiteral("東海岸青少年合唱團"), 2},
    };
    return singers;
}

const QVector<DemoSong>& demo_songs() {
    // Titles written for the demo; numbers follow the catalog's rule (kind, length, sequence).
    static const QVector<DemoSong> songs = {
        {QStringLiteral("104001"), 1, QStringLiteral("月光小路"), 0},
        {QStringLiteral("104002"), 1, QStringLiteral("等你回家"), 3},
        {QStringLiteral("105001"), 1, QStringLiteral("春天的約定"), 1},
        {QStringLiteral("105002"), 1, QStringLiteral("城市的夜晚"), 4},
        {QStringLiteral("105003"), 1, QStringLiteral("風中的承諾"), 0},
        {QStringLiteral("102001"), 1, QStringLiteral("海邊"), 2},
        {QStringLiteral("110001"), 1, QStringLiteral("我們一起走過的那些年"), 6},
        {QStringLiteral("111001"), 1, QStringLiteral("一首唱給遠方朋友的歌謠"), 5},
        {QStringLiteral("112001"), 1, QStringLiteral("外婆家門前那條彎彎的小河"), 8},
        {QStringLiteral("004001"), 0, QStringLiteral("港口的燈"), 5},
        {QStringLiteral("004002"), 0, QStringLiteral("阿母的手"), 2},
        {QStringLiteral("004003"), 0, QStringLiteral("雨夜思念"), 3},
        {QStringLiteral("006001"), 0, QStringLiteral("故鄉的火車站"), 7},
        {QStringLiteral("203001"), 2, QStringLiteral("山歌仔"), 1},
        {QStringLiteral("204001"), 2, QStringLiteral("油桐花開"), 4},
        {QStringLiteral("313001"), 3, QStringLiteral("Morning Train"), 7},
        {QStringLiteral("312001"), 3, QStringLiteral("Blue Lantern"), 0},
        {QStringLiteral("403001"), 4, QStringLiteral("桜の道"), 1},
        {QStringLiteral("506001"), 5, QStringLiteral("小星星眨眼睛"), 6},
        {QStringLiteral("505001"), 5, QStringLiteral("快樂的小鴨"), 2},
        {QStringLiteral("704001"), 7, QStringLiteral("維港晚風"), 4},
    };
    return songs;
}

int title_length(const QString& title) {
    return static_cast<int>(title.toUcs4().size());
}

namespace {

const QString kCaptionFont = QStringLiteral("/usr/share/fonts/truetype/arphic/ukai.ttc");

// The ffmpeg arguments that make one demo song: a test pattern with the caption from `caption_file`
// drawn in, and three audio tracks of different tones.
QStringList media_arguments(const QString& caption_file, const QString& out, int seconds) {
    const QString length = QString::number(seconds);
    QString video = QStringLiteral("testsrc2=size=640x360:rate=25");
    QString filter = QStringLiteral("[0:v]");
    if (QFile::exists(kCaptionFont)) {
        filter += QStringLiteral(
                      "drawtext=fontfile=%1:textfile=%2:fontsize=44:fontcolor=yellow:box=1:"
                      "boxcolor=black@0.6:boxborderw=12:x=(w-text_w)/2:y=h-text_h-30")
                      .arg(kCaptionFont, caption_file);
    } else {
        filter += QStringLiteral("null");
    }
    filter += QStringLiteral("[v]");
    return {QStringLiteral("-hide_banner"),
            QStringLiteral("-loglevel"),
            QStringLiteral("error"),
            QStringLiteral("-y"),
            QStringLiteral("-f"),
            QStringLiteral("lavfi"),
            QStringLiteral("-i"),
            video,
            QStringLiteral("-f"),
            QStringLiteral("lavfi"),
            QStringLiteral("-i"),
            QStringLiteral("sine=frequency=440"),
            QStringLiteral("-f"),
            QStringLiteral("lavfi"),
            QStringLiteral("-i"),
            QStringLiteral("sine=frequency=554"),
            QStringLiteral("-f"),
            QStringLiteral("lavfi"),
            QStringLiteral("-i"),
            QStringLiteral("sine=frequency=659"),
            QStringLiteral("-filter_complex"),
            filter,
            QStringLiteral("-map"),
            QStringLiteral("[v]"),
            QStringLiteral("-map"),
            QStringLiteral("1:a"),
            QStringLiteral("-map"),
            QStringLiteral("2:a"),
            QStringLiteral("-map"),
            QStringLiteral("3:a"),
            QStringLiteral("-t"),
            length,
            QStringLiteral("-c:v"),
            QStringLiteral("mpeg2video"),
            QStringLiteral("-q:v"),
            QStringLiteral("4"),
            QStringLiteral("-c:a"),
            QStringLiteral("mp2"),
            QStringLiteral("-b:a"),
            QStringLiteral("128k"),
            out};
}

}  // namespace

QStringList fill_demo_catalog(const QString& db_path, const QString& media_dir, int seconds) {
    QStringList problems;
    create_catalog(db_path);
    for (const DemoSinger& singer : demo_singers()) {
        insert_singer(db_path, singer.name, static_cast<int16_t>(singer.sex));
    }
    // Singer codes as the store assigned them, by name.
    QVector<int> codes;
    for (const DemoSinger& singer : demo_singers()) {
        const std::optional<CatalogSinger> registered = singer_by_name(db_path, singer.name);
        if (!registered) throw CatalogError(("the singer was not registered: " + singer.name).toStdString());
        codes << registered->code;
    }

    QDir().mkpath(media_dir);
    const QString today = song_date_text(QDate::currentDate());
    QTemporaryDir captions;
    struct Job {
        std::unique_ptr<QProcess> process;
        QString title;
    };
    std::vector<Job> running;
    const int parallel = std::max(2, QThread::idealThreadCount());
    auto finish_one = [&](Job& job) {
        job.process->waitForFinished(120000);
        if (job.process->exitStatus() != QProcess::NormalExit || job.process->exitCode() != 0) {
            problems << QStringLiteral("ffmpeg could not make the media of %1: %2")
                            .arg(job.title,
                                 QString::fromLocal8Bit(job.process->readAllStandardError()).trimmed());
        }
    };

    for (const DemoSong& song : demo_songs()) {
        const QString media = QDir(media_dir).absoluteFilePath(song.number + QStringLiteral(".mpg"));
        insert_song(db_path,
                    {song.number, static_cast<int16_t>(song.kind), song.title,
                     static_cast<int16_t>(title_length(song.title)), codes[song.singer], today, media});

        const QString caption_file = captions.filePath(song.number + QStringLiteral(".txt"));
        QFile caption(caption_file);
        if (caption.open(QIODevice::WriteOnly)) {
            caption.write((song.number + QStringLiteral("  ") + song.title).toUtf8());
            caption.close();
        }
        if (running.size() >= static_cast<size_t>(parallel)) {
            finish_one(running.front());
            running.erase(running.begin());
        }
        Job job{std::make_unique<QProcess>(), song.title};
        job.process->start(QStringLiteral("ffmpeg"), media_arguments(caption_file, media, seconds));
        if (!job.process->waitForStarted(10000)) {
            problems << QStringLiteral("ffmpeg could not be started: %1").arg(job.process->errorString());
            continue;
        }
        running.push_back(std::move(job));
    }
    for (Job& job : running) finish_one(job);
    return problems;
}

}  // namespace core
