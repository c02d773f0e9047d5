// The MCI command interpreter: its answers to the command strings, and real recording and playback through
// a PulseAudio server. The sound tests run when PULSE_SERVER names a server (test.sh starts one with
// scripts/pulse-test-server.sh: a null sink, its monitor remapped as the source "null_monitor_remap", listed
// first, and a 440 Hz sine source, the server's default source).
#include <gtest/gtest.h>

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QtEndian>
#include <cmath>

#include "platform/paths.h"
#include "sound/mci.h"
#include "sound/wav_file_open.h"
#include "support/listener.h"
#include "support/media_fixture.h"
#include "support/recording_fixture.h"

namespace sound {
namespace {

QByteArray read_all(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void append(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write(bytes);
}

// Waits `ms` of real time while the event loop runs (recorded sound arrives through it).
void run_events_for(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// `seconds` of a 1 kHz tone of amplitude `amplitude` in 44100 Hz, 16-bit stereo.
QByteArray tone(double seconds, int amplitude) {
    const int frames = int(44100 * seconds);
    QByteArray sound(frames * 4, '\0');
    for (int i = 0; i < frames; ++i) {
        const auto sample = int16_t(std::lround(amplitude * std::sin(2 * M_PI * 1000.0 * i / 44100)));
        qToLittleEndian(sample, sound.data() + 4 * i);
        qToLittleEndian(sample, sound.data() + 4 * i + 2);
    }
    return sound;
}

// A recording as a fresh reader finds it: the header must agree with the file's length.
void expect_valid_recording(const QString& path) {
    const qint64 length = QFileInfo(path).size();
    WavFileOpen wav;
    wav.sFile(path);
    EXPECT_EQ(wav.pcm_ok(), -1) << wav.check_text().toStdString();
    EXPECT_EQ(wav.sFileSize(), length);
    EXPECT_EQ(wav.sfdataSize(), length - 8);
    EXPECT_EQ(wav.sDataSize(), length - 44);
    EXPECT_EQ(wav.sData(), "data");
    EXPECT_EQ(wav.sSamplesPerSec(), 44100);
    EXPECT_EQ(wav.sBitsPerSample(), 16);
    EXPECT_EQ(wav.sChannels(), 2);
    EXPECT_EQ(wav.sBytePerSec(), 176400);
    EXPECT_EQ(wav.sDataSize() % 4, 0) << "not whole sample frames";
}

class MciTest : public ::testing::Test {
  protected:
    QString path(const QString& name) const { return QDir(dir_.path()).filePath(name); }

    // An empty 44100 Hz 16-bit stereo wave file, with `sound` after the header and sizes to match.
    QString wave_file(const QString& name, const QByteArray& sound = {}) {
        QString file = path(name);
        WavFileOpen maker;
        maker.sNew(file, 44100, 16, 2);
        if (!sound.isEmpty()) {
            append(file, sound);
            maker.cwHandle();
        }
        return file;
    }

    QTemporaryDir dir_;
};

TEST_F(MciTest, AnswersEachCommandLikeTheSystemInterface) {
    ASSERT_TRUE(QDir(dir_.path()).mkpath(QStringLiteral("my takes")));
    const QString valid = wave_file(QStringLiteral("my takes/a b.wav"));
    const QString text = path(QStringLiteral("notes.txt"));
    {
        QFile notes(text);
        ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
        notes.write("a list of songs, no sound\n");
    }
    const QString deep = wave_file(QStringLiteral("deep.wav"));
    {
        QFile file(deep);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        file.seek(34);
        file.write(QByteArray("\x18\0", 2));  // 24 bits per sample: no sample format carries it
    }
    const struct Step {
        QString command;
        int answer;
        QString reply;
    } steps[] = {
        {"close po", Mci::kUnknownAlias, ""},
        {"record po", Mci::kUnknownAlias, ""},
        {"rewind po", Mci::kUnrecognizedCommand, ""},
        {"record", Mci::kUnrecognizedCommand, ""},
        {"open \"" + valid + "\"", Mci::kUnrecognizedCommand, ""},
        {"open \"" + valid + " alias po", Mci::kUnrecognizedCommand, ""},
        {"open \"" + path("missing.wav") + "\" alias po", Mci::kFileNotFound, ""},
        {"open \"" + text + "\" alias po", Mci::kInvalidFile, ""},
        {"open \"" + deep + "\" alias po", Mci::kInvalidFile, ""},
        {"open \"" + valid + "\" alias po", Mci::kNoError, "1"},
        {"open \"" + valid + "\" alias po", Mci::kAliasInUse, ""},
        {"stop other", Mci::kUnknownAlias, ""},
        {"PAUSE PO", Mci::kNoError, ""},
        {"resume po", Mci::kNoError, ""},
        {"stop po", Mci::kNoError, ""},
        {"close po", Mci::kNoError, ""},
        {"save po", Mci::kUnknownAlias, ""},
    };
    Mci mci;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.command.toStdString());
        QString reply = QStringLiteral("stale");
        EXPECT_EQ(mci.send_string(step.command, reply), step.answer);
        EXPECT_EQ(reply, step.reply);
    }
}

TEST_F(MciTest, SaveWritesTheHeldSoundWithSizesThatMatchTheFile) {
    // The header claims 400 bytes of sound but 1000 follow: only the claimed sound is the file's.
    const QByteArray sound = tone(1000.0 / 176400, 3000).left(1000);
    const QString file = wave_file(QStringLiteral("held.wav"), sound);
    {
        QFile patch(file);
        ASSERT_TRUE(patch.open(QIODevice::ReadWrite));
        patch.seek(40);
        patch.write(QByteArray("\x90\x01\0\0", 4));
    }
    platform::drive_map().map_drive(u'D', dir_.path());
    Mci mci;
    QString reply;
    EXPECT_EQ(mci.send_string(QStringLiteral("open \"D:\\held.wav\" alias po"), reply), Mci::kNoError);
    EXPECT_EQ(mci.send_string(QStringLiteral("save po"), reply), Mci::kNoError);
    EXPECT_EQ(mci.send_string(QStringLiteral("close po"), reply), Mci::kNoError);
    platform::drive_map().map_drive(u'D', QString());

    EXPECT_EQ(QFileInfo(file).size(), 444);
    expect_valid_recording(file);
    EXPECT_EQ(read_all(file).mid(44), sound.left(400));
}

TEST_F(MciTest, SaveIntoAVanishedFolderAnswersAnError) {
    ASSERT_TRUE(QDir(dir_.path()).mkpath(QStringLiteral("gone")));
    const QString file = wave_file(QStringLiteral("gone/take.wav"));
    Mci mci;
    QString reply;
    ASSERT_EQ(mci.send_string("open \"" + file + "\" alias po", reply), Mci::kNoError);
    ASSERT_TRUE(QDir(path(QStringLiteral("gone"))).removeRecursively());
    EXPECT_EQ(mci.send_string(QStringLiteral("save po"), reply), Mci::kCannotSave);
    EXPECT_EQ(mci.send_string(QStringLiteral("close po"), reply), Mci::kNoError);
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("gone"))));
}

