// The audio filters a song's sound goes through in mpv ("af"): the channel filter of a media whose sound
// is one stereo track (old karaoke discs: the music alone on one channel, the music with the vocal on
// the other), and the key's pitch filter. The values here only say what mpv is to be told; the player
// sends it.
//
// AudioFilterChain follows the chain mpv holds for one media, so that a change of the channel or the key
// while the song plays is heard at once and without a gap: mpv keeps the filters of a new chain that are
// the same as before, so a change of one leaves the other's sound alone; a new channel fades over in
// 30 ms (one channel taking the other's place would jump and click); and the key's filter, once in the
// chain, stays for the rest of the song and takes each new key in place (made anew, it would hold the
// sound back while it fills). Rubber Band keeps the tempo: the song ends when it would have.
#pragma once

#include <QByteArray>
#include <optional>

namespace playback {

// Which channel of a single stereo track both speakers play, or both as recorded.
enum class StereoChannel { kBoth, kLeft, kRight };

// What the guests chose for the sound: the channel, and the key in semitones from the recorded one.
struct AudioChoice {
    StereoChannel channel = StereoChannel::kBoth;
    int key_shift = 0;
};

// The chain a media opens with: its channel filter where it is one stereo track (none for both
// channels), then the key's filter (none at the recorded key). Empty for no filter at all.
QByteArray opening_audio_filters(const AudioChoice& choice, bool single_stereo);

// The pitch scale of a key `semitones` from the recorded one, as the key's filter takes it ("1.122462").
QByteArray pitch_scale_of(int semitones);

class AudioFilterChain {
  public:
    // What mpv must be told to have the chain follow a choice: a new "af" (the whole chain, as text), a
    // new pitch scale for the key's filter ("af-command key set-pitch"), both, or neither.
    struct Change {
        std::optional<QByteArray> filters;
        std::optional<QByteArray> pitch;
        bool operator==(const Change&) const = default;
    };

    // A new media, opening: what its chain is is not known yet.
    void forget();
    // The media opened with the chain of `opened` (opening_audio_filters() of it); its sound is one
    // stereo track or not. `now` is the choice at this moment, which may have changed since.
    void opened_with(const AudioChoice& opened, bool single_stereo, const AudioChoice& now);
    // The media opened with a chain no one reported: the next follow() sets the whole chain.
    void opened_unknown(const AudioChoice& now);
    // Whether the chain of the current media is known (opened_with or opened_unknown since forget()).
    bool known() const { return known_; }

    // The change that makes the media's sound follow `wanted`; the chain then counts as changed so. A
    // media that is not one stereo track has no channel filter, whatever the channel chosen.
    Change follow(const AudioChoice& wanted, bool single_stereo);

    // mpv's "af" as last set (empty: no filter); meaningless while not known().
    const QByteArray& filters() const { return filters_; }

  private:
    bool known_ = false;
    StereoChannel heard_channel_ = StereoChannel::kBoth;  // where the channel filter ends up
    QByteArray channel_filter_;                           // its entry in the chain; empty when none
    QByteArray key_filter_;     // the key filter's entry as it was made; empty when none
    QByteArray key_pitch_;      // the pitch scale the key filter plays at
    QByteArray filters_;        // the chain as mpv holds it
    bool filters_set_ = false;  // filters_ is what mpv holds (not so after opened_unknown)
};

}  // namespace playback
