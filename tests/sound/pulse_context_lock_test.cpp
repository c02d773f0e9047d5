// The program's own pa_context_disconnect and pa_context_unref (sound/pulse_context_lock.cpp), on a real
// libpulse threaded mainloop connected to the test sound server: a context let go from another thread
// while its mainloop dispatches waits for the dispatch to end, instead of freeing the connection under
// it (as Qt Multimedia's engines did at the program's end); one let go from inside a dispatch goes at
// once. Needs the test sound server (PULSE_SERVER).
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QFile>
#include <QString>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

extern "C" {
struct pa_context;
struct pa_mainloop_api;
struct pa_threaded_mainloop;

// The program's own definitions.
pa_mainloop_api* pa_threaded_mainloop_get_api(pa_threaded_mainloop* loop);
void pa_threaded_mainloop_free(pa_threaded_mainloop* loop);
pa_context* pa_context_new(pa_mainloop_api* api, const char* name);
void pa_context_disconnect(pa_context* context);
void pa_context_unref(pa_context* context);
}

namespace {

using namespace std::chrono_literals;

// pa_context_state_t
constexpr int kReady = 4;
constexpr int kFailed = 5;
constexpr int kTerminated = 6;

// The rest of libpulse that the test uses, as the program loaded it (through Qt Multimedia).
struct Libpulse {
    template <typename Function>
    static Function find(const char* name) {
        return reinterpret_cast<Function>(dlsym(RTLD_DEFAULT, name));
    }
    using LoopCall = void (*)(pa_threaded_mainloop*);
    pa_threaded_mainloop* (*mainloop_new)() = find<pa_threaded_mainloop* (*)()>("pa_threaded_mainloop_new");
    int (*start)(pa_threaded_mainloop*) = find<int (*)(pa_threaded_mainloop*)>("pa_threaded_mainloop_start");
    LoopCall stop = find<LoopCall>("pa_threaded_mainloop_stop");
    LoopCall lock = find<LoopCall>("pa_threaded_mainloop_lock");
    LoopCall unlock = find<LoopCall>("pa_threaded_mainloop_unlock");
    LoopCall wait = find<LoopCall>("pa_threaded_mainloop_wait");
    void (*signal)(pa_threaded_mainloop*,
                   int) = find<void (*)(pa_threaded_mainloop*, int)>("pa_threaded_mainloop_signal");
    int (*connect)(pa_context*, const char*, int, const void*) =
        find<int (*)(pa_context*, const char*, int, const void*)>("pa_context_connect");
    int (*state)(const pa_context*) = find<int (*)(const pa_context*)>("pa_context_get_state");
    void (*on_state)(pa_context*, void (*)(pa_context*, void*), void*) =
        find<void (*)(pa_context*, void (*)(pa_context*, void*), void*)>("pa_context_set_state_callback");
    // Runs a callback once in the mainloop's thread, as a dispatch, holding the mainloop's lock.
    void (*once)(pa_mainloop_api*, void (*)(pa_mainloop_api*, void*), void*) =
        find<void (*)(pa_mainloop_api*, void (*)(pa_mainloop_api*, void*), void*)>("pa_mainloop_api_once");

