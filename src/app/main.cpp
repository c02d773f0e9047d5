// zintar-karaoke: the song-ordering station.
#include <termios.h>
#include <unistd.h>

#include <QCloseEvent>
#include <QCommandLineParser>
#include <QDir>
#include <QFont>
#include <QLabel>
#include <QTextStream>
#include <QTimer>
#include <clocale>
#include <cstdio>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "core/copy_catalog.h"
#include "core/database.h"
#include "core/install_paths.h"
#include "core/module1.h"
#include "core/order_queue.h"
#include "core/queue_store.h"
#include "core/settings.h"
#include "core/start_form.h"
#include "core/station_files.h"
#include "manage/manager_menu.h"
#include "manage/manager_pin.h"
#include "menu/main_menu.h"
#include "menu/warm_up.h"
#include "platform/fonts.h"
#include "platform/guarded_application.h"
#include "platform/paths.h"
#include "platform/power.h"
#include "platform/prompter.h"
#include "platform/screen.h"
#include "ui/qr_badge.h"
#include "web/phone_server.h"

namespace {

const char* const kHelp = R"(zintar-karaoke - Zintar's Karaoke 電腦點歌系統, a karaoke song-ordering station.

Guests pick songs on the on-screen keypad (or the keyboard's numeric keys) from full-screen menus: by
title length (1), by singer (2) or by song number (3); queue them and sing (6) while the station plays
the queue full screen. Manager mode (the 管理模式 button) registers songs and singers and shows how
many songs each kind holds.

Usage: zintar-karaoke [--station DIR] [--no-demo]
       zintar-karaoke [--station DIR] --set-manager-pin
       zintar-karaoke --copy-catalog FROM TO [--replace]
       zintar-karaoke --version

Options:
  --station DIR      the station folder (default: $XDG_DATA_HOME/zintar-karaoke, that is
                     ~/.local/share/zintar-karaoke, for an installed program; station/ at the top of
                     the source tree for one run from its build)
  --no-demo          when there is no catalog yet, create an empty one instead of the demo catalog
  --set-manager-pin  asks twice on the terminal for a PIN of 6 to 12 digits (read from standard input,
                     not shown) and locks manager mode with it: Setting.ini keeps a salted hash of it
                     (ManagerPin). Delete that line to unlock manager mode again.
  --copy-catalog FROM TO [--replace]
                     copy the songs and singers of a catalog file (karaoke.mdb) into a venue's
                     PostgreSQL catalog (a connection string), or back; a target holding songs needs
                     --replace. FROM may be the old station's Access (Jet) karaoke.mdb
  --version          show the version
  --help             show this text

Files, all in the station folder:
  karaoke.mdb     the song catalog (SQLite), created on the first start with a demo catalog whose
                  media files go into demo/; an old Access (Jet) karaoke.mdb is converted, and kept
                  as karaoke.jet.mdb
  Setting.ini     settings (Big5 text): RecordPath, SmallScreenTop, SmallScreenLeft, and optional
                  Drive_X = /local/folder lines that map Windows drive letters and a ManagerPin hash;
                  written with its defaults when missing. WebPort = 8080 (and WebAddress = an IP
                  address of this machine, default all) serves the phone page; its QR code is on the
                  screen
  background.jpg  the splash and between-songs picture; the station's own is written when missing
  ManagerLock     wrong manager PINs and the time of the last lock, kept across restarts
  drive_c/Record  the recordings, for the default RecordPath C:\Record (drive X: maps to drive_x/)
  queue.json      the order queue, kept as it changes; a start after a crash or a power cut offers
                  it back (1 keeps it, 0 clears it), a station ended from the manager's hub or the
                  power-off menu removes it

Exit status: 0 when the manager's hub (離開點歌系統) or the power-off menu (0.關機) ended the
station, 1 when it could not start (its catalog), 2 for a wrong command line, 3 when it ended any
other way (its window closed); killed by a signal after a crash. The kiosk unit starts the station
again after every end but 0 and 2.
)";

// One line of standard input after `prompt` (on standard error), read with echo off when standard
// input is a terminal. nullopt at the end of the input.
std::optional<std::string> read_secret_line(const char* prompt) {
    std::fputs(prompt, stderr);
    std::fflush(stderr);
    termios shown{};
    const bool terminal = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &shown) == 0;
    if (terminal) {
        termios hidden = shown;
        hidden.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &hidden);
    }
    std::string line;
    const bool read = static_cast<bool>(std::getline(std::cin, line));
    if (terminal) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &shown);
        std::fputs("\n", stderr);
    }
    if (!read) return std::nullopt;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

