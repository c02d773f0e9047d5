// What scoring costs the station while it sings: the real player sings the same song with scoring off
// and on, in turns, and the processor time of the station's process and of its mpv over the whole
// player (the three seconds of picture before the song, the song, the score after it) is compared. The
// song is a KTV file as the score tests make it (three audio tracks, the guide vocal on the first),
// its picture made DVD-sized MPEG-2 as KTV files carry one. Its reference is analysed once before the
// runs (that cost is score_bench's), so each scored run reads it back as a song played before does.
// Also the time from the song's end (mpv's end of the file) to the score painted on the screen.
//
// Needs a sound server (PULSE_SERVER, e.g. scripts/pulse-test-server.sh) whose default sink the song
// and the "singer" (paplay of the song's melody) play into, with PULSE_SOURCE naming a source that
// records that sink (the test server's null_monitor_remap), and an X display (DISPLAY, e.g. Xvfb) for
// the video; without a display mpv plays without a picture (vo=null), which only makes the share of
// scoring look larger.
// Usage: score_play_bench [seconds [runs]]   (defaults 60 and 3)
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <clocale>
#include <cstdio>
#include <vector>

#include "core/database.h"
#include "core/lookups.h"
#include "core/module1.h"
#include "core/settings.h"
#include "platform/fonts.h"
#include "platform/paths.h"
#include "playback/player.h"
#include "sound/score/guide_reference.h"
#include "support/sung_melody.h"

using core::m1;

namespace {

double own_cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// user + sys of a running process, from /proc (0 when it is gone).
double process_cpu_seconds(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid <= 0 || !stat.open(QIODevice::ReadOnly)) return 0;
    const QByteArray line = stat.readAll();
    // Fields after the command's closing parenthesis: state is field 3, utime 14, stime 15.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13) return 0;
    return (fields[11].toDouble() + fields[12].toDouble()) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

bool wait_for(const std::function<bool()>& done, int ms) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms) return false;
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

struct Run {
    double cpu = 0;        // station + its mpv, seconds
    double to_score = -1;  // mpv's end of the file to the score painted, seconds (-1: none shown)
    int score = -1;
};

// Paint of the score banner after the song's end.
class PaintWatch : public QObject {
  public:
    QElapsedTimer since_end;
    double painted = -1;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && since_end.isValid() && painted < 0)
            painted = static_cast<double>(since_end.nsecsElapsed()) / 1e9;
        return QObject::eventFilter(watched, event);
    }
};

