// score_session: scoring one song after another while the player sings the queue.
//
// When a song starts, the reference of its media file is analysed on a thread of its own (or read back
// from the station folder's score/ folder), and the singer's input is read from the recorder's input
// (PULSE_SOURCE, else the sound server's default source) at kRate mono, whether or not a take is being
// recorded. Each 10 ms frame of it is placed at the song's own time (its time on the input's own
// sample count, against the media's position as it started or resumed; frames while it is paused are
// dropped), so that the input's buffering delays nothing, with the key change and the audio choice
// of that moment. When the song leaves, the frames are scored against the reference
// (singing_score.h); frames heard while the guests' audio choice played the guide vocal do not count.
//
// Scoring is on when Setting.ini's `Score` line says so (score_available()); the guests turn it off
// and on again from the mixer panel (scoring_on()); each player starts a session of its own, which reads the
// line afresh. Owned by the player, user-interface thread.
#pragma once

#include <QAudioSource>
#include <QElapsedTimer>
#include <QIODevice>
#include <QObject>
#include <QPointer>
#include <functional>
#include <future>
#include <memory>
#include <vector>

#include "sound/score/guide_reference.h"
#include "sound/score/pitch_track.h"
#include "sound/score/singing_score.h"

namespace sound::score {

// How long the end of a song waits for an analysis still running.
inline constexpr int kReferenceWaitMs = 400;

class ScoreSession : public QObject {
    Q_OBJECT
  public:
    // What the session asks of the player: whether its song plays, the song's position in seconds,
    // the song's key change in semitones and the guests' audio choice (1..3).
    struct Song {
        std::function<bool()> playing;
        std::function<double()> position;
        std::function<int()> key;
        std::function<int()> choice;
    };
    // Reads Setting.ini's `Score` line: scoring is available as it says, and on when available.
    explicit ScoreSession(Song song, QObject* parent = nullptr);
    ~ScoreSession() override;

    // The venue scores the singing (Setting.ini `Score = 1`), and the guests' own choice over it.
    bool score_available() const { return available_; }
    bool scoring_on() const;
    void set_scoring_on(bool on) { on_ = on; }

    // The song of `media_path` starts: a new score begins (nothing while scoring is off).
    void song_started(const QString& media_path);
    // The song played to its end.
    void song_ended() { ended_ = true; }
    // The song left: its score (none, perhaps with a note, where a number means nothing), and the
    // input is closed. Nothing when no song was being scored, when a song that did not end was never
    // heard playing (a broken file), or when its analysis is not done within kReferenceWait.
    ScoreResult song_left();

  private:
    void read_input();
    void stop_input();

    struct Frame {
        float pitch;
        int8_t key;
        int8_t choice;  // the audio choice at that moment; 0 while the song did not play
    };
    Song song_;
    bool available_ = false;
    bool on_ = false;
    bool running_ = false;
    bool ended_ = false;
    bool was_playing_ = false;
    QElapsedTimer clock_;      // since the input started; its samples are timed by their count on it
    double offset_ = 0;        // the song's position less clock_, in seconds, since it last resumed
    std::size_t tracked_ = 0;  // frames the tracker has made from the input so far
    std::future<GuideReference> reference_;
    // Analyses still running after their song left (a file ffmpeg is slow on): kept until they end, as
    // a future of std::async waits for its thread when it goes.
    std::vector<std::future<GuideReference>> unfinished_;
    std::unique_ptr<QAudioSource> source_;
    QPointer<QIODevice> input_;
    std::unique_ptr<PitchTracker> tracker_;
    std::vector<float> pitches_;  // scratch: frames of the last block read
    std::vector<Frame> frames_;
};

}  // namespace sound::score