// Real recording: needs the test server (see the top of this file).
class PulseRecordTest : public MciTest {
  protected:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("PULSE_SERVER")) {
            GTEST_SKIP() << "PULSE_SERVER is not set: run scripts/pulse-test-server.sh start DIR and export "
                            "the PULSE_SERVER line it prints";
        }
    }
};

// Qt lists the silent remap source first; only a recorder that follows the server's default hears the sine.
TEST_F(PulseRecordTest, RecordsTheServersDefaultSourceIntoAValidWaveFile) {
    const QString file = path(QStringLiteral("take.wav"));
    WavFileOpen recorder;
    recorder.sClose();
    recorder.sNew(file, 44100, 16, 2);
    recorder.sRecord();
    run_events_for(3500);  // the sine source delivers two-second blocks
    recorder.sSave();

    expect_valid_recording(file);
    const QByteArray sound = read_all(file).mid(44);
    EXPECT_GE(sound.size(), 176400) << "less than one second of sound";
    const testsupport::SoundLevel level = testsupport::sound_level(sound);
    EXPECT_GT(level.peak, 8000);  // the source's sine reaches half of full scale
    EXPECT_GT(level.rms, 5000.0);
}

// PULSE_SOURCE picks the null sink's monitor, which hears what another device plays into the null sink: at
// the tone's own level, not the sine source's.
TEST_F(PulseRecordTest, RecordsWhatAnotherDevicePlays) {
    // Played into a sink of this test's own and recorded from that sink: no other test's sound mixes in.
    // Made before the station first asks for the sound devices, so that it lists them.
    const testsupport::OwnSink sink(true);
    ASSERT_FALSE(sink.recorded_by().isEmpty()) << "the audio server made no recordable sink";
    qputenv("PULSE_SOURCE", sink.recorded_by().toUtf8());
    struct Unset {
        ~Unset() { qunsetenv("PULSE_SOURCE"); }
    } unset;

    const QString song = wave_file(QStringLiteral("tone.wav"), tone(2.0, 3000));
    const QString file = path(QStringLiteral("take.wav"));
    WavFileOpen recorder;
    recorder.sNew(file, 44100, 16, 2);
    recorder.sRecord();
    WavFileOpen player;
    player.sFile(song);
    player.sPlay();
    run_events_for(3000);
    recorder.sSave();
    player.sStop();

    expect_valid_recording(file);
    const testsupport::SoundLevel level = testsupport::sound_level(read_all(file).mid(44));
    EXPECT_GT(level.peak, 2000);
    EXPECT_LT(level.peak, 4500);
}

