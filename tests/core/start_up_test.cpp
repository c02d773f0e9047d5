#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include "core/database.h"
#include "core/demo_catalog.h"
#include "core/lookups.h"
#include "core/module1.h"
#include "core/start_form.h"
#include "core/station_files.h"
#include "platform/clock.h"
#include "support/station_fixture.h"

using namespace core;

namespace {

class StartUpTest : public testsupport::StationTest {};

TEST_F(StartUpTest, SplashShowsThePictureFullScreenForFourSecondsThenOpensTheMainScreen) {
    bool opened = false;
    qint64 opened_after = 0;
    QSize picture_size;
    QPoint splash_pos;
    start_form splash([&] { opened = true; });
    EXPECT_EQ(splash.pos(), QPoint(1024, 768)) << "placed beyond the screen while loading";
    // The pause handles events: watch the splash from a timer while it waits.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!splash.Image1->pixmap().isNull()) {
            picture_size = splash.Image1->size();
            splash_pos = splash.pos();
        }
    });
    watch.start(1);
    QElapsedTimer elapsed;
    elapsed.start();
    splash.show();
    for (int i = 0; i < 500 && !opened; ++i) platform::Clock::wait(1);
    opened_after = elapsed.elapsed();
    ASSERT_TRUE(opened);
    EXPECT_EQ(picture_size, QSize(1024, 768));
    EXPECT_EQ(splash_pos, QPoint(0, 0));
    EXPECT_GE(opened_after, static_cast<qint64>(4000 * platform::Clock::scale()));
    EXPECT_TRUE(splash.Image1->pixmap().isNull()) << "the picture is released";
    EXPECT_FALSE(splash.isVisible());
}

TEST_F(StartUpTest, AnAccessFileThatCannotBeReadIsLeftUntouched) {
    QFile::remove(path("karaoke.mdb"));
    QFile jet(path("karaoke.mdb"));
    ASSERT_TRUE(jet.open(QIODevice::WriteOnly));
    const QByteArray bytes = QByteArray("\x00\x01\x00\x00Standard Jet DB\x00", 20) + QByteArray(2000, 'x');
    jet.write(bytes);
    jet.close();

    QString message;
    EXPECT_EQ(prepare_station({dir_.path(), true, 1}, message), StationReady::CatalogUnusable);
    EXPECT_TRUE(message.contains(QDir::toNativeSeparators(path("karaoke.mdb"))));
    EXPECT_TRUE(message.contains("Access"));
    ASSERT_TRUE(jet.open(QIODevice::ReadOnly));
    EXPECT_EQ(jet.readAll(), bytes);
    EXPECT_FALSE(QFile::exists(path("karaoke.jet.mdb")));
}

TEST_F(StartUpTest, ExistingCatalogIsNeverTouchedAndNoDemoGivesAnEmptyOne) {
    add_singer("只有我", 0);
    QString message;
    EXPECT_EQ(prepare_station({dir_.path(), true, 1}, message), StationReady::Ready);
    EXPECT_EQ(open_recordset("SELECT * FROM singer", db_path())->RecordCount(), 1);
    EXPECT_EQ(open_recordset("SELECT * FROM song", db_path())->RecordCount(), 0);

    QDir other(path("other"));
    EXPECT_EQ(prepare_station({other.path(), false, 1}, message), StationReady::Ready);
    EXPECT_EQ(open_recordset("SELECT * FROM song", other.filePath("karaoke.mdb"))->RecordCount(), 0);
    EXPECT_TRUE(QFile::exists(other.filePath("background.jpg")));
}

TEST_F(StartUpTest, DemoCatalogCanBeOrderedAndSungAtOnce) {
    const QDir station(path("fresh"));
    QDir().mkpath(station.path());
    QFile leftover(station.filePath("karaoke.mdb.new"));  // from a first start that was interrupted
    ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    leftover.write("half made");
    leftover.close();
    QString message;
    ASSERT_EQ(prepare_station({station.path(), true, 1}, message), StationReady::Ready);
    const QString db = station.filePath("karaoke.mdb");
    EXPECT_FALSE(QFile::exists(station.filePath("karaoke.mdb.new")));
    auto songs = open_recordset("SELECT * FROM song ORDER BY song_num", db);
    EXPECT_GE(songs->RecordCount(), 18);
    QSet<int> kinds, sexes;
    for (songs->MoveFirst(); !songs->Eof(); songs->MoveNext()) {
        const QString number = songs->Fields("song_num").Value().toString();
        const QString title = songs->Fields("song_name").Value().toString();
        const int kind = songs->Fields("song_kind").Value().toInt();
        kinds << kind;
        EXPECT_EQ(songs->Fields("song_text_count").Value().toInt(), title_length(title))
            << title.toStdString();
        EXPECT_EQ(number.left(3), QString("%1%2").arg(kind).arg(title_length(title), 2, 10, QChar('0')));
        EXPECT_TRUE(QFile::exists(songs->Fields("song_location").Value().toString())) << number.toStdString();
        auto singer = open_recordset("SELECT * FROM singer WHERE singer_code = " +
                                         songs->Fields("song_singer_code").Value().toString(),
                                     db);
        ASSERT_EQ(singer->RecordCount(), 1) << "every demo song has its singer";
        sexes << singer->Fields("singer_sex").Value().toInt();
    }
    EXPECT_GE(kinds.size(), 5);
    EXPECT_EQ(sexes, QSet<int>({0, 1, 2}));

    // The media carry the three audio tracks the player switches between.
    QProcess probe;
    probe.start("ffprobe", {"-v", "error", "-select_streams", "a", "-show_entries", "stream=index", "-of",
                            "csv=p=0", station.filePath("demo/104001.mpg")});
    ASSERT_TRUE(probe.waitForFinished(20000));
    EXPECT_EQ(QString(probe.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts).size(), 3);
}

// A room of a venue: its settings name the shared catalog, and the station makes no file of its own.
TEST(VenueStartUpTest, ARoomStartsOnTheVenuesCatalogAndMakesItsTablesOnce) {
    QTemporaryDir station;
    const QString previous = QDir::currentPath();
    QDir::setCurrent(station.path());
    auto settings = [&](const QString& catalog) {
        QFile file(QDir(station.path()).filePath("Setting.ini"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(("RecordPath = C:\\Record\nCatalog = " + catalog + "\n").toUtf8());
    };
    QString message;
    settings("postgresql:///karaoke?host=" + station.path() + "/no-server-here");
    EXPECT_THROW(prepare_station({station.path(), true, 1}, message), CatalogError);
    if (!qEnvironmentVariableIsEmpty("KARAOKE_TEST_PG")) {
        const QString shared = testsupport::make_server_schema();
        settings(shared);
        for (int room = 0; room < 2; ++room) {
            EXPECT_EQ(prepare_station({station.path(), true, 1}, message), StationReady::Ready);
        }
        EXPECT_EQ(open_recordset("SELECT * FROM song", shared)->RecordCount(), 0)
            << "an empty catalog, no demo";
        testsupport::drop_server_schema(shared);
    }
    EXPECT_FALSE(QFile::exists(QDir(station.path()).filePath("karaoke.mdb")));
    QDir::setCurrent(previous);
}

}  // namespace
