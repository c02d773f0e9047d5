// The 新增歌曲 window (manage::Song_Add) alone, on a fresh station folder, for the test of Chinese input
// in the kiosk session (input_method_test.sh), which starts it through kiosk-session in the station's
// place. It tells the test on standard output, one line each:
//
//   bus ADDRESS        the D-Bus session bus it was given (where the input method is)
//   display DISPLAY XAUTHORITY   the X display it was given, and the session's cookie for it
//   focused WINDOW     the title box has the keyboard focus in the active window (its X window id)
//   song_name TEXT     the title box holds TEXT, at every change
//
// and ends when the window is closed ("算了") or the session is stopped.
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTextStream>
#include <QWindow>

#include "core/database.h"
#include "core/module1.h"
#include "core/station_files.h"
#include "manage/song_add.h"
#include "platform/fonts.h"
#include "platform/paths.h"

namespace {

void tell(const QString& line) {
    QTextStream(stdout) << line << Qt::endl;  // endl flushes: the test reads each line as it comes
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    platform::install_font_substitutions();
    QTemporaryDir folder;
    if (!folder.isValid()) return 1;
    QDir::setCurrent(folder.path());
    core::set_station_folder(folder.path());
    platform::drive_map().set_station_dir(folder.path());
    core::StationOptions options;
    options.folder = folder.path();
    options.demo = false;
    QString problem;
    if (core::prepare_station(options, problem) != core::StationReady::Ready) {
        QTextStream(stderr) << problem << Qt::endl;
        return 1;
    }
    tell(QStringLiteral("bus ") + qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"));
    tell(QStringLiteral("display %1 %2")
             .arg(qEnvironmentVariable("DISPLAY"), qEnvironmentVariable("XAUTHORITY")));

    manage::Song_Add window;
    QObject::connect(window.song_name, &QLineEdit::textChanged,
                     [](const QString& text) { tell(QStringLiteral("song_name ") + text); });
    bool focused = false;
    const auto tell_focus = [&] {
        if (focused || QApplication::focusWidget() != window.song_name || !window.isActiveWindow()) return;
        focused = true;
        tell(QStringLiteral("focused %1").arg(window.winId()));
    };
    QObject::connect(&app, &QApplication::focusChanged, tell_focus);
    QObject::connect(&app, &QGuiApplication::focusWindowChanged, tell_focus);
    window.show();
    window.activateWindow();
    window.song_name->setFocus();
    tell_focus();
    const int status = QApplication::exec();
    core::close_pooled_connections();
    return status;
}
