// libmpv, loaded while a player needs it and unloaded when the last player has gone.
//
// The station is not linked with libmpv: it brings in about a hundred libraries (every decoder,
// demuxer, filter and encoder of FFmpeg, and their own dependencies), whose pages stay in the program's
// memory for as long as they are mapped. Loaded only while a song, a recording or a preview plays, they
// cost nothing on the idle menu and are released after singing. The mpv_* functions the station calls
// are defined in mpv_library.cpp and forward to the loaded library; a call while it is not loaded fails
// as libmpv fails (mpv_create answers null, the others an error or nothing).
//
// A few of libmpv's dependencies cannot be unloaded once loaded (C++ libraries with unique symbols,
// libpulse); they stay, small, after the first song.
//
// Thread: any. The count is kept under a lock; the library is loaded by the first MpvLibraryUse and
// unloaded by the destructor of the last, which must come after every mpv handle made through it is
// destroyed (mpv_terminate_destroy joins libmpv's threads).
#pragma once

#include <QString>

namespace playback {

class MpvLibraryUse {
  public:
    MpvLibraryUse();
    ~MpvLibraryUse();
    MpvLibraryUse(const MpvLibraryUse&) = delete;
    MpvLibraryUse& operator=(const MpvLibraryUse&) = delete;

    // Why libmpv is not loaded (mpv_library_loaded() false while a use lives): it could not be found, or
    // is of another major API version, or lacks a function.
    static QString error();
};

// Whether libmpv is in the program now.
bool mpv_library_loaded();

}  // namespace playback
