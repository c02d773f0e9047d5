// The client side of mpv's JSON IPC on the real mpv program (vo=null, ao=null, without the station's
// options and guard): replies matched to their requests, properties handed out by name, and what the
// session keeps of the media it plays.
#include "playback/mpv/mpv_session.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QtTest/QSignalSpy>
#include <memory>
#include <utility>

#include "playback/mpv/mpv_process.h"
#include "support/media_fixture.h"

namespace playback {
namespace {

using testsupport::wait_until;

constexpr int kTimeoutMs = 10000;

class MpvSessionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        QString why;
        session_.reset(MpvSession::start(
            QStringLiteral("mpv"), {"--no-config", "--idle=yes", "--terminal=no", "--vo=null", "--ao=null"},
            nullptr, &why));
        ASSERT_NE(session_, nullptr) << why.toStdString();
    }

    // A request answered: every message mpv sent before its reply has been handled.
    bool round_trip() {
        bool answered = false;
        session_->request({"get_property", "pid"},
                          [&](const QString&, const QJsonValue&) { answered = true; });
        return wait_until([&] { return answered; }, kTimeoutMs);
    }

    QTemporaryDir dir_;
    std::unique_ptr<MpvSession> session_;
};

TEST_F(MpvSessionTest, EachReplyReachesItsOwnRequestsCallbackOnceWithMpvsError) {
    struct Answer {
        int calls = 0;
        QString error;
        QJsonValue data;
    };
    Answer pid, missing, wrong_type;
    auto keep = [](Answer& answer) {
        return [&answer](const QString& error, const QJsonValue& data) {
            ++answer.calls;
            answer.error = error;
            answer.data = data;
        };
    };
    session_->request({"get_property", "no-such-property"}, keep(missing));
    session_->command({"set_property", "volume", 20});  // its reply goes to no callback
    session_->request({"set_property", "volume", "loud"}, keep(wrong_type));
    session_->request({"get_property", "pid"}, keep(pid));
    ASSERT_TRUE(
        wait_until([&] { return pid.calls > 0 && missing.calls > 0 && wrong_type.calls > 0; }, kTimeoutMs));
    ASSERT_TRUE(round_trip());
    EXPECT_EQ(pid.calls, 1);
    EXPECT_EQ(missing.calls, 1);
    EXPECT_EQ(wrong_type.calls, 1);
    EXPECT_EQ(pid.error, "success");
    EXPECT_EQ(pid.data.toInteger(), session_->pid());
    EXPECT_EQ(missing.error, "property not found");
    EXPECT_THAT(wrong_type.error.toStdString(), testing::Not(testing::AnyOf("success", "")));
}

// Every handler of a property gets each change once, however many observe it; other properties' changes
// reach none of them.
TEST_F(MpvSessionTest, PropertyChangesReachEveryHandlerOfThatNameOnce) {
    QList<int> first, second;
    QList<bool> mute;
    session_->observe("volume", [&](const QJsonValue& value) { first << value.toInt(); });
    session_->observe("volume", [&](const QJsonValue& value) { second << value.toInt(); });
    session_->observe("mute", [&](const QJsonValue& value) { mute << value.toBool(); });
    ASSERT_TRUE(wait_until([&] { return !first.isEmpty() && !mute.isEmpty(); }, kTimeoutMs))
        << "mpv reports each property's value when it is first observed";
    session_->set_property("volume", 40);
    ASSERT_TRUE(wait_until([&] { return first.contains(40); }, kTimeoutMs));
    ASSERT_TRUE(round_trip());
    EXPECT_EQ(first, (QList<int>{100, 40}));
    EXPECT_EQ(second, first);
    EXPECT_EQ(mute, QList<bool>{false});
}

