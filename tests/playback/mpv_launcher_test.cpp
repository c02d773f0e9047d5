// How each player's mpv is started: the video output the machine or KARAOKE_VIDEO calls for, the guard
// script's file, and the one warning when no mpv can start.
#include "playback/mpv/mpv_launcher.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <memory>

#include "no_mpv_on_path.h"
#include "playback/mpv/mpv_session.h"
#include "support/media_fixture.h"

namespace playback {
namespace {

TEST(MpvLauncherTest, VideoOutputIsTheMachinesChoiceUnlessKaraokeVideoNamesOne) {
    const QStringList gpu = {"--vo=gpu", "--hwdec=auto-safe"};
    const QStringList x11 = {"--vo=x11", "--hwdec=no"};
    const struct {
        QString wanted;  // KARAOKE_VIDEO
        bool gpu;        // the machine has a graphics processor
        QStringList options;
    } cases[] = {
        {"", true, gpu},
        {"", false, x11},
        {"OpenGL", false, gpu},
        {" software ", true, x11},
        {"x11", true, x11},
        {"xv", true, {"--vo=xv", "--hwdec=no"}},
        {"vdpau;rm -rf", true, gpu},  // not a name: the machine's choice
        {"--vo=null", false, x11},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wanted.toStdString());
        EXPECT_EQ(video_output_options(c.wanted, c.gpu), c.options);
    }
}

// The warning is a launcher's, not the program's: a launcher made later (as in another test) says it
// again, with nothing to reset.
TEST(MpvLauncherTest, ALauncherSaysOnceThatNoMpvCanStart) {
    testsupport::NoMpvOnPath no_mpv;
    QObject owner;
    int started = 0;
    for (int launchers = 0; launchers < 2; ++launchers) {
        MpvLauncher launcher;
        for (int player = 0; player < 3; ++player) started += launcher.start({}, &owner) != nullptr;
    }
    EXPECT_EQ(started, 0);
    ASSERT_EQ(no_mpv.messages().size(), 2) << no_mpv.messages().join('\n').toStdString();
    for (const QString& message : no_mpv.messages()) {
        EXPECT_THAT(message.toStdString(),
                    testing::HasSubstr("the mpv program is in the Debian package mpv"));
    }
}

// Each mpv runs the station's guard script from a file of the launcher's, which goes with it.
TEST(MpvLauncherTest, TheGuardScriptsFileLivesAsLongAsItsLauncher) {
    auto launcher = std::make_unique<MpvLauncher>();
    QObject owner;
    std::unique_ptr<MpvSession> session(launcher->start({}, &owner));
    ASSERT_NE(session, nullptr);
    QFile command_line(QStringLiteral("/proc/%1/cmdline").arg(session->pid()));
    ASSERT_TRUE(command_line.open(QIODevice::ReadOnly));
    QString script;
    for (const QByteArray& argument : command_line.readAll().split('\0')) {
        if (argument.startsWith("--script=")) script = QString::fromLocal8Bit(argument.mid(9));
    }
    ASSERT_FALSE(script.isEmpty());
    EXPECT_EQ(QFileInfo(script).fileName(), QString::fromLatin1(kGuardScriptName) + ".lua")
        << "mpv names the script after its file: the player speaks to it by that name";
    QFile written(script);
    QFile compiled_in(":/playback/karaoke_guard.lua");
    ASSERT_TRUE(written.open(QIODevice::ReadOnly) && compiled_in.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), compiled_in.readAll());
    written.close();

    session.reset();
    launcher.reset();
    EXPECT_FALSE(QFileInfo::exists(script));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(script).path()));
}

}  // namespace
}  // namespace playback
