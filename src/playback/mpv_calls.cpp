// The libmpv functions the station calls. A handle made by a media host (HostedMpv) sends each call to
// its host; any other handle is libmpv's own, in this process, and the call goes to the loaded library.
// Every caller of the library holds an MpvLibraryUse while it has such a handle, so the table does not
// change under a call.
//
// Nodes the station receives are always the station's own (wire::free_node releases them): one from the
// loaded library is copied and given back to it at once.
#include <mpv/client.h>
#include <mpv/render.h>

#include "playback/media_host_client.h"
#include "playback/media_host_wire.h"
#include "playback/mpv_library.h"

using playback::HostedMpv;
using playback::mpv_functions;

namespace {

// A node of the loaded library, made the station's own.
void adopt(mpv_node* node) {
    // The copy is complete in the writer's buffer before the library's node is freed. It is read
    // back from byte 4 of the finished message, so that offset has to change together with
    // whatever Writer puts ahead of the node.
    playback::wire::Writer copy(playback::wire::Kind::kReply);
    copy.node(*node);
    // Has to come between the copy and the read back: the next line overwrites the node, and
    // freeing later would leak the library's contents and hand the station's copy to libmpv's
    // allocator. The pointer needs no null test, as adopt() runs only after another call through
    // the same table succeeded.
    mpv_functions().free_node_contents(node);
    playback::wire::Reader(copy.finish().mid(4)).node(*node);
}

}  // namespace

