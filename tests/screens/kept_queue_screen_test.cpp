// No order lost: the station, killed while it sings a queue of five songs, offers the five back in
// their order when it starts again: the real program on an X server of its own, keys typed as a
// keyboard types them (xdotool), and the offer read back from the main screen on the test display.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QThread>
#include <memory>

#include "core/lookups.h"
#include "core/queue_store.h"
#include "menu/main_menu.h"
#include "platform/clock.h"
#include "support/display.h"
#include "support/media_fixture.h"
#include "support/station_fixture.h"

namespace {

// An Xvfb server of the test's own, on the first free display.
class OwnDisplay {
  public:
    explicit OwnDisplay(const QString& size) {
        server_.start("Xvfb", {"-displayfd", "1", "-screen", "0", size + "x24", "-nolisten", "tcp"});
        if (!server_.waitForStarted(5000)) return;
        QElapsedTimer waited;
        waited.start();
        while (!server_.canReadLine() && waited.elapsed() < 10000) server_.waitForReadyRead(200);
        const QString number = QString::fromLatin1(server_.readLine()).trimmed();
        if (!number.isEmpty()) name_ = ":" + number;
    }
    ~OwnDisplay() {
        server_.terminate();
        server_.waitForFinished(5000);
    }
    QString name() const { return name_; }

  private:
    QProcess server_;
    QString name_;
};

// The environment of a program on `display`: Qt's platform of the test program left out.
QProcessEnvironment environment_on(const QString& display) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("QT_QPA_PLATFORM");
    environment.insert("DISPLAY", display);
    return environment;
}

// Runs `program` on `display` and answers its standard output; empty when it failed or took too long.
QString run_on(const QString& display, const QString& program, const QStringList& arguments,
               int timeout_ms = 20000) {
    QProcess process;
    process.setProcessEnvironment(environment_on(display));
    process.start(program, arguments);
    if (!process.waitForFinished(timeout_ms)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    return process.exitCode() == 0 ? QString::fromUtf8(process.readAllStandardOutput()).trimmed() : QString();
}

// The station program on `display`, in a process group of its own so that a kill takes its children too.
class Station {
  public:
    Station(const QString& display, const QString& folder) : display_(display) {
        process_.setProcessEnvironment(environment_on(display));
        process_.setChildProcessModifier([] { ::setpgid(0, 0); });
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(KARAOKE_BINARY, {"--station", folder});
    }
    ~Station() {
        if (process_.state() != QProcess::NotRunning) kill_hard();
    }
    // Waits for the main screen (after the splash) and gives it the keyboard; answers whether it came.
    bool wait_for_main_screen() {
        window_ = run_on(display_, "xdotool", {"search", "--sync", "--onlyvisible", "--name", "電腦點歌系統"})
                      .section('\n', 0, 0);
        if (window_.isEmpty()) return false;
        QThread::msleep(700);  // the main screen prints its first menu as it is shown
        run_on(display_, "xdotool", {"windowfocus", window_});
        return true;
    }
    // Types `keys` (xdotool key names) as the keyboard would.
    void type(const QStringList& keys) {
        run_on(display_, "xdotool", QStringList{"key", "--delay", "150"} + keys);
    }
    void kill_hard() {
        ::kill(-static_cast<pid_t>(process_.processId()), SIGKILL);
        process_.waitForFinished(5000);
    }
    bool wait_for_end(int timeout_ms) { return process_.waitForFinished(timeout_ms); }
    QProcess& process() { return process_; }

  private:
    QString display_;
    QString window_;
    QProcess process_;
};

bool wait_for(const std::function<bool()>& done, int timeout_ms) {
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > timeout_ms) return false;
        QThread::msleep(100);
    }
    return true;
}

QStringList numbers_of(const core::KeptQueue& kept) {
    QStringList out;
    for (const core::QueueSlot& slot : kept.songs) out << slot.number;
    return out;
}

class KeptQueueScreen : public testsupport::StationTest {
  protected:
    void SetUp() override {
        StationTest::SetUp();
        const int16_t lin = add_singer("林雨晴", 0);
        const int16_t zhang = add_singer("張志明", 1);
        // The first song plays long enough to be playing when the station is killed.
        add_song("104001", 1, "月光小路", lin,
                 testsupport::make_song_media(dir_.path(), "104001.mp4", 30, 1));
        add_song("104002", 1, "等你回家", zhang);
        add_song("105001", 1, "春天的約定", lin);
        add_song("003001", 0, "望春風", zhang);
        add_song("106001", 1, "遠方的朋友", lin);
    }
    const QStringList kOrdered{"104001", "104002", "105001", "003001", "106001"};
    const QStringList kLabels{"月光小路--林雨晴", "等你回家--張志明", "春天的約定--林雨晴", "望春風--張志明",
                              "遠方的朋友--林雨晴"};
};