// --set-manager-pin: asks for the PIN twice and stores its hash in the station folder's Setting.ini.
// Runs before any window exists, so it needs no display.
int set_manager_pin(const QString& folder) {
    QDir().mkpath(folder);
    QDir::setCurrent(folder);  // Setting.ini is opened by its bare name
    platform::drive_map().set_station_dir(folder);
    std::optional<std::string> first = read_secret_line("管理模式密碼 (6 到 12 位數字): ");
    std::optional<std::string> second = first ? read_secret_line("再輸入一次: ") : std::nullopt;
    const QString pin = first ? QString::fromStdString(*first) : QString();
    const bool same = first && second && *first == *second;
    for (std::optional<std::string>* secret : {&first, &second}) {
        if (*secret) std::fill(secret->value().begin(), secret->value().end(), '\0');
    }
    if (!same) {
        QTextStream(stderr) << QStringLiteral(
            "兩次輸入的密碼不同, 沒有設定 (the two PINs differ; nothing changed)\n");
        return 1;
    }
    if (!manage::is_valid_pin(pin)) {
        QTextStream(stderr) << QStringLiteral(
            "密碼必須是 6 到 12 位數字, 沒有設定 (a PIN is 6 to 12 digits; nothing changed)\n");
        return 1;
    }
    if (!core::store_manager_pin_record(manage::make_pin_record(pin))) {
        QTextStream(stderr) << QStringLiteral("無法寫入 %1 (cannot write it)\n")
                                   .arg(QDir(folder).filePath(core::kSettingsFile));
        return 1;
    }
    QTextStream(stdout)
        << QStringLiteral("管理模式密碼已設定 (%1)\n").arg(QDir(folder).filePath(core::kSettingsFile));
    return 0;
}

// The exit status of a station whose event loop ended without the manager ending it: no deliberate end,
// so the kiosk unit starts it again.
constexpr int kEndedOtherwise = 3;

// Ends the program as `ending` does, after forgetting the kept queue: a station ended from its own
// power-off menu starts empty the next time.
class ForgettingPower : public platform::PowerRunner {
  public:
    ForgettingPower(std::unique_ptr<platform::PowerRunner> ending, core::QueueKeeper& keeper)
        : ending_(std::move(ending)), keeper_(keeper) {}
    void start_shutdown() override { ending_->start_shutdown(); }
    void end_program() override {
        keeper_.forget();
        ending_->end_program();
    }

  private:
    std::unique_ptr<platform::PowerRunner> ending_;
    core::QueueKeeper& keeper_;
};

// The screen a room shows while its venue's catalog server cannot be reached at start: what the
// server answered, and a new try every kRetryMs until it answers, when `ready` runs and the screen
// goes. A room switched on during the server's outage so comes up by itself once the server is back.
// Closing the window ends the program (status 1, as a start that failed).
class CatalogWaitScreen : public QLabel {
  public:
    static constexpr int kRetryMs = 5000;

    CatalogWaitScreen(core::StationOptions options, const QString& reason, std::function<void()> ready)
        : options_(std::move(options)), ready_(std::move(ready)) {
        setAlignment(Qt::AlignCenter);
        setWordWrap(true);
        setMargin(40);
        setStyleSheet(QStringLiteral("background: #000080; color: #ffff00;"));
        setGeometry(QRect(QPoint(0, 0), platform::screen_size_pixels()));  // with a window manager or none
        // Its closing once the station starts does not end the program: the splash that follows is a
        // tool window, which Qt does not count as the last one open.
        setAttribute(Qt::WA_QuitOnClose, false);
        show_reason(reason);
        retry_.setSingleShot(true);
        connect(&retry_, &QTimer::timeout, this, &CatalogWaitScreen::try_again);
        retry_.start(kRetryMs);
    }

  protected:
    void resizeEvent(QResizeEvent* event) override {
        QFont font = this->font();
        font.setPixelSize(std::max(16, height() / 24));
        setFont(font);
        QLabel::resizeEvent(event);
    }
    void closeEvent(QCloseEvent* event) override {
        QLabel::closeEvent(event);
        if (!started_) QCoreApplication::exit(1);
    }

  private:
    void show_reason(const QString& reason) {
        reason_ = reason;
        setText(QStringLiteral("正在等待點歌資料庫伺服器 (waiting for the catalog server)\n\n%1\n\n"
                               "每 %2 秒重試一次 (trying again every %2 s)")
                    .arg(reason)
                    .arg(kRetryMs / 1000));
    }
    // One try at a time: a try waits on the server with the timers running (a first start on an older
    // catalog adds its indexes, a minute or more), and the next begins kRetryMs after it failed.
    void try_again() {
        retry_.stop();
        QString problem;
        try {
            core::prepare_station(options_, problem);
        } catch (const core::CatalogError& error) {
            const QString reason = QString::fromUtf8(error.what());
            if (reason != reason_) QTextStream(stderr) << reason << Qt::endl;  // once, not every try
            show_reason(reason);
            retry_.start(kRetryMs);
            return;
        }
        started_ = true;
        ready_();
        close();
    }