// A take is on the disk while it is recorded: killed mid-take, the recorder leaves a valid wave file of
// what it heard. The child records until it is killed; the parent watches the file grow and kills it.
TEST_F(PulseRecordTest, AKilledTakeLeavesAValidWaveFileOfWhatWasRecorded) {
    const QByteArray child_file = qgetenv("KARAOKE_KILLED_TAKE_FILE");
    if (!child_file.isEmpty()) {
        WavFileOpen recorder;
        recorder.sNew(QString::fromLocal8Bit(child_file), 44100, 16, 2);
        recorder.sRecord();
        run_events_for(60000);
        ADD_FAILURE() << "not killed";
        return;
    }

    const QString file = path(QStringLiteral("take.wav"));
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("KARAOKE_KILLED_TAKE_FILE"), file);
    QProcess child;
    testsupport::set_up_child_test(
        child, QStringLiteral("PulseRecordTest.AKilledTakeLeavesAValidWaveFileOfWhatWasRecorded"),
        environment);
    child.start();
    ASSERT_TRUE(child.waitForStarted());
    // Each piece of sound the file takes comes with a header that claims it.
    QList<qint64> sizes_seen;
    const bool grown = testsupport::wait_until(
        [&] {
            const QByteArray bytes = read_all(file);
            const WaveHeader header = WaveHeader::from_bytes(bytes);
            if (bytes.size() <= 44 || header.data_size != bytes.size() - 44) return false;
            if (sizes_seen.isEmpty() || sizes_seen.last() != bytes.size()) sizes_seen.append(bytes.size());
            return sizes_seen.size() >= 2 && bytes.size() >= 44 + 176400;
        },
        20000);
    child.kill();  // SIGKILL: nothing of the recorder runs after it
    child.waitForFinished();
    ASSERT_TRUE(grown) << "sizes seen: " << sizes_seen.size() << "\n" << child.readAll().toStdString();
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);

    expect_valid_recording(file);
    const QByteArray sound = read_all(file).mid(44);
    EXPECT_GE(sound.size(), 176400);
    const testsupport::SoundLevel level = testsupport::sound_level(sound);
    EXPECT_GT(level.peak, 8000) << "the test server's sine reaches half of full scale";
    EXPECT_GT(level.rms, 5000.0);
}

// Without a reachable server the recording leaves the empty header. Qt keeps its first successful server
// connection for the whole process, so the case runs in a child process of this test program that starts
// with PULSE_SERVER naming a socket that does not exist.
TEST(MciNoServerTest, RecordingWithoutAServerKeepsTheEmptyHeader) {
    const QByteArray child_file = qgetenv("KARAOKE_MCI_CHILD_FILE");
    if (!child_file.isEmpty()) {
        const QString file = QString::fromLocal8Bit(child_file);
        WavFileOpen recorder;
        recorder.sClose();
        recorder.sNew(file, 44100, 16, 2);
        recorder.sRecord();
        run_events_for(500);
        recorder.sSave();
        EXPECT_EQ(QFileInfo(file).size(), 44);

        Mci mci;
        QString reply;
        ASSERT_EQ(mci.send_string("open \"" + file + "\" alias po", reply), Mci::kNoError);
        EXPECT_EQ(mci.send_string(QStringLiteral("record po"), reply), Mci::kNoInputDevice);
        EXPECT_EQ(mci.send_string(QStringLiteral("play po"), reply), Mci::kNoOutputDevice);
        EXPECT_EQ(mci.send_string(QStringLiteral("save po"), reply), Mci::kNoError);
        EXPECT_EQ(QFileInfo(file).size(), 44);
        return;
    }

    QTemporaryDir dir;
    const QString file = QDir(dir.path()).filePath(QStringLiteral("take.wav"));
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("PULSE_SERVER"), "unix:" + QDir(dir.path()).filePath("no-such-socket"));
    environment.insert(QStringLiteral("KARAOKE_MCI_CHILD_FILE"), file);
    testsupport::run_child_test(QStringLiteral("MciNoServerTest.RecordingWithoutAServerKeepsTheEmptyHeader"),
                                environment);

    EXPECT_EQ(QFileInfo(file).size(), 44);
    WavFileOpen wav;
    wav.sFile(file);
    EXPECT_EQ(wav.pcm_ok(), -1);
    EXPECT_EQ(wav.sDataSize(), 0);
}

}  // namespace
}  // namespace sound
