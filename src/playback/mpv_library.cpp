#include "playback/mpv_library.h"

#include <dlfcn.h>

#include <QByteArray>
#include <mutex>
#include <type_traits>

namespace playback {

namespace {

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

const MpvFunctions& mpv_functions() {
    return g_mpv;
}

bool mpv_library_loaded() {
    const std::lock_guard<std::mutex> hold(g_lock);
    return g_library != nullptr;
}

}  // namespace playback
