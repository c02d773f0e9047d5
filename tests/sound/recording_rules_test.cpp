// When a recording stays, goes or is replaced, and the name it is kept under: recordings started with
// the mixer panel's '9' over the real player (headless libmpv) and the real recorder, then ended the
// ways the guests end them. The files land in the recordings folder whether or not a sound server is
// there (without one they keep their empty header).
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <functional>
#include <memory>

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
        ASSERT_EQ(m1().recording_on, core::kTrue);
        ASSERT_TRUE(playing());
    }
    QString folder() const { return record_folder(); }

    void expect_one_recording(const QString& name) {
        ASSERT_EQ(recordings(), QStringList{name});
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
    const QString name = QFileInfo(platform::local_path(m1().record_file)).fileName();
    if (GetParam().end) {
        GetParam().end(*p);
    } else {
        ASSERT_TRUE(wait_until([] { return m1().order_queue[0].number == "2"; }, 10000));
    }
    EXPECT_EQ(m1().recording_on, core::kFalse);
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
    const QString first = m1().record_file;
    mixer->Form_KeyPress('9');
    EXPECT_EQ(mixer->cmdRecord->text(), "錄音中");
    EXPECT_EQ(m1().record_file, first);
    ASSERT_TRUE(playing());
    EXPECT_EQ(starts, 3) << "the song restarted twice";
    ASSERT_TRUE(wait_until([] { return core::queue_length() == 0; }, 10000));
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label.toStdString());
        m1().order_queue[0].label = c.label;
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

TEST(RecordingFileNameTest, TheFolderGetsOneBackslashBeforeTheStart) {
    const QDateTime start(QDate(2026, 1, 2), QTime(21, 5));
    EXPECT_EQ(sound::recording_file_name("C:\\Record", start, "歌--人"),
              "C:\\Record\\202601022105歌--人.wav");
    EXPECT_EQ(sound::recording_file_name("C:\\Record\\", start, "歌--人"),
              "C:\\Record\\202601022105歌--人.wav");
}

}  // namespace
