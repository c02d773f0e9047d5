#include "playback/mpv_library.h"

#include <dlfcn.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <mpv/client.h>
#include <mpv/render.h>

#include <QByteArray>
#include <mutex>
#include <type_traits>

namespace playback {

namespace {

// The functions of libmpv the station calls, looked up when the library is loaded.
struct MpvFunctions {
    decltype(&::mpv_client_api_version) client_api_version = nullptr;
    decltype(&::mpv_create) create = nullptr;
    decltype(&::mpv_initialize) initialize = nullptr;
    decltype(&::mpv_terminate_destroy) terminate_destroy = nullptr;
    decltype(&::mpv_set_option_string) set_option_string = nullptr;
    decltype(&::mpv_command) command = nullptr;
    decltype(&::mpv_command_async) command_async = nullptr;
    decltype(&::mpv_command_ret) command_ret = nullptr;
    decltype(&::mpv_free_node_contents) free_node_contents = nullptr;
    decltype(&::mpv_get_property) get_property = nullptr;
    decltype(&::mpv_set_property) set_property = nullptr;
    decltype(&::mpv_set_property_string) set_property_string = nullptr;
    decltype(&::mpv_observe_property) observe_property = nullptr;
    decltype(&::mpv_hook_add) hook_add = nullptr;
    decltype(&::mpv_hook_continue) hook_continue = nullptr;
    decltype(&::mpv_set_wakeup_callback) set_wakeup_callback = nullptr;
    decltype(&::mpv_wait_event) wait_event = nullptr;
    decltype(&::mpv_render_context_create) render_context_create = nullptr;
    decltype(&::mpv_render_context_free) render_context_free = nullptr;
    decltype(&::mpv_render_context_render) render_context_render = nullptr;
    decltype(&::mpv_render_context_report_swap) render_context_report_swap = nullptr;
    decltype(&::mpv_render_context_set_update_callback) render_context_set_update_callback = nullptr;
    decltype(&::mpv_render_context_update) render_context_update = nullptr;
};

std::mutex g_lock;
int g_users = 0;
void* g_library = nullptr;
MpvFunctions g_mpv;  // all null while the library is not loaded
QString g_error;

// Looks every function up; false (and g_error) if one is missing.
bool look_up(void* library, MpvFunctions& f) {
    bool found = true;
    auto find = [&](auto& pointer, const char* name) {
        pointer = reinterpret_cast<std::remove_reference_t<decltype(pointer)>>(dlsym(library, name));
        if (!pointer) {
            g_error = QStringLiteral("libmpv has no %1").arg(QLatin1String(name));
            found = false;
        }
    };
    find(f.client_api_version, "mpv_client_api_version");
    find(f.create, "mpv_create");
    find(f.initialize, "mpv_initialize");
    find(f.terminate_destroy, "mpv_terminate_destroy");
    find(f.set_option_string, "mpv_set_option_string");
    find(f.command, "mpv_command");
    find(f.command_async, "mpv_command_async");
    find(f.command_ret, "mpv_command_ret");
    find(f.free_node_contents, "mpv_free_node_contents");
    find(f.get_property, "mpv_get_property");
    find(f.set_property, "mpv_set_property");
    find(f.set_property_string, "mpv_set_property_string");
    find(f.observe_property, "mpv_observe_property");
    find(f.hook_add, "mpv_hook_add");
    find(f.hook_continue, "mpv_hook_continue");
    find(f.set_wakeup_callback, "mpv_set_wakeup_callback");
    find(f.wait_event, "mpv_wait_event");
    find(f.render_context_create, "mpv_render_context_create");
    find(f.render_context_free, "mpv_render_context_free");
    find(f.render_context_render, "mpv_render_context_render");
    find(f.render_context_report_swap, "mpv_render_context_report_swap");
    find(f.render_context_set_update_callback, "mpv_render_context_set_update_callback");
    find(f.render_context_update, "mpv_render_context_update");
    if (found && f.client_api_version() >> 16 != MPV_CLIENT_API_VERSION >> 16) {
        g_error = QStringLiteral("libmpv speaks client API %1.%2, the station %3.%4")
                      .arg(f.client_api_version() >> 16)
                      .arg(f.client_api_version() & 0xffff)
                      .arg(MPV_CLIENT_API_VERSION >> 16)
                      .arg(MPV_CLIENT_API_VERSION & 0xffff);
        found = false;
    }
    return found;
}

void load() {
    g_error.clear();
    // The library of the API the station was built for first; a plain libmpv.so (a development
    // install) if it is missing. Either must pass the version check.
    const QByteArray versioned = "libmpv.so." + QByteArray::number(MPV_CLIENT_API_VERSION >> 16);
    for (const QByteArray& name : {versioned, QByteArray("libmpv.so")}) {
        void* library = dlopen(name.constData(), RTLD_LAZY | RTLD_LOCAL);
        if (!library) {
            g_error = QString::fromLocal8Bit(dlerror());
            continue;
        }
        MpvFunctions found;
        if (look_up(library, found)) {
            g_library = library;
            g_mpv = found;
            return;
        }
        dlclose(library);
    }
}

void unload() {
    g_mpv = MpvFunctions{};
    if (g_library) dlclose(g_library);
    g_library = nullptr;
#ifdef __GLIBC__
    // What libmpv and its libraries freed goes back to the system, not only to the allocator's pools.
    malloc_trim(0);
#endif
}

}  // namespace

MpvLibraryUse::MpvLibraryUse() {
    const std::lock_guard<std::mutex> hold(g_lock);
    if (g_users++ == 0) load();
}

MpvLibraryUse::~MpvLibraryUse() {
    const std::lock_guard<std::mutex> hold(g_lock);
    if (--g_users == 0) unload();
}

bool MpvLibraryUse::loaded() const {
    const std::lock_guard<std::mutex> hold(g_lock);
    return g_library != nullptr;
}

QString MpvLibraryUse::error() {
    const std::lock_guard<std::mutex> hold(g_lock);
    return g_error;
}

bool mpv_library_loaded() {
    const std::lock_guard<std::mutex> hold(g_lock);
    return g_library != nullptr;
}

}  // namespace playback