    bool complete() const {
        return mainloop_new && start && stop && lock && unlock && wait && signal && connect && state &&
               on_state && once;
    }
};

const Libpulse& pa() {
    static const Libpulse functions;
    return functions;
}

// Whether thread `tid` of this process sleeps in a futex wait (a lock it waits for).
bool sleeps_on_a_lock(pid_t tid) {
    QFile file(QStringLiteral("/proc/self/task/%1/syscall").arg(tid));
    if (!file.open(QIODevice::ReadOnly)) return false;
    return file.readAll().split(' ').value(0).toLong() == SYS_futex;
}

class PulseContextLockTest : public testing::Test {
  protected:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("PULSE_SERVER")) GTEST_SKIP() << "PULSE_SERVER is not set";
        ASSERT_TRUE(pa().complete()) << "libpulse is not loaded";
        loop_ = pa().mainloop_new();
        ASSERT_NE(loop_, nullptr);
        api_ = pa_threaded_mainloop_get_api(loop_);
        context_ = pa_context_new(api_, "pulse-context-lock-test");
        ASSERT_NE(context_, nullptr);
        pa().on_state(
            context_,
            [](pa_context*, void* loop) { pa().signal(static_cast<pa_threaded_mainloop*>(loop), 0); }, loop_);
        pa().lock(loop_);
        int state = kFailed;
        if (pa().connect(context_, nullptr, 0, nullptr) == 0 && pa().start(loop_) == 0) {
            started_ = true;
            for (state = pa().state(context_); state != kReady && state != kFailed && state != kTerminated;
                 state = pa().state(context_)) {
                pa().wait(loop_);
            }
        }
        pa().unlock(loop_);
        ASSERT_EQ(state, kReady) << "no connection to the test sound server";
    }

    void TearDown() override {
        if (context_) {
            pa_context_disconnect(context_);
            pa_context_unref(context_);
        }
        if (loop_) {
            if (started_) pa().stop(loop_);
            pa_threaded_mainloop_free(loop_);
        }
    }

    pa_threaded_mainloop* loop_ = nullptr;
    pa_mainloop_api* api_ = nullptr;
    pa_context* context_ = nullptr;
    bool started_ = false;
};

// A dispatch of the mainloop that lasts until it is released, and what it saw of its context at its end.
struct HeldDispatch {
    pa_context* context = nullptr;
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false;
    bool released = false;
    bool ended = false;
    int state_at_end = -1;

    static void run(pa_mainloop_api*, void* self) {
        auto& held = *static_cast<HeldDispatch*>(self);
        std::unique_lock lock(held.mutex);
        held.entered = true;
        held.changed.notify_all();
        held.changed.wait_for(lock, 60s, [&held] { return held.released; });
        held.state_at_end = pa().state(held.context);
        held.ended = true;
        held.changed.notify_all();
    }
};

TEST_F(PulseContextLockTest, AContextLetGoFromAnotherThreadWaitsForTheDispatchInProgress) {
    HeldDispatch held;
    held.context = context_;
    pa().lock(loop_);
    pa().once(api_, &HeldDispatch::run, &held);
    pa().unlock(loop_);
    {
        std::unique_lock lock(held.mutex);
        ASSERT_TRUE(held.changed.wait_for(lock, 60s, [&held] { return held.entered; }));
    }

    std::atomic<pid_t> tid = 0;
    std::atomic<bool> let_go = false;
    std::thread letting_go([&] {
        tid = gettid();
        pa_context_disconnect(context_);
        let_go = true;
    });
    // Either the context goes at once, under the dispatch, or the thread waits for the mainloop's lock.
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!let_go && !(tid != 0 && sleeps_on_a_lock(tid)) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_FALSE(let_go) << "the context went while its mainloop was dispatching";
    {
        std::unique_lock lock(held.mutex);
        held.released = true;
        held.changed.notify_all();
        ASSERT_TRUE(held.changed.wait_for(lock, 60s, [&held] { return held.ended; }));
        EXPECT_EQ(held.state_at_end, kReady) << "the dispatch saw its context whole to its end";
    }
    letting_go.join();
    EXPECT_EQ(pa().state(context_), kTerminated);
}

TEST_F(PulseContextLockTest, AContextLetGoInsideADispatchGoesAtOnce) {
    struct Inside {
        pa_context* context = nullptr;
        pa_threaded_mainloop* loop = nullptr;
        int state = -1;
    } inside{context_, loop_};
    pa().lock(loop_);
    pa().once(
        api_,
        [](pa_mainloop_api*, void* self) {
            auto& in = *static_cast<Inside*>(self);
            pa_context_disconnect(in.context);
            in.state = pa().state(in.context);
            pa().signal(in.loop, 0);
        },
        &inside);
    while (inside.state < 0) pa().wait(loop_);
    pa().unlock(loop_);
    EXPECT_EQ(inside.state, kTerminated);
}

}  // namespace
