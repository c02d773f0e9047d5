// karaoke-media-host: libmpv for one player of the station, in a process of its own.
//
// The station starts one for each player that draws its picture in software or plays without one
// (playback/media_host_client), with the end of a socket pair as descriptor 3. Every libmpv call of
// the player arrives here as a message and is made on this process's libmpv; the pictures are drawn
// into a frame buffer the station shares with it. When the player goes, the host destroys its handle
// and exits, and every page libmpv and its hundred libraries touched goes with the process: memory
// back on the menu is what it was before the song. A decoder that crashes on a broken song takes only
// the host down.
//
// The host speaks only to its station: it reads nothing else, and dies with it (the socket's end, or
// the parent's death signal).
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <atomic>
#include <clocale>
#include <mutex>
#include <string>
#include <vector>

#include "playback/media_host_wire.h"
#include "playback/mpv_library.h"

namespace {

using playback::wire::Kind;
using playback::wire::Reader;
using playback::wire::Writer;

constexpr int kSocket = 3;

std::mutex g_send_lock;
std::atomic<bool> g_wakeup_sent{false};
std::atomic<bool> g_frame_sent{false};

void send(Writer& message) {
    const std::lock_guard<std::mutex> hold(g_send_lock);
    playback::wire::send_message(kSocket, message.finish());
}

// On libmpv's threads: one notice until the station next asks, however many events come meanwhile.
void on_wakeup(void*) {
    if (g_wakeup_sent.exchange(true)) return;
    Writer notice(Kind::kWakeup);
    send(notice);
}

void on_frame(void*) {
    if (g_frame_sent.exchange(true)) return;
    Writer notice(Kind::kFrame);
    send(notice);
}

std::vector<std::string> read_strings(Reader& in) {
    const int32_t count = in.i32();
    std::vector<std::string> list;
    for (int32_t i = 0; i < count && in.ok(); ++i) list.push_back(in.str());
    return list;
}

// A null-terminated list over list, as libmpv's commands take it.
std::vector<const char*> pointers(const std::vector<std::string>& list) {
    std::vector<const char*> out;
    for (const std::string& text : list) out.push_back(text.c_str());
    out.push_back(nullptr);
    return out;
}

union Value {
    int flag;
    int64_t int64;
    double number;
    char* string;
    mpv_node node;
};

// The frame buffer the station shares, mapped here as it last sent it.
struct FrameBuffer {
    void* data = nullptr;
    size_t size = 0;
    void replace(int fd, size_t new_size) {
        if (data) munmap(data, size);
        data = nullptr;
        size = 0;
        if (fd >= 0 && new_size > 0) {
            void* mapped = mmap(nullptr, new_size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
            if (mapped != MAP_FAILED) {
                data = mapped;
                size = new_size;
            }
        }
        if (fd >= 0) close(fd);
    }
};

}  // namespace

int main() {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() == 1) return 1;  // the station is gone already
    signal(SIGPIPE, SIG_IGN);
    setlocale(LC_NUMERIC, "C");  // libmpv refuses any other numeric locale

    playback::MpvLibraryUse library;
    const playback::MpvFunctions& mpv = playback::mpv_functions();
    mpv_handle* handle = mpv.create ? mpv.create() : nullptr;
    {
        Writer hello(Kind::kHello);
        const QByteArray why = handle ? QByteArray()
                                      : (mpv.create ? QByteArray("mpv_create failed")
                                                    : playback::MpvLibraryUse::error().toUtf8());
        hello.i32(handle ? 0 : MPV_ERROR_UNINITIALIZED).str(why.constData());
        send(hello);
    }
    if (!handle) return 1;
    mpv.set_wakeup_callback(handle, &on_wakeup, nullptr);