// The libmpv functions the station calls, forwarded to the loaded library. Every caller holds an
// MpvLibraryUse while it has a handle, so the table does not change under a call that has one.
using playback::g_mpv;

extern "C" {

unsigned long mpv_client_api_version(void) {
    return g_mpv.client_api_version ? g_mpv.client_api_version() : 0;
}

mpv_handle* mpv_create(void) {
    return g_mpv.create ? g_mpv.create() : nullptr;
}

int mpv_initialize(mpv_handle* ctx) {
    return g_mpv.initialize ? g_mpv.initialize(ctx) : MPV_ERROR_UNINITIALIZED;
}

void mpv_terminate_destroy(mpv_handle* ctx) {
    if (g_mpv.terminate_destroy) g_mpv.terminate_destroy(ctx);
}

int mpv_set_option_string(mpv_handle* ctx, const char* name, const char* data) {
    return g_mpv.set_option_string ? g_mpv.set_option_string(ctx, name, data) : MPV_ERROR_UNINITIALIZED;
}

int mpv_command(mpv_handle* ctx, const char** args) {
    return g_mpv.command ? g_mpv.command(ctx, args) : MPV_ERROR_UNINITIALIZED;
}

int mpv_command_async(mpv_handle* ctx, uint64_t reply_userdata, const char** args) {
    return g_mpv.command_async ? g_mpv.command_async(ctx, reply_userdata, args) : MPV_ERROR_UNINITIALIZED;
}

int mpv_command_ret(mpv_handle* ctx, const char** args, mpv_node* result) {
    return g_mpv.command_ret ? g_mpv.command_ret(ctx, args, result) : MPV_ERROR_UNINITIALIZED;
}

void mpv_free_node_contents(mpv_node* node) {
    if (g_mpv.free_node_contents) g_mpv.free_node_contents(node);
}

int mpv_get_property(mpv_handle* ctx, const char* name, mpv_format format, void* data) {
    return g_mpv.get_property ? g_mpv.get_property(ctx, name, format, data) : MPV_ERROR_UNINITIALIZED;
}

int mpv_set_property(mpv_handle* ctx, const char* name, mpv_format format, void* data) {
    return g_mpv.set_property ? g_mpv.set_property(ctx, name, format, data) : MPV_ERROR_UNINITIALIZED;
}

int mpv_set_property_string(mpv_handle* ctx, const char* name, const char* data) {
    return g_mpv.set_property_string ? g_mpv.set_property_string(ctx, name, data) : MPV_ERROR_UNINITIALIZED;
}

int mpv_observe_property(mpv_handle* mpv, uint64_t reply_userdata, const char* name, mpv_format format) {
    return g_mpv.observe_property ? g_mpv.observe_property(mpv, reply_userdata, name, format)
                                  : MPV_ERROR_UNINITIALIZED;
}

int mpv_hook_add(mpv_handle* ctx, uint64_t reply_userdata, const char* name, int priority) {
    return g_mpv.hook_add ? g_mpv.hook_add(ctx, reply_userdata, name, priority) : MPV_ERROR_UNINITIALIZED;
}

int mpv_hook_continue(mpv_handle* ctx, uint64_t id) {
    return g_mpv.hook_continue ? g_mpv.hook_continue(ctx, id) : MPV_ERROR_UNINITIALIZED;
}

void mpv_set_wakeup_callback(mpv_handle* ctx, void (*cb)(void* d), void* d) {
    if (g_mpv.set_wakeup_callback) g_mpv.set_wakeup_callback(ctx, cb, d);
}

mpv_event* mpv_wait_event(mpv_handle* ctx, double timeout) {
    // Without the library there is no handle to wait on; an empty event ends the caller's loop.
    static mpv_event none{};
    return g_mpv.wait_event ? g_mpv.wait_event(ctx, timeout) : &none;
}

int mpv_render_context_create(mpv_render_context** res, mpv_handle* mpv, mpv_render_param* params) {
    return g_mpv.render_context_create ? g_mpv.render_context_create(res, mpv, params)
                                       : MPV_ERROR_UNINITIALIZED;
}

void mpv_render_context_free(mpv_render_context* ctx) {
    if (g_mpv.render_context_free) g_mpv.render_context_free(ctx);
}

int mpv_render_context_render(mpv_render_context* ctx, mpv_render_param* params) {
    return g_mpv.render_context_render ? g_mpv.render_context_render(ctx, params) : MPV_ERROR_UNINITIALIZED;
}

void mpv_render_context_report_swap(mpv_render_context* ctx) {
    if (g_mpv.render_context_report_swap) g_mpv.render_context_report_swap(ctx);
}

void mpv_render_context_set_update_callback(mpv_render_context* ctx, mpv_render_update_fn callback,
                                            void* callback_ctx) {
    if (g_mpv.render_context_set_update_callback)
        g_mpv.render_context_set_update_callback(ctx, callback, callback_ctx);
}

uint64_t mpv_render_context_update(mpv_render_context* ctx) {
    return g_mpv.render_context_update ? g_mpv.render_context_update(ctx) : 0;
}

}  // extern "C"