extern "C" {

mpv_handle* mpv_create(void) {
    // There is no handle yet to choose a route by, so this makes handles of the loaded library
    // only.
    return mpv_functions().create ? mpv_functions().create() : nullptr;
}

int mpv_initialize(mpv_handle* ctx) {
    // The host is asked first because a hosted handle is no object of libmpv's and must not reach
    // the library. Below, testing the one pointer is enough: load() fills the table only when
    // every function was found, and unload() clears it whole.
    if (HostedMpv* hosted = HostedMpv::of(ctx)) return hosted->initialize();
    return mpv_functions().initialize ? mpv_functions().initialize(ctx) : MPV_ERROR_UNINITIALIZED;
}

void mpv_terminate_destroy(mpv_handle* ctx) {
    if (HostedMpv* hosted = HostedMpv::of(ctx)) return hosted->terminate_destroy();
    // Has to run while an MpvLibraryUse still lives. Once unload() has cleared the table this does
    // nothing, and the handle would not be ended.
    if (mpv_functions().terminate_destroy) mpv_functions().terminate_destroy(ctx);
}

int mpv_set_option_string(mpv_handle* ctx, const char* name, const char* data) {
    if (HostedMpv* hosted = HostedMpv::of(ctx)) return hosted->set_option_string(name, data);
    return mpv_functions().set_option_string ? mpv_functions().set_option_string(ctx, name, data)
                                             : MPV_ERROR_UNINITIALIZED;
}

int mpv_command(mpv_handle* ctx, const char** args) {
    if (HostedMpv* hosted = HostedMpv::of(ctx)) return hosted->command(args);
    return mpv_functions().command ? mpv_functions().command(ctx, args) : MPV_ERROR_UNINITIALIZED;
}

int mpv_command_async(mpv_handle* ctx, uint64_t reply_userdata, const char** args) {
    // The status only tells whether the command was queued; its outcome arrives later through
    // mpv_wait_event, carrying reply_userdata.
    if (HostedMpv* hosted = HostedMpv::of(ctx)) return hosted->command_async(reply_userdata, args);
    return mpv_functions().command_async ? mpv_functions().command_async(ctx, reply_userdata, args)
                                         : MPV_ERROR_UNINITIALIZED;
}

int mpv_command_ret(mpv_handle* ctx, const char** args, mpv_node* result) {
    if (HostedMpv* hosted = HostedMpv::of(ctx)) return hosted->command_ret(args, result);
    if (!mpv_functions().command_ret) return MPV_ERROR_UNINITIALIZED;
    const int status = mpv_functions().command_ret(ctx, args, result);
    // A failed command leaves the result unset, so adopting it would copy and free garbage. A null
    // result is allowed and means that the caller wants no answer.
    if (status >= 0 && result) adopt(result);
    return status;
}

void mpv_free_node_contents(mpv_node* node) {
    // Right for nodes from either route, since adopt() has already replaced the library's. A node
    // taken straight from libmpv must not come here.
    if (node) playback::wire::free_node(*node);
}

int mpv_get_property(mpv_handle* ctx, const char* name, mpv_format format, void* data) {
    if (HostedMpv* hosted = HostedMpv::of(ctx)) return hosted->get_property(name, format, data);
    if (!mpv_functions().get_property) return MPV_ERROR_UNINITIALIZED;
    // Strings are read as nodes: mpv_free, which a string of the library's would need, is not offered.
    if (format == MPV_FORMAT_STRING || format == MPV_FORMAT_OSD_STRING) return MPV_ERROR_PROPERTY_FORMAT;
    const int status = mpv_functions().get_property(ctx, name, format, data);
    // Only a node owns memory that has to change hands; a flag, an int64 or a double is written by
    // value into the caller's storage.
    if (status >= 0 && format == MPV_FORMAT_NODE) adopt(static_cast<mpv_node*>(data));
    return status;
}

int mpv_set_property(mpv_handle* ctx, const char* name, mpv_format format, void* data) {
    if (HostedMpv* hosted = HostedMpv::of(ctx)) return hosted->set_property(name, format, data);
    return mpv_functions().set_property ? mpv_functions().set_property(ctx, name, format, data)
                                        : MPV_ERROR_UNINITIALIZED;
}

int mpv_set_property_string(mpv_handle* ctx, const char* name, const char* data) {
    if (HostedMpv* hosted = HostedMpv::of(ctx)) return hosted->set_property_string(name, data);
    return mpv_functions().set_property_string ? mpv_functions().set_property_string(ctx, name, data)
                                               : MPV_ERROR_UNINITIALIZED;
}

int mpv_observe_property(mpv_handle* mpv, uint64_t reply_userdata, const char* name, mpv_format format) {
    if (HostedMpv* hosted = HostedMpv::of(mpv)) return hosted->observe_property(reply_userdata, name, format);
    return mpv_functions().observe_property
               ? mpv_functions().observe_property(mpv, reply_userdata, name, format)
               : MPV_ERROR_UNINITIALIZED;
}

int mpv_hook_add(mpv_handle* ctx, uint64_t reply_userdata, const char* name, int priority) {
    if (HostedMpv* hosted = HostedMpv::of(ctx)) return hosted->hook_add(reply_userdata, name, priority);
    return mpv_functions().hook_add ? mpv_functions().hook_add(ctx, reply_userdata, name, priority)
                                    : MPV_ERROR_UNINITIALIZED;
}

int mpv_hook_continue(mpv_handle* ctx, uint64_t id) {
    // The id is the one in the hook event, not the reply_userdata given to mpv_hook_add. Playback
    // stays held at the hook until this is called.
    if (HostedMpv* hosted = HostedMpv::of(ctx)) return hosted->hook_continue(id);
    return mpv_functions().hook_continue ? mpv_functions().hook_continue(ctx, id) : MPV_ERROR_UNINITIALIZED;
}

void mpv_set_wakeup_callback(mpv_handle* ctx, void (*cb)(void* d), void* d) {
    if (HostedMpv* hosted = HostedMpv::of(ctx)) return hosted->set_wakeup_callback(cb, d);
    // libmpv may run the callback on one of its own threads, where it must not call back into the
    // mpv API; it should just wake the thread that waits for events.
    if (mpv_functions().set_wakeup_callback) mpv_functions().set_wakeup_callback(ctx, cb, d);
}

mpv_event* mpv_wait_event(mpv_handle* ctx, double timeout) {
    if (HostedMpv* hosted = HostedMpv::of(ctx)) return hosted->wait_event(timeout);
    // Without the library there is no handle to wait on; an empty event ends the caller's loop.
    static mpv_event none{};
    // A library event is passed on without adopt(): it and its data stay libmpv's and last until
    // the next wait on the same handle. The empty event has event_id 0, MPV_EVENT_NONE, and comes
    // back at once, whatever the timeout.
    return mpv_functions().wait_event ? mpv_functions().wait_event(ctx, timeout) : &none;
}

int mpv_render_context_create(mpv_render_context** res, mpv_handle* mpv, mpv_render_param* params) {
    if (HostedMpv* hosted = HostedMpv::of(mpv)) {
        // The context stored in *res is what the render functions below hand to HostedMpv::of to
        // find this host again. On failure it is null, so no stale pointer is left to draw with.
        const int status = hosted->render_create(params);
        *res = status >= 0 ? hosted->render_context() : nullptr;
        return status;
    }
    // With no library loaded *res is not touched, so callers have to go by the status and not by
    // the pointer.
    return mpv_functions().render_context_create ? mpv_functions().render_context_create(res, mpv, params)
                                                 : MPV_ERROR_UNINITIALIZED;
}

void mpv_render_context_free(mpv_render_context* ctx) {
    if (HostedMpv* hosted = HostedMpv::of(ctx)) return hosted->render_free();
    // The render context has to be freed before mpv_terminate_destroy is called on its handle.
    if (mpv_functions().render_context_free) mpv_functions().render_context_free(ctx);
}

int mpv_render_context_render(mpv_render_context* ctx, mpv_render_param* params) {
    if (HostedMpv* hosted = HostedMpv::of(ctx)) return hosted->render(params);
    return mpv_functions().render_context_render ? mpv_functions().render_context_render(ctx, params)
                                                 : MPV_ERROR_UNINITIALIZED;
}

void mpv_render_context_report_swap(mpv_render_context* ctx) {
    if (HostedMpv* hosted = HostedMpv::of(ctx)) return hosted->report_swap();
    if (mpv_functions().render_context_report_swap) mpv_functions().render_context_report_swap(ctx);
}

void mpv_render_context_set_update_callback(mpv_render_context* ctx, mpv_render_update_fn callback,
                                            void* callback_ctx) {
    if (HostedMpv* hosted = HostedMpv::of(ctx)) return hosted->set_update_callback(callback, callback_ctx);
    if (mpv_functions().render_context_set_update_callback)
        mpv_functions().render_context_set_update_callback(ctx, callback, callback_ctx);
}

uint64_t mpv_render_context_update(mpv_render_context* ctx) {
    if (HostedMpv* hosted = HostedMpv::of(ctx)) return hosted->render_update();
    // The result is a set of flags, not a status, so the fallback is 0 and not an error code:
    // MPV_RENDER_UPDATE_FRAME is unset, and the caller sees no new frame to draw.
    return mpv_functions().render_context_update ? mpv_functions().render_context_update(ctx) : 0;
}

}  // extern "C"
