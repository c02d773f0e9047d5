// libmpv, loaded while something in this process needs it and unloaded when the last user has gone.
//
// Neither the station nor its media host is linked with libmpv: it brings in about a hundred libraries
// (every decoder, demuxer, filter and encoder of FFmpeg, and their own dependencies), whose pages stay
// in a program's memory for as long as they are mapped. The media host (src/app/media_host.cpp) loads
// it for its one player; the station loads it only for a player that draws with OpenGL, or when no
// host can be started. The mpv_* functions the station calls are defined in mpv_calls.cpp; on
// libmpv's own handles they call through mpv_functions(), and a call while the library is not loaded
// fails as libmpv fails (mpv_create answers null, the others an error or nothing).
//
// A few of libmpv's dependencies cannot be unloaded once loaded (C++ libraries with unique symbols,
// GLib); in the station they stay after the first song drawn with OpenGL.
//
// Thread: any. The count is kept under a lock; the library is loaded by the first MpvLibraryUse and
// unloaded by the destructor of the last, which must come after every mpv handle made through it is
// destroyed (mpv_terminate_destroy joins libmpv's threads).
#pragma once

#include <mpv/client.h>
#include <mpv/render.h>

#include <QString>

namespace playback {

// The functions of libmpv the station calls (without their mpv_ prefix): the table of pointers and
// its look-up are both made from this one list.
#define KARAOKE_MPV_FUNCTIONS(X)          \
    X(client_api_version)                 \
    X(create)                             \
    X(initialize)                         \
    X(terminate_destroy)                  \
    X(set_option_string)                  \
    X(command)                            \
    X(command_async)                      \
    X(command_ret)                        \
    X(free_node_contents)                 \
    X(get_property)                       \
    X(set_property)                       \
    X(set_property_string)                \
    X(observe_property)                   \
    X(hook_add)                           \
    X(hook_continue)                      \
    X(set_wakeup_callback)                \
    X(wait_event)                         \
    X(render_context_create)              \
    X(render_context_free)                \
    X(render_context_render)              \
    X(render_context_report_swap)         \
    X(render_context_set_update_callback) \
    X(render_context_update)

// The functions of the loaded library; all null while it is not loaded.
struct MpvFunctions {
#define KARAOKE_MPV_POINTER(name) decltype(&::mpv_##name) name = nullptr;
    KARAOKE_MPV_FUNCTIONS(KARAOKE_MPV_POINTER)
#undef KARAOKE_MPV_POINTER
};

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

// The loaded library's functions. Unchanged while an MpvLibraryUse lives.
const MpvFunctions& mpv_functions();

// Whether libmpv is in the program now.
bool mpv_library_loaded();

}  // namespace playback
