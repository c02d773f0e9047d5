#include "playback/mpv_library.h"

#include <dlfcn.h>
#include <mpv/client.h>
#include <mpv/render.h>

#include <QByteArray>
#include <mutex>
#include <type_traits>

namespace playback {

namespace {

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

// The functions, looked up when the library is loaded.
struct MpvFunctions {
#define KARAOKE_MPV_POINTER(name) decltype(&::mpv_##name) name = nullptr;
    KARAOKE_MPV_FUNCTIONS(KARAOKE_MPV_POINTER)
#undef KARAOKE_MPV_POINTER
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
#define KARAOKE_MPV_FIND(name) find(f.name, "mpv_" #name);
    KARAOKE_MPV_FUNCTIONS(KARAOKE_MPV_FIND)
#undef KARAOKE_MPV_FIND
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
