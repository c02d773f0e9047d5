#include "support/listener.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

namespace testsupport {

namespace {

// Runs a pactl command; answers its standard output, or a null array when it failed.
QByteArray pactl(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral("pactl"), arguments);
    if (!process.waitForFinished(5000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        return {};
    }
    QByteArray out = process.readAllStandardOutput();
    return out.isNull() ? QByteArray("") : out;
}

std::vector<double> channel_samples(const QByteArray& sound, int channel) {
    const qsizetype frames = sound.size() / 4;
    std::vector<double> samples(static_cast<size_t>(frames));
    for (qsizetype i = 0; i < frames; ++i) {
        int16_t value = 0;
        std::memcpy(&value, sound.constData() + i * 4 + channel * 2, 2);
        samples[static_cast<size_t>(i)] = value;
    }
    return samples;
}

}  // namespace

OwnSink::OwnSink(bool recordable) {
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER")) return;
    static std::atomic<int> made{0};
    name_ = QStringLiteral("own_%1_%2").arg(QCoreApplication::applicationPid()).arg(made++);
    // The server takes 64 connections at most: with many test programs playing and recording at once,
    // one may be refused for a moment. Tried again for a few seconds before the sink counts as missing.
    bool ok = false;
    int module = -1;
    for (int attempt = 0; attempt < 10 && !ok; ++attempt) {
        if (attempt > 0) QThread::msleep(300);
        const QByteArray index = pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                                        QStringLiteral("sink_name=") + name_});
        module = index.trimmed().toInt(&ok);
    }
    if (!ok) return;
    module_ = module;
    previous_ = qgetenv("PULSE_SINK");
    qputenv("PULSE_SINK", name_.toUtf8());
    if (!recordable) return;
    const QByteArray remap = pactl({QStringLiteral("load-module"), QStringLiteral("module-remap-source"),
                                    QStringLiteral("source_name=") + name_ + QStringLiteral("_remap"),
                                    QStringLiteral("master=") + name_ + QStringLiteral(".monitor")});
    const int remap_module = remap.trimmed().toInt(&ok);
    if (ok) remap_module_ = remap_module;
}

OwnSink::~OwnSink() {
    if (module_ < 0) return;
    if (remap_module_ >= 0) pactl({QStringLiteral("unload-module"), QString::number(remap_module_)});
    if (previous_.isNull()) {
        qunsetenv("PULSE_SINK");
    } else {
        qputenv("PULSE_SINK", previous_);
    }
    pactl({QStringLiteral("unload-module"), QString::number(module_)});
}

Listener::Listener() {
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER")) {
        why_not_ = QStringLiteral("no private audio server (PULSE_SERVER is not set; run ./test.sh)");
        return;
    }
    if (!sink_.loaded()) {
        why_not_ = QStringLiteral("the audio server would not load a null sink");
        return;
    }
    keep_busy_ = std::make_unique<QProcess>();
    keep_busy_->setStandardInputFile(QStringLiteral("/dev/zero"));
    keep_busy_->start(
        QStringLiteral("pacat"),
        {QStringLiteral("-p"), QStringLiteral("--device=") + sink_.name(),
         QStringLiteral("--latency-msec=20"), QStringLiteral("--raw"), QStringLiteral("--format=s16le"),
         QStringLiteral("--rate=44100"), QStringLiteral("--channels=2")});
    keep_busy_->waitForStarted(5000);
}

Listener::~Listener() {
    if (keep_busy_) {
        keep_busy_->kill();
        keep_busy_->waitForFinished(2000);
    }
}

QByteArray Listener::record(int ms) {
    if (!available()) return {};
    QProcess parec;
    parec.start(
        QStringLiteral("parec"),
        {QStringLiteral("--device=") + sink_.name() + QStringLiteral(".monitor"),
         QStringLiteral("--latency-msec=20"), QStringLiteral("--raw"), QStringLiteral("--format=s16le"),
         QStringLiteral("--rate=44100"), QStringLiteral("--channels=2")});
    if (!parec.waitForStarted(5000)) return {};
    QByteArray sound;
    const qsizetype wanted = static_cast<qsizetype>(ms) * kRate / 1000 * 4;
    // The media keeps playing on this thread's events: handle them while the sound comes in. A deadline
    // bounds the wait in case the recorder delivers nothing.
    QDeadlineTimer deadline(ms + 5000);
    while (sound.size() < wanted && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        parec.waitForReadyRead(10);
        sound += parec.readAllStandardOutput();
    }
    parec.kill();
    parec.waitForFinished(2000);
    sound.truncate(std::min(sound.size(), wanted) / 4 * 4);
    return sound;
}

double Listener::rms(const QByteArray& sound, int channel) {
    const std::vector<double> samples = channel_samples(sound, channel);
    if (samples.empty()) return 0;
    double sum = 0;
    for (double s : samples) sum += s * s;
    return std::sqrt(sum / static_cast<double>(samples.size()));
}

double Listener::tone_share(const QByteArray& sound, int channel, double hz) {
    const std::vector<double> samples = channel_samples(sound, channel);
    const auto n = static_cast<double>(samples.size());
    if (samples.empty()) return 0;
    // Goertzel: the amplitude of the one frequency, against the amplitude that all of the sound has.
    const double w = 2.0 * M_PI * hz / kRate;
    const double coefficient = 2.0 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (double x : samples) {
        const double s0 = x + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
    const double amplitude = 2.0 * std::sqrt(std::max(power, 0.0)) / n;
    const double whole = rms(sound, channel) * std::sqrt(2.0);
    return whole < 1.0 ? 0.0 : std::min(1.0, amplitude / whole);
}

}  // namespace testsupport