TEST_F(KeptQueueScreen, AStationKilledWhileSingingFiveSongsOffersThemBackInOrder) {
    if (!testsupport::has_real_display()) GTEST_SKIP() << "needs the X display that test.sh starts";
    OwnDisplay display("1024x768");
    ASSERT_FALSE(display.name().isEmpty()) << "Xvfb did not start";

    {
        Station station(display.name(), dir_.path());
        ASSERT_TRUE(station.wait_for_main_screen()) << "the station did not show its main screen";
        QStringList keys{"3"};  // 曲目編號點歌: each number and Enter
        for (const QString& number : kOrdered) {
            for (const QChar digit : number) keys << QString(digit);
            keys << "Return";
        }
        keys << "0"
             << "Return"
             << "6";  // back to the top menu, and sing
        station.type(keys);
        ASSERT_TRUE(wait_for([&] { return core::read_kept_queue(dir_.path()).playing; }, 15000))
            << "the queue was not kept as singing started: "
            << numbers_of(core::read_kept_queue(dir_.path())).join(" ").toStdString();
        QThread::msleep(4500);  // the three seconds on the picture, and the first song plays
        EXPECT_EQ(core::read_kept_queue(dir_.path()).songs.size(), 5u) << "the first song is still playing";
        station.kill_hard();
    }

    // What the killed station left behind: the five songs in their order, the first playing.
    const core::KeptQueue left = core::read_kept_queue(dir_.path());
    EXPECT_EQ(numbers_of(left), kOrdered);
    EXPECT_TRUE(left.playing);

    // The next start offers them back, in order, the first marked as half sung.
    {
        core::OrderQueue queue;
        menu::main_menu screen(queue);
        screen.offer_kept_queue(core::restore_kept_queue(queue, dir_.path()));
        const core::QueueKeeper keeper(queue, dir_.path());
        screen.Form_Load();
        screen.showFullScreen();
        for (int i = 0; i < 20; ++i) platform::Clock::wait(5);
        const QStringList expected{
            "   上次沒唱完的歌", "唱到一半:" + kLabels[0], "  " + kLabels[1], "  " + kLabels[2],
            "  " + kLabels[3],   "  " + kLabels[4],        "1.保留這些歌",    "0.清除這些歌"};
        EXPECT_EQ(screen.Picture1->text_lines(), expected);
        const QImage shot = testsupport::grab_screen();
        testsupport::save_screenshot(shot, "kept_queue_offer");
        EXPECT_GT(testsupport::share_of(shot, QRect(206, 0, 600, 620), QColor(255, 255, 0)), 0.04)
            << "the offer is printed in yellow";
        core::reset_module1();
        core::init_globals();
    }

    // The program itself, started again: it shows the offer (1 keeps the songs and leaves the top menu
    // on show, so 0, 2 and 確定 then end the station through the power-off menu, with status 0), and a
    // station ended so forgets its queue.
    Station again(display.name(), dir_.path());
    ASSERT_TRUE(again.wait_for_main_screen());
    const QString picture = QDir(dir_.path()).filePath("offer.png");
    run_on(display.name(), "import", {"-window", "root", picture});
    QImage shot(picture);
    ASSERT_EQ(shot.size(), QSize(1024, 768));
    testsupport::save_screenshot(shot, "kept_queue_offer_program");
    EXPECT_GT(testsupport::share_of(shot, QRect(206, 0, 600, 500), QColor(255, 255, 0)), 0.04)
        << "the program shows the offer";
    EXPECT_EQ(testsupport::share_of(shot, QRect(206, 620, 800, 140), QColor(255, 255, 0)), 0.0)
        << "the offer fits the menu area";
    again.type({"1"});
    EXPECT_EQ(numbers_of(core::read_kept_queue(dir_.path())), kOrdered) << "kept";
    again.type({"0", "2", "Return"});
    ASSERT_TRUE(again.wait_for_end(10000)) << "the power-off menu did not end the station";
    EXPECT_EQ(again.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(again.process().exitCode(), 0);
    EXPECT_FALSE(QFile::exists(QDir(dir_.path()).filePath("queue.json"))) << "a normal end forgets the queue";
}

}  // namespace
