// A station with the player singing and the mixer panel over it, for the recording tests; and the
// level of recorded sound.
#pragma once

#include <QByteArray>
#include <QStringList>
#include <memory>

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
    std::unique_ptr<playback::player> p;
    std::unique_ptr<sound::mixer_menu> mixer;
    int starts = 0;
    int last_state = playback::MediaPlayer::kUndefined;
};

}  // namespace testsupport
