// A libmpv handle whose libmpv runs in a media host process (karaoke-media-host).
//
// libmpv in the station's own process leaves about 9 MB behind after the first song, however well it is
// unloaded: libraries its dependencies bring in that can never be unloaded, and the pages it touched in
// the ones the station keeps. A hosted handle leaves nothing: the host exits when the handle is
// destroyed. The station calls the same mpv_* functions on it (mpv_calls.cpp sends each to its host),
// so the player does not know where its libmpv runs. The host draws pictures with libmpv's software
// renderer into a buffer shared with the station, which copies them to the caller's image.
//
// If the host dies (a decoder that crashed on a broken song), the media it was playing ends with an
// error, and the next call starts a new host and sets it up as the old one was (the options, hooks and
// observed properties, the last value set of each property, the render context); when none can be
// started, calls fail, and no new start is tried for five seconds.
//
// Thread: the GUI thread (the thread that started it), for every call. The wakeup and render update
// callbacks are called there too, from its event loop or at the end of a call; they may only queue work.
#pragma once

#include <mpv/client.h>
#include <mpv/render.h>
#include <sys/types.h>

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QSocketNotifier;

namespace playback {

class HostedMpv {
  public:
    // Starts a host; null (and why in *error) if it cannot be started or cannot load libmpv.
    static HostedMpv* start(QString* error);
    // The hosted handle behind a handle or render context the station holds, or null for libmpv's own.
    static HostedMpv* of(const mpv_handle* handle);
    static HostedMpv* of(const mpv_render_context* context);

    mpv_handle* handle() { return reinterpret_cast<mpv_handle*>(this); }
    mpv_render_context* render_context() { return reinterpret_cast<mpv_render_context*>(&render_side_); }

    int set_option_string(const char* name, const char* value);
    int initialize();
    int command(const char** args);
    int command_async(uint64_t reply_userdata, const char** args);
    int command_ret(const char** args, mpv_node* result);
    int get_property(const char* name, mpv_format format, void* data);
    int set_property(const char* name, mpv_format format, void* data);
    int set_property_string(const char* name, const char* value);
    int observe_property(uint64_t reply_userdata, const char* name, mpv_format format);
    int hook_add(uint64_t reply_userdata, const char* name, int priority);
    int hook_continue(uint64_t id);
    void set_wakeup_callback(void (*callback)(void*), void* data);
    mpv_event* wait_event(double timeout);
    // Ends the host and deletes this.
    void terminate_destroy();

    // The render context: software rendering only.
    int render_create(const mpv_render_param* params);
    void render_free();
    void set_update_callback(mpv_render_update_fn callback, void* data);
    uint64_t render_update();
    int render(const mpv_render_param* params);
    void report_swap();

    HostedMpv(const HostedMpv&) = delete;
    HostedMpv& operator=(const HostedMpv&) = delete;

  private:
    HostedMpv() = default;
    ~HostedMpv();

    bool spawn(QString* error);
    // Sends one call and waits for its reply (into *reply); on the host's death, false and the host is
    // taken as gone. A call made while no host runs first starts one and replays the setup.
    bool call(const QByteArray& message, QByteArray* reply, int timeout_ms, int fd = -1);
    int call_status(const QByteArray& message, bool keep = false, const std::string& property = {});
    bool ensure_host();
    void host_gone();
    void reap();
    void on_readable();
    void handle_notice(const QByteArray& message);
    void run_callbacks();
    void clear_event();

    struct RenderSide {
        HostedMpv* owner;
    } render_side_{this};

    int socket_ = -1;
    pid_t pid_ = 0;
    std::unique_ptr<QSocketNotifier> notifier_;
    int restarts_ = 0;
    QDeadlineTimer retry_after_{0};  // no new host before it expires, after one could not be started

    // What a new host must be told to stand where the last one stood.
    std::vector<QByteArray> setup_;
    std::map<std::string, QByteArray> properties_;
    bool render_wanted_ = false;

    void (*wakeup_)(void*) = nullptr;
    void* wakeup_data_ = nullptr;
    mpv_render_update_fn update_ = nullptr;
    void* update_data_ = nullptr;
    bool wakeup_due_ = false;
    bool frame_due_ = false;

    // The entry the host had open, ended with an error if the host dies with it.
    int64_t open_entry_ = 0;
    int64_t lost_entry_ = 0;

    // The shared frame buffer.
    int frame_fd_ = -1;
    void* frame_ = nullptr;
    size_t frame_size_ = 0;
    bool frame_sent_ = false;

    // The last event wait_event answered, and what it points to.
    mpv_event event_{};
    mpv_event_property property_{};
    std::string property_name_;
    union {
        int flag;
        int64_t int64;
        double number;
        char* string;
        mpv_node node;
    } property_value_{};
    mpv_event_start_file start_{};
    mpv_event_end_file end_{};
    mpv_event_hook hook_{};
    std::string hook_name_;
    mpv_event_command command_{};
};

}  // namespace playback
