// Qt Multimedia 6.4 lets go of its PulseAudio connections without the lock their mainloop requires.
//
// Each of Qt Multimedia's PulseAudio engines (one lists the sound devices, one carries the recorder's and
// the score's input streams) runs a libpulse threaded mainloop: a thread of its own that reads the sound
// server's socket and dispatches what arrives, holding the mainloop's lock while it does. libpulse
// requires every other thread to hold that lock while it calls into the loop's objects. Qt's engines
// disconnect and release their context without it, in the library's static destructors, after main()
// has returned. When the server sends something at that moment (a sink or a source coming or going: a
// device plugged in or out, another program's sink, as every test program of the suite loads its own),
// and the loop thread is slow to read it, as on a loaded machine, it reads a connection that the main
// thread is freeing, and the program crashes on its way out (SIGSEGV, or libpulse's abort on a closed
// descriptor), after everything it did had gone well.
//
// The station's program and its test programs therefore define pa_context_disconnect and
// pa_context_unref themselves: a program's own definitions come before those of the libraries it loads,
// so Qt's calls arrive here. Each calls libpulse's own function, under the lock of the threaded mainloop
// that drives the context when it is called from outside that mainloop's thread. Calls from the
// mainloop's own thread (libpulse's own, as it dispatches) pass straight through, and the lock is
// recursive, so a caller that already holds it (as Qt's streams do) is served as before. Which mainloop
// drives which context is learned from pa_threaded_mainloop_get_api and pa_context_new, and forgotten
// in pa_threaded_mainloop_free.
//
// The record of mainloops is made once and never destroyed: Qt's engines go in the libraries'
// destructors, after every static object of the program.
#include "sound/pulse_context_lock.h"

#include <dlfcn.h>

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

extern "C" {
struct pa_context;
struct pa_mainloop_api;
struct pa_proplist;
struct pa_threaded_mainloop;
}

namespace {

// libpulse's own definition of `name`, the next after this program's.
template <typename Function>
Function next_definition(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// libpulse's threaded-mainloop calls, which this file does not replace.
struct Loop {
    using Call = void (*)(pa_threaded_mainloop*);
    using InThread = int (*)(pa_threaded_mainloop*);
    Call lock = reinterpret_cast<Call>(dlsym(RTLD_DEFAULT, "pa_threaded_mainloop_lock"));
    Call unlock = reinterpret_cast<Call>(dlsym(RTLD_DEFAULT, "pa_threaded_mainloop_unlock"));
    InThread in_thread = reinterpret_cast<InThread>(dlsym(RTLD_DEFAULT, "pa_threaded_mainloop_in_thread"));
};

const Loop& loop_calls() {
    static const Loop calls;
    return calls;
}

class Mainloops {
  public:
    static Mainloops& instance() {
        static auto* const record = new Mainloops;  // never destroyed; see the top of the file
        return *record;
    }

    void add_api(const pa_mainloop_api* api, pa_threaded_mainloop* loop) {
        const std::lock_guard lock(mutex_);
        std::erase_if(apis_, [api](const auto& entry) { return entry.first == api; });
        apis_.emplace_back(api, loop);
    }

    void add_context(const pa_context* context, const pa_mainloop_api* api) {
        const std::lock_guard lock(mutex_);
        std::erase_if(contexts_, [context](const auto& entry) { return entry.first == context; });
        const auto found =
            std::find_if(apis_.begin(), apis_.end(), [api](const auto& e) { return e.first == api; });
        if (found != apis_.end()) contexts_.emplace_back(context, found->second);
    }

    void forget(const pa_threaded_mainloop* loop) {
        const std::lock_guard lock(mutex_);
        std::erase_if(apis_, [loop](const auto& entry) { return entry.second == loop; });
        std::erase_if(contexts_, [loop](const auto& entry) { return entry.second == loop; });
    }

    // The threaded mainloop that drives `context`; null for a context of another kind of mainloop.
    pa_threaded_mainloop* of(const pa_context* context) {
        const std::lock_guard lock(mutex_);
        const auto found = std::find_if(contexts_.begin(), contexts_.end(),
                                        [context](const auto& entry) { return entry.first == context; });
        return found != contexts_.end() ? found->second : nullptr;
    }

  private:
    std::mutex mutex_;
    std::vector<std::pair<const pa_mainloop_api*, pa_threaded_mainloop*>> apis_;
    std::vector<std::pair<const pa_context*, pa_threaded_mainloop*>> contexts_;
};

// Runs `call` on `context` under the lock of the threaded mainloop that drives it, unless this thread is
// that mainloop's own (which holds the lock while it dispatches) or no threaded mainloop drives it.
template <typename Call>
void under_loop_lock(pa_context* context, Call call) {
    const Loop& loop = loop_calls();
    pa_threaded_mainloop* const driver = Mainloops::instance().of(context);
    if (!driver || !loop.lock || !loop.unlock || !loop.in_thread || loop.in_thread(driver)) {
        call(context);
        return;
    }
    loop.lock(driver);
    call(context);
    loop.unlock(driver);
}

}  // namespace

namespace sound {

void link_pulse_context_lock() {}

}  // namespace sound

extern "C" {

pa_mainloop_api* pa_threaded_mainloop_get_api(pa_threaded_mainloop* loop) {
    static const auto real =
        next_definition<pa_mainloop_api* (*)(pa_threaded_mainloop*)>("pa_threaded_mainloop_get_api");
    pa_mainloop_api* const api = real(loop);
    if (api) Mainloops::instance().add_api(api, loop);
    return api;
}

void pa_threaded_mainloop_free(pa_threaded_mainloop* loop) {
    static const auto real = next_definition<void (*)(pa_threaded_mainloop*)>("pa_threaded_mainloop_free");
    Mainloops::instance().forget(loop);
    real(loop);
}

pa_context* pa_context_new(pa_mainloop_api* api, const char* name) {
    static const auto real =
        next_definition<pa_context* (*)(pa_mainloop_api*, const char*)>("pa_context_new");
    pa_context* const context = real(api, name);
    if (context) Mainloops::instance().add_context(context, api);
    return context;
}

pa_context* pa_context_new_with_proplist(pa_mainloop_api* api, const char* name,
                                         const pa_proplist* properties) {
    static const auto real =
        next_definition<pa_context* (*)(pa_mainloop_api*, const char*, const pa_proplist*)>(
            "pa_context_new_with_proplist");
    pa_context* const context = real(api, name, properties);
    if (context) Mainloops::instance().add_context(context, api);
    return context;
}

void pa_context_disconnect(pa_context* context) {
    static const auto real = next_definition<void (*)(pa_context*)>("pa_context_disconnect");
    under_loop_lock(context, real);
}

void pa_context_unref(pa_context* context) {
    static const auto real = next_definition<void (*)(pa_context*)>("pa_context_unref");
    under_loop_lock(context, real);
}

}  // extern "C"
