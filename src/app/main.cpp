// zintar-karaoke: the song-ordering station.
#include <QCommandLineParser>
#include <QDir>
#include <QTextStream>
#include <clocale>
#include <memory>

#include "core/copy_catalog.h"
#include "core/database.h"
#include "core/module1.h"
#include "core/start_form.h"
#include "core/station_files.h"
#include "menu/main_menu.h"
#include "menu/warm_up.h"
#include "platform/fonts.h"
#include "platform/guarded_application.h"
#include "platform/paths.h"
#include "platform/prompter.h"
#include "sound/recording_control.h"

namespace {

const char* const kHelp = R"(zintar-karaoke - Zintar's Karaoke 電腦點歌系統, a karaoke song-ordering station.

Guests pick songs on the on-screen keypad (or the keyboard's numeric keys) from full-screen menus: by
title length (1), by singer (2) or by song number (3); queue them and sing (6) while the station plays
the queue full screen. Manager mode (the 管理模式 button), which will keep the catalog, is not built yet.

Usage: zintar-karaoke [--station DIR] [--no-demo]

Options:
  --station DIR  the station folder (default: the current folder)
  --no-demo      when there is no catalog yet, create an empty one instead of the demo catalog
  --help         show this text
  --copy-catalog FROM TO [--replace]
                 copy the songs and singers of a catalog file (karaoke.mdb) into a venue's PostgreSQL
                 catalog (a connection string), or back; a target holding songs needs --replace

Files, all in the station folder:
  karaoke.mdb     the song catalog (SQLite), created on the first start with a demo catalog whose
                  media files go into demo/
  Setting.ini     settings (Big5 text): RecordPath, SmallScreenTop, SmallScreenLeft, and optional
                  Drive_X = /local/folder lines that map Windows drive letters; written with its
                  defaults when missing
  background.jpg  the splash and between-songs picture; the station's own is written when missing
  drive_c/Record  the recordings, for the default RecordPath C:\Record (drive X: maps to drive_x/)
)";

}  // namespace

int main(int argc, char** argv) {
    // Catalog upkeep from the command line opens no window, and needs no display.
    if (argc > 1 && QByteArray(argv[1]) == "--copy-catalog") return core::copy_catalog_main(argc, argv);
    for (int i = 1; i < argc; ++i) {
        if (QByteArray(argv[i]) == "--help" || QByteArray(argv[i]) == "-h") {
            QTextStream(stdout) << QString::fromUtf8(kHelp);
            return 0;
        }
    }
    platform::keep_large_glyphs();
    platform::GuardedApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");  // libmpv refuses to start under a non-C numeric locale
    QApplication::setApplicationName(QStringLiteral("zintar-karaoke"));
    QApplication::setApplicationDisplayName(QStringLiteral("Zintar's Karaoke"));
    platform::install_font_substitutions();

    QCommandLineParser parser;
    QCommandLineOption station_option(QStringLiteral("station"), QStringLiteral("station folder"),
                                      QStringLiteral("DIR"), QDir::currentPath());
    QCommandLineOption no_demo_option(QStringLiteral("no-demo"), QStringLiteral("no demo catalog"));
    parser.addOptions({station_option, no_demo_option});
    if (!parser.parse(QApplication::arguments())) {
        QTextStream(stderr) << parser.errorText() << "\n(see zintar-karaoke --help)\n";
        return 2;
    }

    core::StationOptions options;
    options.folder = QDir(parser.value(station_option)).absolutePath();
    options.demo = !parser.isSet(no_demo_option);
    QDir().mkpath(options.folder);
    QDir::setCurrent(options.folder);  // Setting.ini is opened by its bare name
    core::set_station_folder(options.folder);
    platform::drive_map().set_station_dir(options.folder);

    QString problem;
    try {
        if (core::prepare_station(options, problem) == core::StationReady::Ready) problem.clear();
    } catch (const core::CatalogError& error) {
        problem = QStringLiteral("無法建立點歌資料庫 (cannot create the catalog) in %1:\n%2")
                      .arg(QDir::toNativeSeparators(options.folder), QString::fromUtf8(error.what()));
    }
    if (!problem.isEmpty()) {
        QTextStream(stderr) << problem << Qt::endl;
        platform::msg_box(problem);
        return 1;
    }

    std::unique_ptr<menu::main_menu> main_screen;
    core::start_form splash([&main_screen] {
        main_screen = std::make_unique<menu::main_menu>();
        main_screen->Form_Load();
        main_screen->showFullScreen();
    });
    splash.warm_up = menu::warm_up_main_screen;
    splash.show();
    // The recorder stops its audio input while the application object still exists.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, [] { sound::release_recorder(); });
    return QApplication::exec();
}