// The singer: the song's melody played into the sink the score's input records (PULSE_SOURCE, the
// sink's monitor), from the moment the song plays; the same in both runs.
Run sing(const QString& number, bool scoring, double seconds, const QString& voice) {
    QFile settings(QStringLiteral("Setting.ini"));
    if (!settings.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::exit(1);
    settings.write(scoring ? "Score = 1\n" : "Score = 0\n");
    settings.close();
    core::OrderQueue queue;
    if (core::queue_song(queue, number) < 0) std::exit(1);
    Run run;
    const double before = own_cpu_seconds();
    qint64 engine = 0;
    {
        playback::player p(queue);
        p.set_audio_track(2);  // the accompaniment alone: the singer's input counts
        PaintWatch watch;
        p.scoreMsg->installEventFilter(&watch);
        QObject::connect(p.wmp1, &playback::MediaPlayer::EndOfStream, [&] { watch.since_end.start(); });
        QProcess singer;
        QObject::connect(p.wmp1, &playback::MediaPlayer::PlayStateChange, [&](int state) {
            if (state == playback::MediaPlayer::kPlaying && singer.state() == QProcess::NotRunning)
                singer.start(QStringLiteral("paplay"), {QStringLiteral("--latency-msec=20"), voice});
        });
        p.showFullScreen();
        engine = p.wmp1->engine_pid();
        const bool ended = wait_for([&] { return queue.empty() && watch.since_end.isValid(); },
                                    static_cast<int>(seconds * 1000) + 30000);
        if (!ended) std::printf("  the song did not end in time\n");
        // The score's moment, and as long again for the scoreless run.
        wait_for([&] { return watch.painted >= 0; }, 1000);
        run.to_score = watch.painted;
        if (p.scoreMsg->isVisible() && !p.scoreMsg->number->text().isEmpty())
            run.score = p.scoreMsg->number->text().toInt();
        engine = p.wmp1->engine_pid() > 0 ? p.wmp1->engine_pid() : engine;
        run.cpu = process_cpu_seconds(engine);  // mpv lives as long as the player: its whole share
        run.cpu += own_cpu_seconds() - before;
        singer.kill();
        singer.waitForFinished(5000);
    }
    return run;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t half = values.size() / 2;
    return values.size() % 2 ? values[half] : (values[half - 1] + values[half]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each run's line as it ends
    platform::install_font_substitutions();
    const double seconds = argc > 1 ? std::atof(argv[1]) : 60;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER")) {
        std::printf("score_play_bench: needs a sound server (PULSE_SERVER)\n");
        return 1;
    }
    playback::MediaPlayer::set_headless_sound_default(true);

    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    core::reset_module1();
    core::set_station_folder(dir.path());
    core::set_catalog_setting(QString());
    platform::drive_map().clear();
    platform::drive_map().set_station_dir(dir.path());
    core::init_globals();
    core::create_catalog(m1().db_path);
    QFile::copy(QStringLiteral(":/assets/background.jpg"), dir.filePath(QStringLiteral("background.jpg")));

    std::printf("making the %.0f s song...\n", seconds);
    const QString small = testsupport::make_sung_song(dir.path(), "small.mpg", seconds, false);
    const QString song = dir.filePath(QStringLiteral("song.mpg"));
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {"-v", "error", "-y", "-i", small, "-map", "0", "-c:a", "copy", "-vf", "scale=720:480",
                  "-c:v", "mpeg2video", "-b:v", "6M", song});
    if (!ffmpeg.waitForFinished(300000) || ffmpeg.exitCode() != 0) return 1;
    core::execute_sql(QStringLiteral("INSERT INTO singer (singer_name, singer_sex) VALUES ('林雨晴', 0)"),
                      m1().db_path);
    core::execute_sql(QStringLiteral("INSERT INTO song (song_num, song_kind, song_name, song_text_count, "
                                     "song_singer_code, song_build_date, song_location) VALUES "
                                     "('104001', 1, '月光小路', 4, 1, '2026/12/01', %1)")
                          .arg(core::sql_text(song)),
                      m1().db_path);
    sound::score::analyse_guide(song, m1().app_dir + QStringLiteral("score"), 0);
    const QString voice = dir.filePath(QStringLiteral("singer.wav"));
    testsupport::write_wav(voice, {testsupport::sung(testsupport::guide_melody(), 44100, seconds)}, 44100);

    std::vector<double> off, on, to_score;
    for (int r = 0; r < runs; ++r) {
        for (const bool scoring : {false, true}) {
            const Run run = sing(QStringLiteral("104001"), scoring, seconds, voice);
            std::printf("  run %d, scoring %s: %.2f s processor%s", r + 1, scoring ? "on " : "off", run.cpu,
                        scoring ? "" : "\n");
            if (scoring) {
                std::printf(", score %d, end of the song to the score painted %.3f s\n", run.score,
                            run.to_score);
                on.push_back(run.cpu);
                if (run.to_score >= 0) to_score.push_back(run.to_score);
            } else {
                off.push_back(run.cpu);
            }
        }
    }
    const double off_m = median(off), on_m = median(on);
    std::printf(
        "station + mpv for a %.0f s song: scoring off %.2f s (least %.2f), on %.2f s (least %.2f) "
        "(medians): %+.1f %% (goal at most +5 %%)\n",
        seconds, off_m, *std::min_element(off.begin(), off.end()), on_m,
        *std::min_element(on.begin(), on.end()), 100 * (on_m - off_m) / off_m);
    // Each round sings the song without scoring and then with it, on the machine as it is at that
    // moment: the rounds' own differences are less moved by the load than the two medians.
    std::vector<double> rounds;
    for (size_t i = 0; i < std::min(off.size(), on.size()); ++i)
        rounds.push_back(100 * (on[i] - off[i]) / off[i]);
    if (!rounds.empty()) std::printf("each round, scoring on against off: median %+.1f %%\n", median(rounds));
    if (!to_score.empty())
        std::printf("end of the song to the score on the screen: median %.3f s, most %.3f s (goal 0.5 s)\n",
                    median(to_score), *std::max_element(to_score.begin(), to_score.end()));
    return 0;
}
