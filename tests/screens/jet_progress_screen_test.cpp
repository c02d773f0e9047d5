// The progress window of the first start on an old station's Access catalog, on a real X display: its
// label (the rows done of all) is drawn whole inside the window, and the window lies on the screen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProgressDialog>
#include <QScreen>
#include <QTimer>

#include "core/database.h"
#include "core/station_files.h"
#include "support/display.h"
#include "support/jet_writer.h"
#include "support/scripted_prompter.h"
#include "support/station_fixture.h"

namespace {

// Converts a generated Access catalog of 40000 songs and catches the progress window part way.
// `prepare_station` returns only when the work is over, so a timer started beforehand looks for
// the window whenever events are processed during the call. It keeps one screenshot with the
// rectangles that belong to it, and these are judged after the conversion has ended.
class JetProgressScreenShot : public testsupport::StationTest {};

TEST_F(JetProgressScreenShot, TheProgressWindowShowsItsRowsWhole) {
    if (!testsupport::has_real_display()) GTEST_SKIP() << "needs the X display that test.sh starts";
    SKIP_ON_SERVER();
    // A connection left open would stay on the deleted file instead of the one written at the same
    // path.
    core::close_pooled_connections();
    QFile::remove(path("karaoke.mdb"));
    using namespace testsupport::jet;
    Table singers = singer_table();
    singers.rows.append({1, QStringLiteral("林雨晴"), 0});
    Table songs = song_table();
    for (int i = 0; i < 40000; ++i) {
        // Numbers run from 10400001 to 10440000, so none repeats.
        songs.rows.append({QStringLiteral("104%1").arg(i + 1, 5, 10, QChar('0')), 1,
                           QStringLiteral("月光小路"), 4, 1, QStringLiteral("2005/03/05"),
                           QStringLiteral("D:\\KTV\\%1.mpg").arg(i)});
    }
    write_file(path("karaoke.mdb"), Version::Jet4, {singers, songs});

    QImage shot;
    QRect window_on_screen, label_on_screen, text_on_screen;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        // The first picture is kept; a null `shot` means none has been taken yet.
        if (!shot.isNull()) return;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* progress = qobject_cast<QProgressDialog*>(top);
            if (!progress || !progress->isVisible() || progress->value() < 10000) continue;
            // Pending paints are carried out before the rectangles are read and the screen is
            // grabbed, so that all of them show the same moment.
            QApplication::processEvents();
            auto* label = progress->findChild<QLabel*>();
            if (!label) continue;
            window_on_screen = progress->frameGeometry();
            label_on_screen = QRect(label->mapToGlobal(QPoint(0, 0)), label->size());
            // The laid-out text is not clipped to the label, so a caption too large for it gives a
            // rectangle that sticks out.
            text_on_screen =
                label->fontMetrics().boundingRect(label_on_screen, Qt::AlignCenter, label->text());
            shot = testsupport::grab_screen();
        }
    });
    watch.start(0);
    testsupport::ScopedPrompter prompter;
    QString message;
    ASSERT_EQ(core::prepare_station({dir_.path(), true, 1}, message), core::StationReady::Ready)
        << message.toStdString();
    watch.stop();
    // Without a picture the rectangles are still empty and the checks below would mean nothing.
    ASSERT_FALSE(shot.isNull()) << "the window was seen part way";
    testsupport::save_screenshot(shot, "jet_conversion_progress");
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_TRUE(screen.contains(window_on_screen));
    EXPECT_TRUE(label_on_screen.contains(text_on_screen)) << "the two lines fit the label";
    // Strokes fill little of their box: in one of 400 x 50, over 600 of the 20000 pixels must be
    // black.
    EXPECT_GT(testsupport::share_of(shot, text_on_screen, Qt::black), 0.03) << "the text is drawn";
}

}  // namespace
