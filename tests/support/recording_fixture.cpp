#include "support/recording_fixture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QtEndian>
#include <cmath>
#include <csignal>

#include "core/lookups.h"
#include "core/module1.h"
#include "platform/paths.h"
#include "sound/recording_control.h"
#include "support/media_fixture.h"

using core::m1;
using playback::MediaPlayer;

namespace testsupport {

SoundLevel sound_level(const QByteArray& sound16) {
    SoundLevel level;
    const qsizetype count = sound16.size() / 2;
    double sum = 0.0;
    for (qsizetype i = 0; i < count; ++i) {
        const int sample = qFromLittleEndian<int16_t>(sound16.constData() + 2 * i);
        level.peak = std::max(level.peak, std::abs(sample));
        sum += double(sample) * sample;
    }
    level.rms = count > 0 ? std::sqrt(sum / count) : 0.0;
    return level;
}

void set_up_child_test(QProcess& child, const QString& test, const QProcessEnvironment& environment) {
    QProcessEnvironment merged = QProcessEnvironment::systemEnvironment();
    for (const QString& name : environment.keys()) merged.insert(name, environment.value(name));
    child.setProcessEnvironment(merged);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.setProgram(QCoreApplication::applicationFilePath());
    child.setArguments({QStringLiteral("--gtest_filter=") + test});
}

std::string run_child_test(const QString& test, const QProcessEnvironment& environment) {
    QProcess child;
    set_up_child_test(child, test, environment);
    child.start();
    const bool finished = child.waitForFinished(60000);
    std::string output = QString::fromLocal8Bit(child.readAll()).toStdString();
    EXPECT_TRUE(finished) << output;
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output;
    EXPECT_EQ(child.exitCode(), 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
    return output;
}

FileSizeLimit::FileSizeLimit(qint64 bytes) {
    getrlimit(RLIMIT_FSIZE, &previous_);
    rlimit limit = previous_;
    limit.rlim_cur = static_cast<rlim_t>(bytes);
    previous_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
}

FileSizeLimit::~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, previous_handler_);
}

void PlayingStationTest::SetUp() {
    StationTest::SetUp();
    m1().fso = std::make_unique<platform::FileSystem>();
    settings.record_path = QStringLiteral("C:\\Record");
    m1().fso->create_folder(settings.record_path);
    QDir().mkpath(path("media"));
    singer = add_singer("林雨晴", 0);
}

void PlayingStationTest::TearDown() {
    mixer.reset();  // before its parent, the player
    p.reset();
    StationTest::TearDown();
}

void PlayingStationTest::queue(const QString& number, const QString& title, double seconds) {
    add_song(number, 1, title, singer, make_song_media(path("media"), number + ".mpg", seconds));
    ASSERT_GE(core::queue_song(order_queue, number), 0);
}

void PlayingStationTest::open_and_play() {
    p = std::make_unique<playback::player>(order_queue, settings);
    QObject::connect(p->wmp1, &MediaPlayer::PlayStateChange, [this](int state) {
        if (state == MediaPlayer::kPlaying && last_state != MediaPlayer::kPaused) ++starts;
        last_state = state;
    });
    p->show();
    mixer = std::make_unique<sound::mixer_menu>(
        &p->mixer_target(), sound::mixer_menu::Parts{order_queue, p->recording(), settings});
    ASSERT_TRUE(playing());
}

bool PlayingStationTest::playing() const {
    // On a loaded machine a new mpv may take seconds to start (it has ten for its first answer), and the
    // song as long again.
    return wait_until([&] { return p->wmp1->playState() == MediaPlayer::kPlaying; }, 30000);
}

QString PlayingStationTest::record_folder() const {
    return platform::local_path(settings.record_path);
}

QStringList PlayingStationTest::recordings() const {
    return QDir(record_folder()).entryList(QDir::Files);
}

}  // namespace testsupport
