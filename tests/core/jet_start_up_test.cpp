// The first start on an old station's folder, whose karaoke.mdb is the Access (Jet) catalog.
#include <gtest/gtest.h>
#include <signal.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QProgressDialog>
#include <QThread>
#include <QTimer>

#include "core/database.h"
#include "core/jet_conversion.h"
#include "core/jet_fixture.h"
#include "core/lookups.h"
#include "core/module1.h"
#include "core/settings.h"
#include "core/station_files.h"
#include "platform/text_file.h"
#include "playback/media_player.h"
#include "playback/player.h"
#include "support/media_fixture.h"
#include "support/scripted_prompter.h"
#include "support/station_fixture.h"

using namespace core;
using namespace jetfixture;

namespace {

// Tests lay a Jet file at karaoke.mdb, run prepare_station through start(), and then judge three
// things together: the returned message, the state left in ready, and which files remain in the
// station folder.
class JetStartUpTest : public testsupport::StationTest {
  protected:
    // The base set-up runs first because path() is used here. Pooled connections are closed before
    // the file is removed, since one still open on the old karaoke.mdb could go on reading the
    // deleted file instead of the one old_catalog() writes.
    void SetUp() override {
        StationTest::SetUp();
        SKIP_ON_SERVER();
        close_pooled_connections();
        QFile::remove(path("karaoke.mdb"));
    }
    // Puts an old station's catalog where the station finds its own.
    void old_catalog(const QVector<Table>& tables) {
        testsupport::jet::write_file(path("karaoke.mdb"), Version::Jet4, tables);
        age(path("karaoke.mdb"));
    }
    // The message is handed back while the state goes into ready, so ready says nothing about a
    // start until this has returned. Calling it twice in one test stands for two starts on the
    // same folder.
    QString start() {
        QString message;
        ready = prepare_station({dir_.path(), true, 1}, message);
        return message;
    }
    StationReady ready = StationReady::CatalogUnusable;
};

TEST_F(JetStartUpTest, TheJetCatalogIsConvertedAndKeptBesideTheNewOneWithOneMessage) {
    old_catalog(awkward_catalog(Version::Jet4));
    // The snapshot has to be taken before start(), while the Jet file still has its first name.
    const Untouched original(path("karaoke.mdb"));
    testsupport::ScopedPrompter prompter;
    EXPECT_EQ(start(), "");
    EXPECT_EQ(ready, StationReady::Ready);
    EXPECT_EQ(catalog_file_kind(path("karaoke.mdb")), CatalogFileKind::Sqlite);
    // Only the path of the copy changes, so still() holds the renamed file to what was recorded
    // under the old name.
    Untouched kept = original;
    kept.path = path("karaoke.jet.mdb");
    EXPECT_TRUE(kept.still())
        << "the original, bytes and time as they were, under a name that says what it is";
    // This is the name the conversion works under. Once a start has finished, whichever way it
    // went, the name must be free.
    EXPECT_FALSE(QFile::exists(path("karaoke.mdb.converting")));
    // An ASSERT, because the next line indexes the list.
    ASSERT_EQ(prompter->shown.size(), 1);
    const QString& message = prompter->shown[0];
    EXPECT_TRUE(message.contains("9 首歌曲, 7 位歌手")) << message.toStdString();
    EXPECT_TRUE(message.contains(QDir::toNativeSeparators(path("karaoke.jet.mdb")))) << message.toStdString();
    EXPECT_TRUE(message.contains("11 筆資料不合本系統規則")) << message.toStdString();
    EXPECT_TRUE(message.contains(QDir::toNativeSeparators(path("karaoke.轉換報告.txt"))));
    EXPECT_TRUE(QFile::exists(path("karaoke.轉換報告.txt")));
    // The first two characters lie outside the Basic Multilingual Plane, so each takes two UTF-16
    // units in a QString. A conversion that handled units one by one would spoil this title.
    EXPECT_EQ(song_name_of("105001"), "𠀋𪜶的歌聲");

    // The next start finds its own catalog and says nothing.
    EXPECT_EQ(start(), "");
    EXPECT_EQ(ready, StationReady::Ready);
    // The prompter is the same one as before, so its count adds up over both starts: a second
    // message would make it 2.
    EXPECT_EQ(prompter->shown.size(), 1);
    EXPECT_TRUE(kept.still());
}

// The conversion runs inside start(), which does not return until it is over, so the window can
// only be seen from an event handler. A timer polls the top-level widgets during the conversion
// and notes each new label text.
TEST_F(JetStartUpTest, ALargeCatalogShowsItsRowsInAProgressWindow) {
    old_catalog(large_catalog(10000));
    QStringList labels;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            auto* progress = qobject_cast<QProgressDialog*>(window);
            // A label is noted only when it differs from the last one noted, so the length of the
            // list counts text changes and not timer ticks.
            if (progress && progress->isVisible() &&
                (labels.isEmpty() || labels.back() != progress->labelText()))
                labels << progress->labelText();
        }
    });
    // A zero interval fires each time the event loop is given a turn, so the watch samples as
    // often as the conversion lets events through. It must be running before start() is called.
    watch.start(0);
    testsupport::ScopedPrompter prompter;
    start();
    watch.stop();
    EXPECT_EQ(ready, StationReady::Ready);
    ASSERT_GE(labels.size(), 2) << "the window follows the rows";
    // The total covers both tables: 10000 songs and 100 singers make 10100 rows.
    EXPECT_TRUE(labels.front().contains("/ 10100 筆")) << labels.front().toStdString();
    for (QWidget* window : QApplication::topLevelWidgets()) {
        EXPECT_FALSE(qobject_cast<QProgressDialog*>(window) && window->isVisible()) << "gone when done";
    }
    // value(0) gives an empty string when no message was shown, so this expectation fails instead
    // of indexing past an empty list.
    EXPECT_TRUE(prompter->shown.value(0).contains("10000 首歌曲, 100 位歌手"));
    EXPECT_FALSE(prompter->shown.value(0).contains("不合本系統規則")) << "nothing to report";
}

