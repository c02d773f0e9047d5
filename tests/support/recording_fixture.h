// A station with the player singing and the mixer panel over it, for the recording tests; the level of
// recorded sound; this test program run again in a child process; and a file size limit that makes
// writes fail the way a full disk does.
#pragma once

#include <sys/resource.h>

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <memory>
#include <string>

#include "playback/player.h"
#include "sound/mixer_menu.h"
#include "support/station_fixture.h"

namespace testsupport {

struct SoundLevel {
    int peak = 0;      // largest sample, absolute
    double rms = 0.0;  // root mean square of the samples
};

// The level of 16-bit little-endian samples.
SoundLevel sound_level(const QByteArray& sound16);

// Makes `child` this test program running the one test `test` ("Suite.Name"), with `environment` added
// to this process's; the caller starts it. For what needs a process of its own: Qt keeps its first
// sound-server connection for the whole process, and a take may be killed mid-song.
void set_up_child_test(QProcess& child, const QString& test, const QProcessEnvironment& environment);

// Runs that child to its end (a minute at most) and answers its output; adds a failure to the calling
// test unless the child's test passed.
std::string run_child_test(const QString& test, const QProcessEnvironment& environment);

// While it lives, this process may write no file past `bytes`: writes that would pass it fail (EFBIG,
// the signal SIGXFSZ ignored) as they do on a full disk, without a file system of that size.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(qint64 bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    rlimit previous_{};
    void (*previous_handler_)(int) = nullptr;
};

class PlayingStationTest : public StationTest {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Adds a song of `seconds` with its own media and queues it.
    void queue(const QString& number, const QString& title, double seconds);
    // Opens the player with the mixer panel over it and waits for the head song to play; `starts`
    // counts the songs the player starts (a resume after a pause is not a start).
    void open_and_play();
    // Waits for the player's media to play.
    bool playing() const;
    // The files in the recordings folder.
    QStringList recordings() const;
    QString record_folder() const;

    int16_t singer = 0;
    // Setting.ini as the station read it: the player opens with a copy, the fixture's mixer panel uses it.
    core::Settings settings;
    std::unique_ptr<playback::player> p;
    std::unique_ptr<sound::mixer_menu> mixer;
    int starts = 0;
    int last_state = playback::MediaPlayer::kUndefined;
};

}  // namespace testsupport
