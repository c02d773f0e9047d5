// Real media for tests, made with ffmpeg, and a bounded wait for what the media player does.
//
// Each kind of file is made once per test program and copied into the folder a test asks for, so a
// test owns its copy (it may rename, delete or lock it) and programs running in parallel share nothing.
// A missing ffmpeg, or ffmpeg failing, throws std::runtime_error naming the cause: the test fails
// there with that message.
#pragma once

#include <QString>
#include <functional>

namespace testsupport {

// `folder`/`name`: a 320 x 240 test-pattern video of `seconds` (MPEG-1 video at 25 frames a second,
// the container chosen by the name's extension, ".mpg" as the catalog's songs) with `audio_tracks`
// audio tracks (0 for none), track i a sine tone of 440 + 220 * (i - 1) Hz (440, 660, 880, ...).
// `title_text`, when given, is drawn in the middle of the picture (Chinese too). Returns the full path.
QString make_song_media(const QString& folder, const QString& name, double seconds = 1.5,
                        int audio_tracks = 3, const QString& title_text = {});

// `folder`/`name`: the same test-pattern video with one stereo audio track, a sine tone of `left_hz` on
// the left channel and one of `right_hz` on the right, as old karaoke discs carry the music alone on one
// channel and the music with the vocal on the other. Returns the full path.
QString make_stereo_song_media(const QString& folder, const QString& name, double seconds, int left_hz = 300,
                               int right_hz = 1000);

// `folder`/`name`: the same test-pattern video (Matroska, whatever the name says) with two audio tracks of
// different shapes: track 1 stereo, marked as the default one, a 440 Hz tone on both channels; track 2
// mono, not marked, a 330 Hz tone. Returns the full path.
QString make_stereo_and_mono_song_media(const QString& folder, const QString& name, double seconds);

// `folder`/`name`: a silent 320 x 240 video of `seconds` whose top half is pure red and bottom half pure
// blue, to tell a picture drawn upside down or with red and blue swapped. Returns the full path.
QString make_two_colour_media(const QString& folder, const QString& name, double seconds);

// `folder`/`name`: sound only, a 440 Hz tone of `seconds`, 44100 Hz stereo, coded as the extension
// says (".wav": 16-bit PCM, as the station's recordings). Returns the full path.
QString make_audio_media(const QString& folder, const QString& name, double seconds = 1.0);

// `folder`/`name`: 64 KiB of fixed pseudo-random bytes, a file that no media engine can play whatever
// its name. Returns the full path.
QString make_not_media(const QString& folder, const QString& name);

// Handles events until `done` answers true or `timeout_ms` of real time have passed; answers `done`'s
// last answer.
bool wait_until(const std::function<bool()>& done, int timeout_ms = 5000);

}  // namespace testsupport
