// The one test main: a QApplication on the offscreen platform with a 1024 x 768 screen, the station's
// font substitutions and translations, and a fast clock. A test program started with
// KARAOKE_TEST_DISPLAY=1 uses the X display named by KARAOKE_XVFB_DISPLAY or DISPLAY instead (the
// screenshot tests, under Xvfb); with KARAOKE_TEST_SCREEN=<W>x<H> as well, the display of that size that
// test.sh names in KARAOKE_XVFB_DISPLAY_<W>x<H>. Without one it stays offscreen and the screenshot tests
// skip themselves (testsupport::has_real_display()).
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <clocale>

#include "platform/clock.h"
#include "platform/fonts.h"
#include "platform/prompter.h"
#include "support/listener.h"

namespace {

void use_offscreen_screen() {
    if (qEnvironmentVariableIntValue("KARAOKE_TEST_DISPLAY") == 1) {
        const QByteArray size = qgetenv("KARAOKE_TEST_SCREEN");
        const QByteArray display =
            qgetenv(size.isEmpty() ? "KARAOKE_XVFB_DISPLAY" : "KARAOKE_XVFB_DISPLAY_" + size);
        if (!display.isEmpty()) {
            qputenv("DISPLAY", display);
        } else if (!size.isEmpty()) {
            qunsetenv("DISPLAY");  // no screen of that size: stay offscreen, and the screenshots skip
        }
        if (!qEnvironmentVariableIsEmpty("DISPLAY")) {
            qputenv("QT_QPA_PLATFORM", "xcb");
            return;
        }
    }
    const QString config = QDir::temp().filePath(
        QStringLiteral("karaoke-test-screen-%1.json").arg(QCoreApplication::applicationPid()));
    QFile file(config);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.write(
            R"({"screens":[{"name":"s","x":0,"y":0,"width":1024,"height":768,"logicalDpi":96,"dpr":1.0}]})");
    }
    qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).toLocal8Bit());
}

}  // namespace

int main(int argc, char** argv) {
    use_offscreen_screen();
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");  // numbers written into mpv's commands and read from its replies use "."
    platform::install_font_substitutions();
    platform::install_dialog_translations();  // message boxes and the file dialog in Traditional Chinese
    platform::Clock::set_scale(0.01);
    ::testing::InitGoogleTest(&argc, argv);
    const testsupport::OwnSink own_sink;  // this program's sound stays out of the shared sink
    return RUN_ALL_TESTS();
}
