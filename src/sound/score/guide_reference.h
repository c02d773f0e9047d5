// guide_reference: the guide vocal (原唱) of a song's media file, as the singing score compares with.
//
// A KTV file carries the guide on one audio track of several, or on one channel of a stereo track,
// and the accompaniment alone on another. The station decodes the audio with a child `ffmpeg` (and asks
// `ffprobe` what the file holds), finds the side with the stronger sung pitch (or the one Setting.ini's
// `ScoreGuide` names), takes the voice as that side minus the accompaniment where the other side is
// the accompaniment alone, and makes its pitch frames. One mono track, or sides with no difference,
// give no guide. The result is kept in the station folder's score/ folder, keyed by the file's path,
// size and time, so the next playing of the song needs no analysis.
//
// analyse_guide() blocks for the length of the analysis (about a second for a 4-minute song); the
// player runs it on a thread of its own. Any thread.
#pragma once

#include <QString>
#include <optional>
#include <vector>

namespace sound::score {

// Which sound of the file the guests hear for an audio choice (1..3, as the player applies it), and
// whether that carries the guide vocal.
struct GuideLayout {
    int tracks = 0;       // audio tracks of the file
    bool stereo = false;  // one track of two channels: the sides are its channels
    int guide_side = 0;   // track 1..tracks, or on a stereo track 1 left, 2 right; 0: no guide found
    // Whether audio choice `choice` makes the guide vocal heard from the speakers.
    bool guide_heard(int choice) const;
};

struct GuideReference {
    GuideLayout layout;
    std::vector<float> frames;  // pitch frames of the voice; empty without a guide vocal
    bool has_guide() const { return layout.guide_side != 0 && !frames.empty(); }
};

// The sides of a song's sound, mono at kRate, as analyse_guide() reads them (tests use it directly).
// `named_side`: the side Setting.ini names (0: found from the sound).
GuideReference reference_of_sides(const std::vector<std::vector<float>>& sides, bool stereo, int named_side);

// The reference of `media_path`: from `cache_folder` when made before for this very file, else made
// now and kept there (`cache_folder` empty: not kept). A file that cannot be read has no guide.
GuideReference analyse_guide(const QString& media_path, const QString& cache_folder, int named_side = 0);

// The side Setting.ini's `ScoreGuide` line names (a track number, or L / R), 0 without one; and the
// `Score` line (on when not 0).
int named_guide_side();
bool score_setting();

}  // namespace sound::score
