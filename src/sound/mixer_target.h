// MixerTarget: what the mixer panel works on, the song that plays. The player hands one over when the
// control strip opens the panel, so sound/ needs nothing of playback/. User-interface thread only.
#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>

namespace sound {

class MixerTarget {
  public:
    virtual ~MixerTarget() = default;

    // The window the panel floats over; it outlives the panel.
    virtual QWidget* panel_parent() = 0;
    // The music volume of the song, 0..100; a new volume is clamped there.
    virtual int music_volume() const = 0;
    virtual void set_music_volume(int volume) = 0;
    // The song plays (not paused, not between songs).
    virtual bool song_playing() const = 0;
    // The key of the song in semitones from its own, at the same tempo; a new key is clamped to the
    // range the player offers (-6..+6). Every new song starts at 0.
    virtual int key() const = 0;
    virtual void set_key(int semitones) = 0;
    // The guests' audio choice, 1..3: the track (or, on one stereo track, the side) the song plays;
    // the player applies a new choice on its next poll.
    virtual int audio_track() const = 0;
    virtual void set_audio_track(int index) = 0;
    // Scoring: whether the venue scores the singing at all, and the guests' choice over it.
    virtual bool score_available() const = 0;
    virtual bool scoring_on() const = 0;
    virtual void set_scoring_on(bool on) = 0;
    // The keys that act in every in-play window ("*", "/"); true when it took the key.
    virtual bool hot_key(int16_t key) = 0;
    // Sings the song again from its start after a pause with the picture; `before_start` runs with the
    // video on show just before it starts. False when the player closed during the pause.
    virtual bool restart_song(const std::function<void()>& before_start) = 0;
};

}  // namespace sound
