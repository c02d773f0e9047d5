// Which files the station plays as songs, and where a media address points.
//
// One media address is one song: it must name a regular, readable local file by its full path that is
// neither named nor written as a list of other files. Everything else (folders, devices, addresses of
// other protocols, relative names mpv might take for one, playlists, cue sheets, EDL and ffconcat lists)
// never reaches mpv, which would play whatever such a file lists.
#pragma once

#include <QString>

namespace playback {

// The path that a media address names as it is written: "file://" + the path as the station writes it
// (not percent-encoded, so "%" and "#" are part of the name), or a plain path; either may be in Windows
// form.
QString given_path_of(const QString& url);
// The local path that a media address names (a Windows-form path mapped by the station's drive map).
QString local_path_of(const QString& url);

enum class SongFileProblem {
    kNone,
    kMissing,     // no file there, or not the full path of a local file
    kUnreadable,  // the file (or a folder on the way) cannot be read
    kNotASong,    // not one media file: a folder, a device, a list of other files
};

struct SongFileCheck {
    SongFileProblem problem = SongFileProblem::kNone;
    QString why;  // the reason in words for the log; empty with kNone
};

// What keeps the file at the local `path` from being one song. Reads at most its first 4 KB.
SongFileCheck check_song_file(const QString& path);

}  // namespace playback