TEST_F(MpvSessionTest, AMediaIsCurrentFromItsLoadToItsEndAndItsStateIsMpvs) {
    const QString song = testsupport::make_song_media(dir_.path(), "song.mpg", 1.0, 3);
    QSignalSpy playing(session_.get(), &MpvSession::playing);
    QSignalSpy ended(session_.get(), &MpvSession::ended);
    EXPECT_FALSE(session_->has_media());
    session_->load(song);
    EXPECT_TRUE(session_->has_media());
    ASSERT_TRUE(wait_until([&] { return playing.count() > 0; }, kTimeoutMs));
    EXPECT_TRUE(session_->media_open());
    EXPECT_TRUE(session_->started());
    EXPECT_EQ(session_->audio_track_count(), 3);
    EXPECT_EQ(session_->audio_track(), 1);
    EXPECT_FALSE(session_->single_stereo_track());
    EXPECT_TRUE(wait_until([&] { return session_->position() > 0.2; }, kTimeoutMs));
    EXPECT_NEAR(session_->duration(), 1.0, 0.1);

    ASSERT_TRUE(wait_until([&] { return ended.count() > 0; }, kTimeoutMs));
    ASSERT_TRUE(round_trip());
    EXPECT_EQ(playing.count(), 1);
    ASSERT_EQ(ended.count(), 1);
    EXPECT_TRUE(ended.first().at(0).toBool()) << "played to its end";
    EXPECT_FALSE(session_->has_media());
    EXPECT_EQ(session_->position(), 0);
    EXPECT_EQ(session_->audio_track_count(), 0);
}

TEST_F(MpvSessionTest, AFileMpvCannotOpenEndsWithMpvsWords) {
    QSignalSpy ended(session_.get(), &MpvSession::ended);
    QSignalSpy refused(session_.get(), &MpvSession::load_refused);
    session_->load(QDir(dir_.path()).filePath("missing.mpg"));
    ASSERT_TRUE(wait_until([&] { return ended.count() + refused.count() > 0; }, kTimeoutMs));
    ASSERT_TRUE(round_trip());
    EXPECT_EQ(refused.count(), 0) << "mpv takes the file into its playlist and then fails on it";
    ASSERT_EQ(ended.count(), 1);
    EXPECT_FALSE(ended.first().at(0).toBool());
    EXPECT_THAT(ended.first().at(1).toString().toStdString(), testing::HasSubstr("fail"));
}

// A media let go ends in mpv as well, but that end is no longer the current media's; nor does anything
// mpv still says of it count.
TEST_F(MpvSessionTest, AMediaLetGoIsNotReportedAsEnded) {
    const QString song = testsupport::make_song_media(dir_.path(), "song.mpg", 5.0);
    QSignalSpy playing(session_.get(), &MpvSession::playing);
    QSignalSpy ended(session_.get(), &MpvSession::ended);
    bool mpv_ended_it = false;
    QObject::connect(session_->process(), &MpvProcess::message, [&](const QJsonObject& message) {
        if (message.value("event").toString() == "end-file") mpv_ended_it = true;
    });
    session_->load(song);
    ASSERT_TRUE(wait_until([&] { return playing.count() > 0; }, kTimeoutMs));
    session_->let_go();
    EXPECT_FALSE(session_->has_media());
    EXPECT_EQ(session_->position(), 0);
    ASSERT_TRUE(wait_until([&] { return mpv_ended_it; }, kTimeoutMs));
    ASSERT_TRUE(round_trip());
    EXPECT_EQ(ended.count(), 0);
    EXPECT_EQ(session_->duration(), 0);
}

// An mpv that goes with a request unanswered: the session says so once, and the callback never runs.
TEST_F(MpvSessionTest, AnMpvThatGoesLeavesItsUnansweredCallbacksUncalled) {
    QSignalSpy gone(session_.get(), &MpvSession::gone);
    const auto pid = static_cast<pid_t>(session_->pid());
    ASSERT_EQ(kill(pid, SIGSTOP), 0);  // it can answer nothing from now on
    bool called = false;
    session_->request({"get_property", "pid"}, [&](const QString&, const QJsonValue&) { called = true; });
    ASSERT_EQ(kill(pid, SIGKILL), 0);
    ASSERT_TRUE(wait_until([&] { return gone.count() > 0; }, kTimeoutMs));
    QCoreApplication::processEvents();  // nothing more comes from an mpv that went
    EXPECT_FALSE(called);
    EXPECT_EQ(gone.count(), 1);
    EXPECT_EQ(session_->pid(), 0);
}

}  // namespace
}  // namespace playback