// A conversion that fails reports through the returned message, not through the prompter, and must
// leave the folder as it found it: Jet file in place, no renamed copy, no working file.
TEST_F(JetStartUpTest, AConversionThatFailsLeavesTheJetFileAndNoCatalog) {
    old_catalog({testsupport::jet::singer_table()});  // no song table
    const Untouched original(path("karaoke.mdb"));
    const QString message = start();
    EXPECT_EQ(ready, StationReady::CatalogUnusable);
    EXPECT_TRUE(message.contains("轉換失敗")) << message.toStdString();
    EXPECT_TRUE(message.contains("no table song")) << message.toStdString();
    EXPECT_TRUE(message.contains(QDir::toNativeSeparators(path("karaoke.mdb"))));
    EXPECT_TRUE(original.still());
    EXPECT_FALSE(QFile::exists(path("karaoke.jet.mdb")));
    EXPECT_FALSE(QFile::exists(path("karaoke.mdb.converting")));
}

// SIGKILL cannot be caught, so no clean-up code of the station gets to run. That needs a process
// of its own, and enough rows for the conversion to be still under way when the signal arrives.
TEST_F(JetStartUpTest, AConversionKilledPartWayLeavesTheJetFileAndTheNextStartConverts) {
    old_catalog(large_catalog(60000));
    const Untouched original(path("karaoke.mdb"));
    QProcess station;
    station.start(KARAOKE_BINARY, {"--station", dir_.path()});
    ASSERT_TRUE(station.waitForStarted());
    // The wait ends when the working file appears or after 30 seconds, whichever comes first.
    QElapsedTimer waited;
    waited.start();
    while (!QFile::exists(path("karaoke.mdb.converting")) && waited.elapsed() < 30000) QThread::usleep(200);
    QThread::msleep(50);  // part way into the rows
    // Had the station already ended, the kill would interrupt nothing and the checks below would
    // prove nothing.
    ASSERT_EQ(station.state(), QProcess::Running) << "still converting when killed";
    ::kill(static_cast<pid_t>(station.processId()), SIGKILL);
    // The process must be gone before its files are examined, so that nothing is still writing
    // them.
    station.waitForFinished();
    EXPECT_TRUE(original.still()) << "the Jet file is where it was, as it was";
    EXPECT_EQ(catalog_file_kind(path("karaoke.mdb")), CatalogFileKind::Access)
        << "no half-made catalog in its place";

    testsupport::ScopedPrompter prompter;
    // This start runs in the test's own process, on the folder just as the kill left it.
    start();
    EXPECT_EQ(ready, StationReady::Ready);
    EXPECT_FALSE(QFile::exists(path("karaoke.mdb.converting")));
    // The full count shows that the second conversion covered the whole table, with no rows lost
    // or doubled by the first attempt.
    EXPECT_EQ(open_recordset("SELECT song_num FROM song", path("karaoke.mdb"))->RecordCount(), 60000);
    Untouched kept = original;
    kept.path = path("karaoke.jet.mdb");
    EXPECT_TRUE(kept.still());
}

// A song of the converted catalog keeps its Windows location and plays through the drive mapping.
TEST_F(JetStartUpTest, ASongOfTheConvertedCatalogPlaysFromItsWindowsLocation) {
    old_catalog(awkward_catalog(Version::Jet4));
    testsupport::ScopedPrompter prompter;
    start();
    ASSERT_EQ(ready, StationReady::Ready);
    ASSERT_EQ(song_location_of("104001"), "D:\\KTV\\國語\\104001.mpg");
    // This folder plays the part of drive D: D:\KTV\國語\104001.mpg has to resolve to
    // ktv-disk/KTV/國語/104001.mpg.
    QDir().mkpath(path("ktv-disk/KTV/國語"));
    testsupport::make_song_media(path("ktv-disk/KTV/國語"), "104001.mpg");
    ASSERT_TRUE(platform::write_text_lines(path("Setting.ini"),
                                           {"RecordPath = C:\\Record", "Drive_D = " + path("ktv-disk")}));
    // Setting.ini was written after start(), so it is loaded here for Drive_D to be known before
    // the player opens the song.
    load_settings();
    ASSERT_GE(queue_song(order_queue, "104001"), 0);
    playback::player player(order_queue);
    QStringList played;
    // Connected before show(), so that a change to playing cannot slip by unseen.
    QObject::connect(player.wmp1, &playback::MediaPlayer::PlayStateChange, [&](int state) {
        if (state == playback::MediaPlayer::kPlaying) played << player.wmp1->URL();
    });
    player.show();
    ASSERT_TRUE(testsupport::wait_until([&] { return !played.isEmpty(); }, 20000));
    // Playing means the file was found: the location as the catalog holds it, mapped through Drive_D.
    EXPECT_EQ(played[0], "file://D:\\KTV\\國語\\104001.mpg");
}

}  // namespace
