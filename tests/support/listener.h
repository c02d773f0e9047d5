// Listening to what the station plays on the private PulseAudio server that test.sh starts.
//
// A Listener loads a null sink of its own and makes it the default sink of every audio stream this
// process opens afterwards (PULSE_SINK), so a test hears only its own sound even when other test
// programs play at the same time. record() captures the sink's monitor with `parec`; tone_share()
// tells how much of a channel is one tone. A low-latency client plays silence into the sink while the
// listener lives: an idle null sink can make a media engine stall at the start of a file.
//
// Construct it before the media player whose sound it should hear. Without an audio server
// (PULSE_SERVER unset or not answering) available() is false and the test should skip.
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <memory>

namespace testsupport {

// A null sink of this process's own on the private audio server, made the default sink of every stream
// the process opens while it lives (PULSE_SINK); the one before is restored afterwards. The test main
// keeps one for the whole program, so that no test program's sound reaches the server's shared sink,
// which the recording tests record from. Without a server (PULSE_SERVER unset) it does nothing.
class OwnSink {
  public:
    // `recordable`: also an ordinary source that records what the sink plays (recorded_by()), for the
    // station's own recorder, which lists no monitor sources.
    explicit OwnSink(bool recordable = false);
    ~OwnSink();
    OwnSink(const OwnSink&) = delete;
    OwnSink& operator=(const OwnSink&) = delete;

    bool loaded() const { return module_ >= 0; }
    QString name() const { return name_; }
    // The source that records this sink (empty unless made recordable).
    QString recorded_by() const { return remap_module_ >= 0 ? name_ + QStringLiteral("_remap") : QString(); }

  private:
    int module_ = -1;        // index of the sink's module on the server; -1 when none was loaded
    int remap_module_ = -1;  // index of the recording source's module; -1 when none
    QString name_;
    QByteArray previous_;  // PULSE_SINK before this sink was made the default
};

class Listener {
  public:
    Listener();
    ~Listener();
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    bool available() const { return sink_.loaded(); }
    // Why the listener is not available (for GTEST_SKIP).
    QString why_not() const { return why_not_; }
    QString sink() const { return sink_.name(); }

    // What the sink played during the next `ms` milliseconds: 16-bit little-endian stereo at 44100 Hz,
    // interleaved left, right.
    QByteArray record(int ms);

    static constexpr int kRate = 44100;

    // The share, 0..1, of channel `channel` (0 left, 1 right) of `sound` (as record() gives it) that is
    // a sine tone of `hz`: about 1 for that tone alone, about 0 for silence or another tone.
    static double tone_share(const QByteArray& sound, int channel, double hz);
    // Root mean square of channel `channel`, in sample units (0..32767).
    static double rms(const QByteArray& sound, int channel);

  private:
    OwnSink sink_;
    QString why_not_;
    std::unique_ptr<QProcess> keep_busy_;
};

}  // namespace testsupport
