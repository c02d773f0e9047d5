// When a recording stays, goes or is replaced, and the name it is kept under: recordings started with
// the mixer panel's '9' over the real player (the mpv program, headless) and the real recorder, then ended
// the ways the guests end them. A take with nothing to record from keeps no file and says so.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <optional>

#include "core/lookups.h"
#include "core/module1.h"
#include "platform/paths.h"
#include "playback/player.h"
#include "playback/small_control_main.h"
#include "sound/mixer_menu.h"
#include "sound/recording_control.h"
#include "sound/wav_file_open.h"
#include "support/media_fixture.h"
#include "support/recording_fixture.h"

using core::m1;
using playback::MediaPlayer;
using testsupport::wait_until;

namespace {

class RecordingTest : public testsupport::PlayingStationTest {
  protected:
    // Starts a recording with '9' and waits for the restarted song.
    void record() {
        mixer->Form_KeyPress('9');
        ASSERT_TRUE(p->recording().recording_on());
        ASSERT_TRUE(playing());
    }
    QString folder() const { return record_folder(); }

    void expect_one_recording(const QString& name) {
        ASSERT_EQ(recordings(), QStringList{name});
        expect_one_recording_among(name);
    }
    void expect_one_recording_among(const QString& name) {
        sound::WavFileOpen wav;
        wav.sFile(QDir(folder()).filePath(name));
        EXPECT_EQ(wav.pcm_ok(), -1) << wav.check_text().toStdString();
        EXPECT_EQ(wav.sFileSize(), QFileInfo(QDir(folder()).filePath(name)).size());
    }
};

struct EndCase {
    const char* name;
    std::function<void(playback::player&)> end;  // empty: the song ends by itself
    bool stays;
};

void PrintTo(const EndCase& c, std::ostream* out) {
    *out << c.name;
}

class RecordingEndTest : public RecordingTest, public testing::WithParamInterface<EndCase> {};

TEST_P(RecordingEndTest, TheRecordingStaysOrGoes) {
    queue("1", "月光小路", 1.5);
    queue("2", "晚風", 1.5);
    open_and_play();
    record();
    const QString name = QFileInfo(platform::local_path(p->recording().record_file())).fileName();
    if (GetParam().end) {
        GetParam().end(*p);
    } else {
        ASSERT_TRUE(wait_until([this] { return order_queue.head().number == "2"; }, 10000));
    }
    EXPECT_FALSE(p->recording().recording_on());
    EXPECT_EQ(mixer->cmdRecord->text(), "9錄音");
    if (GetParam().stays) {
        expect_one_recording(name);
    } else {
        EXPECT_EQ(recordings(), QStringList());
    }
}

void strip_key(playback::player& owner, int16_t key) {
    playback::small_control_main strip(&owner);
    strip.key_press(key);
}

INSTANTIATE_TEST_SUITE_P(
    Endings, RecordingEndTest,
    testing::Values(EndCase{"SongEnds", {}, true},
                    EndCase{"Close", [](playback::player& p) { strip_key(p, '8'); }, true},
                    EndCase{"Skip", [](playback::player& p) { strip_key(p, '5'); }, false},
                    EndCase{"Pause", [](playback::player& p) { strip_key(p, '6'); }, false},
                    EndCase{"SingAgain", [](playback::player& p) { strip_key(p, '7'); }, false},
                    EndCase{"SlashHotKey", [](playback::player& p) { p.wmp1_KeyPress('/'); }, false}),
    [](const testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

TEST_F(RecordingTest, RecordingAgainReplacesTheTakeUnderTheFirstName) {
    queue("1", "月光小路", 2.5);
    open_and_play();
    record();
    const QString first = p->recording().record_file();
    mixer->Form_KeyPress('9');
    EXPECT_EQ(mixer->cmdRecord->text(), "錄音中");
    EXPECT_EQ(p->recording().record_file(), first);
    ASSERT_TRUE(playing());
    EXPECT_EQ(starts, 3) << "the song restarted twice";
    ASSERT_TRUE(wait_until([this] { return order_queue.empty(); }, 10000));
    expect_one_recording(QFileInfo(platform::local_path(first)).fileName());
}

// The label of the head song names the recording: trimmed, a song moved forward in the queue panel
// named by its title and "--插播", and characters a file name may not hold replaced, not lost.
TEST_F(RecordingTest, TheRecordingIsNamedByTheStartAndTheHeadSongsLabel) {
    queue("1", "月光小路", 4);
    const struct Case {
        QString label;
        QString kept_as;
    } cases[] = {
        {"  月光小路--林雨晴 ", "月光小路--林雨晴"},
        {core::song_name_of("1") + "--插播", "月光小路--插播"},
        {"Why?/How: A*B \"C\" <D>|E\\F--樂團", "Why__How_ A_B _C_ _D__E_F--樂團"},
        // 300 bytes of title: cut to what the 255 bytes of a name leave beside the start and the singer.
        {QString(100, u'月') + "--林雨晴", QString(76, u'月') + "--林雨晴"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label.toStdString());
        const QString number = order_queue.head().number;  // the head song, under the label of the case
        order_queue.remove(0);
        order_queue.prepend({{number, c.label}});
        open_and_play();
        const QString before = QDateTime::currentDateTime().toString("yyyyMMddhhmm");
        record();
        const QString after = QDateTime::currentDateTime().toString("yyyyMMddhhmm");
        p->close();  // the player closes: the recording stays
        ASSERT_EQ(recordings().size(), 1);
        const QString name = recordings().first();
        EXPECT_TRUE(name.startsWith(before) || name.startsWith(after)) << name.toStdString();
        EXPECT_EQ(name.mid(12), c.kept_as + ".wav");
        expect_one_recording(name);
        mixer.reset();
        p.reset();
        QFile::remove(QDir(folder()).filePath(name));
    }
}

TEST_F(RecordingTest, ANewTakeNeverReplacesAKeptOneAndRecordingAgainReplacesItsOwn) {
    queue("1", "月光小路", 4);
    // Kept takes under the names this minute and the next would give, so the minute may turn meanwhile.
    const QDateTime now = QDateTime::currentDateTime();
    QStringList kept;
    for (const QDateTime& minute : {now, now.addSecs(60)}) {
        const QString name = QFileInfo(platform::local_path(sound::recording_file_name(
                                           settings.record_path, minute, order_queue.head().label)))
                                 .fileName();
        QFile file(QDir(folder()).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("kept: " + name.toUtf8());
        kept.append(name);
    }
    open_and_play();
    record();
    const QString take = QFileInfo(platform::local_path(p->recording().record_file())).fileName();
    EXPECT_FALSE(kept.contains(take)) << take.toStdString();
    EXPECT_TRUE(take.endsWith("月光小路--林雨晴 (2).wav")) << take.toStdString();
    mixer->Form_KeyPress('9');  // 重錄: the new take replaces its own
    ASSERT_TRUE(playing());
    EXPECT_EQ(QFileInfo(platform::local_path(p->recording().record_file())).fileName(), take);
    p->close();

    QStringList expected = kept;
    expected.append(take);
    expected.sort();
    EXPECT_EQ(recordings(), expected);
    for (const QString& name : kept) {
        QFile file(QDir(folder()).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), "kept: " + name.toUtf8());
    }
    expect_one_recording_among(take);
}

// A take that cannot be written is never shown as recording: the song still restarts, the button says
// "錄音失敗" (also when the panel is opened again), and nothing is left behind. The next take that can be
// written clears it.
TEST_F(RecordingTest, ATakeThatCannotBeWrittenSaysSoAndTheSongGoesOn) {
    {
        QFile notes(QDir(folder()).filePath("notes.txt"));
        ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    }
    const struct Case {
        const char* name;
        QString record_path;
    } cases[] = {
        {"a drive that does not exist", "Q:\\Record"},
        {"a folder that is gone", "C:\\Record\\gone"},
        {"a folder that is a file", "C:\\Record\\notes.txt"},  // refused even to root, as a read-only one is
    };
    queue("1", "月光小路", 4);
    open_and_play();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings.record_path = c.record_path;
        starts = 0;
        mixer->Form_KeyPress('9');
        EXPECT_FALSE(p->recording().recording_on());
        EXPECT_EQ(mixer->cmdRecord->text(), "錄音失敗");
        EXPECT_EQ(
            sound::mixer_menu(&p->mixer_target(), {order_queue, p->recording(), settings}).cmdRecord->text(),
            "錄音失敗");
        ASSERT_TRUE(playing());
        EXPECT_EQ(starts, 1) << "the song restarted";
        EXPECT_FALSE(QFileInfo::exists(platform::local_path(p->recording().record_file())));
    }
    settings.record_path = QStringLiteral("C:\\Record");
    EXPECT_EQ(recordings(), QStringList{"notes.txt"});
    EXPECT_FALSE(QFileInfo::exists(path("drive_q")));

    record();
    EXPECT_EQ(mixer->cmdRecord->text(), "錄音中");
}

TEST(RecordingFileNameTest, TheFolderGetsOneBackslashBeforeTheStart) {
    const QDateTime start(QDate(2026, 1, 2), QTime(21, 5));
    EXPECT_EQ(sound::recording_file_name("C:\\Record", start, "歌--人"),
              "C:\\Record\\202601022105歌--人.wav");
    EXPECT_EQ(sound::recording_file_name("C:\\Record\\", start, "歌--人"),
              "C:\\Record\\202601022105歌--人.wav");
}

// Names too long for the file system (255 bytes, counted in UTF-8) keep the start and the ending and cut
// the title and the singer, in whole characters, sharing the room between them.
TEST(RecordingFileNameTest, ANameTooLongForTheFileSystemCutsTheTitleAndTheSinger) {
    const QDateTime start(QDate(2026, 1, 2), QTime(21, 5));
    const QString ext_b = QStringLiteral("\U00020000");  // four bytes, two UTF-16 units
    const struct Case {
        const char* name;
        QString title, singer;
        int take;
        int title_kept, singer_kept;  // characters; -1 all
    } cases[] = {
        {"fits", "月光小路", "林雨晴", 1, -1, -1},
        {"fits exactly", QString(76, u'月'), "林雨晴", 1, -1, -1},
        {"long title", QString(100, u'月'), "林雨晴", 1, 76, -1},
        {"long singer", "月光小路", QString(100, u'林'), 1, -1, 75},
        {"both long", QString(100, u'月'), QString(100, u'林'), 1, 39, 40},
        {"long title, third take", QString(100, u'月'), "林雨晴", 3, 74, -1},
        {"pairs stay whole", ext_b.repeated(80), "林雨晴", 1, 57, -1},
        {"latin", QString(300, u'a'), "b", 1, 236, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path =
            sound::recording_file_name("C:\\Record", start, c.title + "--" + c.singer, c.take);
        ASSERT_TRUE(path.startsWith("C:\\Record\\202601022105"));
        const QString name = path.mid(QStringLiteral("C:\\Record\\").size());
        EXPECT_LE(QFile::encodeName(name).size(), 255);
        EXPECT_TRUE(name.isValidUtf16());
        const QString ending = c.take > 1 ? QString(" (%1).wav").arg(c.take) : QString(".wav");
        ASSERT_TRUE(name.endsWith(ending)) << name.toStdString();
        const QString label = name.mid(12, name.size() - 12 - ending.size());
        const qsizetype separator = label.lastIndexOf("--");
        ASSERT_GE(separator, 0);
        const qsizetype unit = c.title.startsWith(ext_b) ? 2 : 1;
        EXPECT_EQ(label.left(separator), c.title_kept < 0 ? c.title : c.title.left(c.title_kept * unit));
        EXPECT_EQ(label.mid(separator + 2), c.singer_kept < 0 ? c.singer : c.singer.left(c.singer_kept));
    }
}

// A saved recording on NTFS goes into the working folder and back. Its working copy goes only once the
// copy back holds the same bytes: when the copy back fails (here the file system refuses to write past a
// size, as a full disk would), the recording is put back under its own name.
TEST_F(RecordingTest, TheNtfsRefreshKeepsTheRecordingWhetherOrNotTheCopyBackWorks) {
    QByteArray sound(300000, '\0');
    for (qsizetype i = 0; i < sound.size(); ++i) sound[i] = char(i * 13 + 5);
    const QString file = settings.record_path + "\\202601022105月光小路--林雨晴.wav";
    const QString local = platform::local_path(file);
    const QString working = QDir::current().filePath(QFileInfo(local).fileName());
    for (const bool copy_works : {true, false}) {
        SCOPED_TRACE(copy_works ? "copy back works" : "copy back fails");
        {
            QFile take(local);
            ASSERT_TRUE(take.open(QIODevice::WriteOnly));
            take.write(sound);
        }
        bool refreshed = false;
        if (copy_works) {
            refreshed = sound::refresh_directory_entry(*m1().fso, file);
        } else {
            testsupport::FileSizeLimit limit(100000);
            ASSERT_FALSE(QFile::copy(local, path("probe.wav"))) << "the limit must make copies fail";
            refreshed = sound::refresh_directory_entry(*m1().fso, file);
        }
        EXPECT_EQ(refreshed, copy_works);
        QFile take(local);
        ASSERT_TRUE(take.open(QIODevice::ReadOnly));
        EXPECT_TRUE(take.readAll() == sound) << "the recording is under its name, whole";
        EXPECT_FALSE(QFileInfo::exists(working));
        EXPECT_EQ(recordings(), QStringList{QFileInfo(local).fileName()});
    }
}

// A take whose file can no longer be written mid-song (the disk fills, the folder is taken away) stops
// there: the button says "錄音失敗" while the song goes on, and a file that is still there holds the
// sound written, with a header to match. Needs the test sound server, for sound to arrive.
struct WriteFailure {
    const char* name;
    bool file_stays;
};

class TakeStopsWritingTest : public RecordingTest, public testing::WithParamInterface<WriteFailure> {};

TEST_P(TakeStopsWritingTest, TheTakeStopsKeepsWhatWasWrittenAndSaysSo) {
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER")) GTEST_SKIP() << "PULSE_SERVER is not set";
    constexpr qint64 kLimit = 500003;  // past the first two-second block of the sine source
    queue("1", "月光小路", 9);
    open_and_play();
    std::optional<testsupport::FileSizeLimit> limit;
    if (GetParam().file_stays) limit.emplace(kLimit);
    record();
    EXPECT_EQ(mixer->cmdRecord->text(), "錄音中");
    const QString file = platform::local_path(p->recording().record_file());
    if (!GetParam().file_stays) {
        ASSERT_TRUE(wait_until([&] { return QFileInfo(file).size() > 44; }, 10000));
        ASSERT_TRUE(QDir(folder()).removeRecursively());
    }
    ASSERT_TRUE(wait_until([this] { return !p->recording().recording_on(); }, 15000));
    EXPECT_EQ(mixer->cmdRecord->text(), "錄音失敗");
    EXPECT_EQ(order_queue.head().number, "1") << "stopped before the song ended";
    EXPECT_EQ(p->wmp1->playState(), MediaPlayer::kPlaying) << "the song goes on";
    limit.reset();

    if (!GetParam().file_stays) {
        EXPECT_FALSE(QFileInfo::exists(folder())) << "a folder taken away is not made again";
        return;
    }
    const qint64 length = QFileInfo(file).size();
    EXPECT_LE(length, kLimit);
    EXPECT_GE(length, 44 + 176400);
    expect_one_recording(QFileInfo(file).fileName());
    EXPECT_EQ(length % 4, 0) << "whole sample frames after the header";
    QFile take(file);
    ASSERT_TRUE(take.open(QIODevice::ReadOnly));
    EXPECT_GT(testsupport::sound_level(take.readAll().mid(44)).peak, 8000);
    p->close();
    EXPECT_EQ(QFileInfo(file).size(), length) << "closing the player leaves it as it was";
}

INSTANTIATE_TEST_SUITE_P(Failures, TakeStopsWritingTest,
                         testing::Values(WriteFailure{"DiskFills", true}, WriteFailure{"FolderGoes", false}),
                         [](const testing::TestParamInfo<WriteFailure>& info) {
                             return std::string(info.param.name);
                         });

// A station without a microphone, on a sound server of its own: its only source is the null sink's
// monitor (which the recorder does not take), or a microphone that never delivers sound (a pipe source
// nobody writes into). The take runs in a child process of this test program, since Qt keeps its first
// server connection for the whole process.
struct NoMicrophoneCase {
    const char* name;
    bool silent_source;  // a source that delivers nothing, rather than no source at all
};

class NoMicrophoneTest : public RecordingTest, public testing::WithParamInterface<NoMicrophoneCase> {};

TEST_P(NoMicrophoneTest, TheTakeSaysSoAndKeepsNoFile) {
    if (qEnvironmentVariableIsSet("KARAOKE_NO_MICROPHONE_CHILD")) {
        queue("1", "月光小路", 8);
        open_and_play();
        mixer->Form_KeyPress('9');
        if (GetParam().silent_source) {
            EXPECT_TRUE(p->recording().recording_on()) << "the take starts on the source it has";
            ASSERT_TRUE(
                wait_until([this] { return !p->recording().recording_on(); }, sound::kFirstSoundMs + 3000));
        }
        EXPECT_FALSE(p->recording().recording_on());
        EXPECT_TRUE(p->recording().no_microphone());
        EXPECT_EQ(mixer->cmdRecord->text(), "9錄音");
        EXPECT_FALSE(mixer->lb_record_note->isHidden());
        EXPECT_EQ(mixer->lb_record_note->text(), "沒有偵測到麥克風");
        EXPECT_LE(mixer->lb_record_note->geometry().bottom(), mixer->height()) << "the panel holds the note";
        EXPECT_EQ(recordings(), QStringList()) << "no empty take is kept";
        EXPECT_TRUE(playing()) << "the song goes on";
        wait_until([] { return false; }, 1000);
        EXPECT_EQ(recordings(), QStringList());
        return;
    }
    const QString script = QStringLiteral(QT_TESTCASE_SOURCEDIR "/scripts/pulse-test-server.sh");
    QTemporaryDir server;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("KARAOKE_PULSE_INPUTS", "none");
    QProcess start;
    start.setProcessEnvironment(environment);
    start.start(script, {"start", server.path()});
    ASSERT_TRUE(start.waitForFinished(30000));
    const QString line = QString::fromLocal8Bit(start.readAllStandardOutput()).trimmed();
    ASSERT_TRUE(line.startsWith("PULSE_SERVER="))
        << line.toStdString() << start.readAllStandardError().toStdString();
    struct Stop {
        QString script, dir;
        ~Stop() { QProcess::execute(script, {"stop", dir}); }
    } stop{script, server.path()};
    QProcessEnvironment child;
    child.insert("PULSE_SERVER", line.section('=', 1));
    child.insert("KARAOKE_NO_MICROPHONE_CHILD", "1");
    if (GetParam().silent_source) {
        QProcess pactl;
        QProcessEnvironment pactl_environment = QProcessEnvironment::systemEnvironment();
        pactl_environment.insert("PULSE_SERVER", line.section('=', 1));
        pactl.setProcessEnvironment(pactl_environment);
        pactl.start("pactl",
                    {"load-module", "module-pipe-source", "source_name=silent_mic",
                     "file=" + server.filePath("mic.fifo"), "format=s16le", "rate=44100", "channels=2"});
        ASSERT_TRUE(pactl.waitForFinished(10000));
        ASSERT_EQ(pactl.exitCode(), 0) << pactl.readAllStandardError().toStdString();
        pactl.start("pactl", {"set-default-source", "silent_mic"});
        ASSERT_TRUE(pactl.waitForFinished(10000));
    }
    const std::string name =
        std::string("Microphones/NoMicrophoneTest.TheTakeSaysSoAndKeepsNoFile/") + GetParam().name;
    testsupport::run_child_test(QString::fromStdString(name), child);
}

INSTANTIATE_TEST_SUITE_P(Microphones, NoMicrophoneTest,
                         testing::Values(NoMicrophoneCase{"OnlyAMonitorSource", false},
                                         NoMicrophoneCase{"ASourceThatDeliversNothing", true}),
                         [](const testing::TestParamInfo<NoMicrophoneCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