    const core::StationOptions options_;
    const std::function<void()> ready_;
    QTimer retry_;
    QString reason_;  // shown now
    bool started_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    // Catalog upkeep from the command line opens no window, and needs no display.
    if (argc > 1 && QByteArray(argv[1]) == "--copy-catalog") return core::copy_catalog_main(argc, argv);
    bool set_pin = false;
    const QString default_station = core::default_station_folder();
    QString station = default_station;
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        if (argument == "--help" || argument == "-h") {
            QTextStream(stdout) << QString::fromUtf8(kHelp)
                                << QStringLiteral("\nDefault station folder here: %1\n").arg(default_station);
            return 0;
        }
        if (argument == "--version") {
            QTextStream(stdout) << "zintar-karaoke " << KARAOKE_VERSION << "\n";
            return 0;
        }
        if (argument == "--set-manager-pin") set_pin = true;
        if (argument == "--station" && i + 1 < argc) station = QString::fromLocal8Bit(argv[i + 1]);
        if (argument.startsWith("--station=")) station = QString::fromLocal8Bit(argument.mid(10));
    }
    if (set_pin) return set_manager_pin(QDir(station).absolutePath());
    platform::GuardedApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");  // numbers written into mpv's commands and read from its replies use "."
    QApplication::setApplicationName(QStringLiteral("zintar-karaoke"));
    QApplication::setApplicationDisplayName(QStringLiteral("Zintar's Karaoke"));
    platform::install_font_substitutions();
    platform::install_dialog_translations();  // message boxes and the file dialog in Traditional Chinese

    QCommandLineParser parser;
    QCommandLineOption station_option(QStringLiteral("station"), QStringLiteral("station folder"),
                                      QStringLiteral("DIR"), default_station);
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
    std::optional<QString> unreachable;  // the venue's catalog server, not answering yet
    try {
        if (core::prepare_station(options, problem) == core::StationReady::Ready) problem.clear();
    } catch (const core::CatalogError& error) {
        if (dynamic_cast<const core::CatalogUnreachable*>(&error) &&
            !core::catalog_in_settings_file().isEmpty()) {
            unreachable = QString::fromUtf8(error.what());
        } else {
            problem = QStringLiteral("無法建立點歌資料庫 (cannot create the catalog) in %1:\n%2")
                          .arg(QDir::toNativeSeparators(options.folder), QString::fromUtf8(error.what()));
        }
    }
    if (!problem.isEmpty()) {
        QTextStream(stderr) << problem << Qt::endl;
        platform::msg_box(problem);
        return 1;
    }

    manage::ManagerPinGate pin_gate;
    // The songs the guests order, from the keypad and their phones; every screen that orders, lists or
    // sings them is handed this one.
    core::OrderQueue order_queue;
    core::KeptQueue kept;
    std::unique_ptr<core::QueueKeeper> keeper;
    ui::PhoneAddress phone_address;  // the QR codes on the main screen and between songs show it
    std::unique_ptr<menu::main_menu> main_screen;
    std::unique_ptr<web::PhoneServer> phone_page;  // on when Setting.ini names a WebPort
    // The manager's 離開點歌系統 is the event loop's one deliberate end; the power-off menu ends the
    // program at once with 0 (platform::power()).
    bool ended_by_manager = false;
    core::start_form splash([&] {
        main_screen = std::make_unique<menu::main_menu>(order_queue, &phone_address);
        main_screen->set_manager_opener([&pin_gate, &ended_by_manager, &keeper](menu::main_menu& screen) {
            manage::open_manager_mode(&screen, pin_gate, [&ended_by_manager, &keeper] {
                keeper->forget();
                ended_by_manager = true;
                QCoreApplication::exit(0);
            });
        });
        // The power-off menu ends the station only for whoever knows the manager PIN, when one is set.
        main_screen->set_exit_gate([&pin_gate](menu::main_menu& screen) { return pin_gate.admit(&screen); });
        main_screen->offer_kept_queue(kept);
        main_screen->Form_Load();
        main_screen->showFullScreen();
        phone_page = web::start_phone_page(order_queue, main_screen->settings().web);
        if (phone_page) phone_address.set_url(phone_page->page_url());
    });
    splash.warm_up = menu::warm_up_main_screen;
    // The station proper, once its catalog is ready.
    const auto start = [&] {
        // The queue is kept in the station folder as it changes; one a crash or a power cut left is
        // offered back on the main screen. Both ways the manager and the guests end the station forget it.
        kept = core::restore_kept_queue(order_queue, options.folder);
        keeper = std::make_unique<core::QueueKeeper>(order_queue, options.folder);
        platform::set_power_runner(
            std::make_unique<ForgettingPower>(platform::set_power_runner(nullptr), *keeper));
        splash.show();
    };
    std::unique_ptr<CatalogWaitScreen> waiting;
    if (unreachable) {
        QTextStream(stderr) << *unreachable << Qt::endl;
        waiting = std::make_unique<CatalogWaitScreen>(options, *unreachable, start);
        waiting->showFullScreen();
    } else {
        start();
    }
    const int status = QApplication::exec();
    if (ended_by_manager) return 0;
    return status != 0 ? status : kEndedOtherwise;
}