    mpv_render_context* render = nullptr;
    FrameBuffer frame;
    QByteArray message;
    bool destroying = false;
    while (!destroying) {
        int fd = -1;
        if (!playback::wire::read_message(kSocket, message, -1, &fd)) break;
        Reader in(message);
        Writer reply(Kind::kReply);
        switch (in.kind()) {
            case Kind::kSetOption: {
                const std::string name = in.str();
                const std::string value = in.str();
                reply.i32(mpv.set_option_string(handle, name.c_str(), value.c_str()));
                break;
            }
            case Kind::kInitialize:
                reply.i32(mpv.initialize(handle));
                break;
            case Kind::kCommand: {
                const std::vector<std::string> args = read_strings(in);
                std::vector<const char*> list = pointers(args);
                reply.i32(mpv.command(handle, list.data()));
                break;
            }
            case Kind::kCommandAsync: {
                const uint64_t id = in.u64();
                const std::vector<std::string> args = read_strings(in);
                std::vector<const char*> list = pointers(args);
                reply.i32(mpv.command_async(handle, id, list.data()));
                break;
            }
            case Kind::kCommandRet: {
                const std::vector<std::string> args = read_strings(in);
                std::vector<const char*> list = pointers(args);
                mpv_node result{};
                const int status = mpv.command_ret(handle, list.data(), &result);
                reply.i32(status);
                if (status >= 0) {
                    reply.node(result);
                    mpv.free_node_contents(&result);
                }
                break;
            }
            case Kind::kGetProperty: {
                const std::string name = in.str();
                const auto format = static_cast<mpv_format>(in.i32());
                if (format == MPV_FORMAT_STRING || format == MPV_FORMAT_OSD_STRING) {
                    reply.i32(MPV_ERROR_PROPERTY_FORMAT);  // the station reads strings as nodes
                    break;
                }
                Value value{};
                const int status = mpv.get_property(handle, name.c_str(), format, &value);
                reply.i32(status);
                if (status >= 0) {
                    reply.value(format, &value);
                    if (format == MPV_FORMAT_NODE) mpv.free_node_contents(&value.node);
                }
                break;
            }
            case Kind::kSetProperty: {
                const std::string name = in.str();
                const auto format = static_cast<mpv_format>(in.i32());
                Value value{};
                in.value(format, &value);
                reply.i32(mpv.set_property(handle, name.c_str(), format, &value));
                playback::wire::free_value(format, &value);
                break;
            }
            case Kind::kSetPropertyString: {
                const std::string name = in.str();
                const std::string value = in.str();
                reply.i32(mpv.set_property_string(handle, name.c_str(), value.c_str()));
                break;
            }
            case Kind::kObserveProperty: {
                const uint64_t id = in.u64();
                const std::string name = in.str();
                const auto format = static_cast<mpv_format>(in.i32());
                reply.i32(mpv.observe_property(handle, id, name.c_str(), format));
                break;
            }
            case Kind::kHookAdd: {
                const uint64_t id = in.u64();
                const std::string name = in.str();
                const int32_t priority = in.i32();
                reply.i32(mpv.hook_add(handle, id, name.c_str(), priority));
                break;
            }
            case Kind::kHookContinue:
                reply.i32(mpv.hook_continue(handle, in.u64()));
                break;
            case Kind::kWaitEvent: {
                const double timeout = in.f64();
                g_wakeup_sent = false;  // before looking: an event after this sends a new notice
                reply.event(*mpv.wait_event(handle, timeout));
                break;
            }
            case Kind::kRenderCreate: {
                if (render) {
                    reply.i32(MPV_ERROR_INVALID_PARAMETER);
                    break;
                }
                char api_type[] = MPV_RENDER_API_TYPE_SW;
                mpv_render_param params[] = {
                    {MPV_RENDER_PARAM_API_TYPE, api_type},
                    {MPV_RENDER_PARAM_INVALID, nullptr},
                };
                const int status = mpv.render_context_create(&render, handle, params);
                if (status < 0) {
                    render = nullptr;
                } else {
                    mpv.render_context_set_update_callback(render, &on_frame, nullptr);
                }
                reply.i32(status);
                break;
            }
            case Kind::kRenderFree:
                if (render) {
                    mpv.render_context_set_update_callback(render, nullptr, nullptr);
                    mpv.render_context_free(render);
                    render = nullptr;
                }
                reply.i32(0);
                break;
            case Kind::kRenderUpdate:
                g_frame_sent = false;
                reply.u64(render ? mpv.render_context_update(render) : 0);
                break;
            case Kind::kRenderFrame: {
                int size[2] = {in.i32(), in.i32()};
                size_t stride = static_cast<size_t>(in.u64());
                const std::string format = in.str();
                int block = in.i32();
                const auto buffer_size = static_cast<size_t>(in.u64());
                if (fd >= 0) {
                    frame.replace(fd, buffer_size);
                    fd = -1;
                }
                const bool fits = size[0] > 0 && size[1] > 0 && stride >= static_cast<size_t>(size[0]) * 4 &&
                                  stride * static_cast<size_t>(size[1]) <= frame.size;
                if (!frame.data) {
                    reply.i32(MPV_ERROR_NOMEM);
                    break;
                }
                if (!render || !fits) {
                    reply.i32(MPV_ERROR_INVALID_PARAMETER);
                    break;
                }
                mpv_render_param params[] = {
                    {MPV_RENDER_PARAM_SW_SIZE, size},
                    {MPV_RENDER_PARAM_SW_FORMAT, const_cast<char*>(format.c_str())},
                    {MPV_RENDER_PARAM_SW_STRIDE, &stride},
                    {MPV_RENDER_PARAM_SW_POINTER, frame.data},
                    {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block},
                    {MPV_RENDER_PARAM_INVALID, nullptr},
                };
                reply.i32(mpv.render_context_render(render, params));
                break;
            }
            case Kind::kRenderReportSwap:
                if (render) mpv.render_context_report_swap(render);
                reply.i32(0);
                break;
            case Kind::kDestroy:
                destroying = true;
                break;
            default:
                reply.i32(MPV_ERROR_NOT_IMPLEMENTED);
                break;
        }
        if (fd >= 0) close(fd);
        if (destroying) break;
        send(reply);
    }
    if (render) {
        mpv.render_context_set_update_callback(render, nullptr, nullptr);
        mpv.render_context_free(render);
    }
    mpv.set_wakeup_callback(handle, nullptr, nullptr);
    mpv.terminate_destroy(handle);
    frame.replace(-1, 0);
    if (destroying) {
        Writer done(Kind::kReply);
        done.i32(0);
        send(done);
    }
    return 0;
}
