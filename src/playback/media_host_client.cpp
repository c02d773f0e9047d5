/*
 * Carries libmpv calls to a separate host process over a socket pair, one message and one reply at
 * a time. Notices that arrive during a call, or between calls through the notifier, only raise
 * flags, which run_callbacks turns into the caller's callbacks. Successful calls that set up the
 * handle are remembered, so that a lost host can be replaced at a later call and set up alike,
 * while the file it had open is reported as ended with an error. Pictures come back through shared
 * memory, whose descriptor is sent again for a new host or a new buffer.
 */
#include "playback/media_host_client.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QThread>
#include <algorithm>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>

#include "playback/media_host_wire.h"

extern char** environ;

namespace playback {

namespace {

using wire::Kind;
using wire::Reader;
using wire::Writer;

// A call the host has not answered in this time is taken as a hung host (a wait for events adds its
// own timeout to it; one without end waits without end).
constexpr int kCallTimeoutMs = 10000;
constexpr int kStartTimeoutMs = 10000;
// Counts from a failed start; until it has passed, calls that need a new host fail at once.
constexpr int kRetryAfterMs = 5000;

// Covers the set below and nothing inside the objects it lists.
std::mutex g_registry_lock;
// Holds the objects that start has handed out. Their addresses pass for mpv_handle pointers, and
// membership here tells them from libmpv's own handles.
std::set<const void*> g_hosted;

// The host beside the program (the station, a test or a benchmark, all built into one folder), else
// where the build put it.
QByteArray host_path() {
    const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/karaoke-media-host");
    if (QFileInfo(beside).isExecutable()) return QFile::encodeName(beside);
#ifdef KARAOKE_MEDIA_HOST
    return QByteArray(KARAOKE_MEDIA_HOST);
#else
    return QFile::encodeName(beside);
#endif
}

// The status is the first field of a reply; a reply too short to hold one counts as a generic
// error.
int status_of(const QByteArray& reply) {
    Reader in(reply);
    const int32_t status = in.i32();
    return in.ok() ? status : MPV_ERROR_GENERIC;
}

// Looks through a list that ends with MPV_RENDER_PARAM_INVALID and answers the data of the first
// match, or null when the list is null or lacks the type.
template <typename T>
const T* param(const mpv_render_param* params, mpv_render_param_type type) {
    for (; params && params->type != MPV_RENDER_PARAM_INVALID; ++params)
        if (params->type == type) return static_cast<const T*>(params->data);
    return nullptr;
}

}  // namespace

HostedMpv* HostedMpv::start(QString* error) {
    auto* hosted = new HostedMpv;
    if (!hosted->spawn(error)) {
        delete hosted;
        return nullptr;
    }
    // Registered only once the host has greeted, so of() cannot find an object that is still
    // starting. The caller gives it up through terminate_destroy, which deletes it.
    const std::lock_guard<std::mutex> hold(g_registry_lock);
    g_hosted.insert(hosted);
    return hosted;
}

HostedMpv* HostedMpv::of(const mpv_handle* handle) {
    const std::lock_guard<std::mutex> hold(g_registry_lock);
    if (g_hosted.empty()) return nullptr;
    // The cast pointer serves only as an address to look up; it is not followed, as it may be a
    // real mpv handle.
    auto* hosted = reinterpret_cast<HostedMpv*>(const_cast<mpv_handle*>(handle));
    return g_hosted.count(hosted) ? hosted : nullptr;
}

HostedMpv* HostedMpv::of(const mpv_render_context* context) {
    const std::lock_guard<std::mutex> hold(g_registry_lock);
    if (g_hosted.empty()) return nullptr;
    const auto* side = reinterpret_cast<const RenderSide*>(context);
    for (const void* hosted : g_hosted) {
        auto* owner = static_cast<HostedMpv*>(const_cast<void*>(hosted));
        // A hosted render context is the address of its owner's render_side_ member, so each
        // registered object has to be compared.
        if (&owner->render_side_ == side) return owner;
    }
    return nullptr;
}

HostedMpv::~HostedMpv() {
    {
        // Leaves the registry before anything is torn down, so that of() no longer answers this
        // object.
        const std::lock_guard<std::mutex> hold(g_registry_lock);
        g_hosted.erase(this);
    }
    notifier_.reset();
    // Has to come before reap: the closed socket is what lets the host exit by itself, and with it
    // open reap would wait its full two seconds and then kill.
    if (socket_ >= 0) close(socket_);
    reap();
    clear_event();
    if (frame_) munmap(frame_, frame_size_);
    if (frame_fd_ >= 0) close(frame_fd_);
}

bool HostedMpv::spawn(QString* error) {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) < 0) {
        if (error) *error = QStringLiteral("no socket for the media host: %1").arg(strerror(errno));
        return false;
    }
    // The host finds its end as descriptor 3; a dup2 onto itself would leave close-on-exec set.
    if (ends[1] == 3) {
        const int moved = fcntl(ends[1], F_DUPFD_CLOEXEC, 10);
        close(ends[1]);
        ends[1] = moved;
    }
    const QByteArray path = host_path();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 3);
    char* argv[] = {const_cast<char*>(path.constData()), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, path.constData(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // With this copy of the host's end still open, the death of the host would not show as an end
    // of the stream, and a read would last until its timeout.
    close(ends[1]);
    // posix_spawn returns the error number itself, so the message is made from that and not from
    // errno.
    if (spawned != 0) {
        close(ends[0]);
        if (error)
            *error = QStringLiteral("cannot start %1: %2").arg(QFile::decodeName(path), strerror(spawned));
        return false;
    }
    socket_ = ends[0];
    pid_ = pid;
    QByteArray hello;
    // The host speaks first: a hello with a status and a text, the text being the reason when the
    // status is negative. Either failure goes through host_gone, which leaves no socket or process
    // behind.
    if (!wire::read_message(socket_, hello, kStartTimeoutMs) || Reader(hello).kind() != Kind::kHello) {
        if (error) *error = QStringLiteral("%1 did not start").arg(QFile::decodeName(path));
        host_gone();
        return false;
    }
    Reader in(hello);
    const int32_t status = in.i32();
    const std::string why = in.str();
    if (status < 0) {
        if (error) *error = QString::fromStdString(why);
        host_gone();
        return false;
    }
    // Made only after the hello, which is read directly above; from here on it picks up notices
    // that come between calls.
    notifier_ = std::make_unique<QSocketNotifier>(socket_, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(),
                     [this] { on_readable(); });
    // A new host has not received the descriptor of the picture buffer yet, even if the buffer
    // itself outlived the old one.
    frame_sent_ = false;
    return true;
}

void HostedMpv::reap() {
    if (pid_ <= 0) return;
    // The host exits by itself once its socket is closed; one that does not is stopped.
    const QDeadlineTimer deadline(2000);
    // A result of 0 means that the host still runs; its process number, or an error, ends the
    // wait. The check is repeated every 2 ms.
    while (waitpid(pid_, nullptr, WNOHANG) == 0) {
        if (deadline.hasExpired()) {
            // A host stuck in the kernel (a read from a songs disk that stopped answering) dies only
            // when that returns: it is waited for off the GUI thread.
            kill(pid_, SIGKILL);
            std::thread([pid = pid_] { waitpid(pid, nullptr, 0); }).detach();
            break;
        }
        QThread::msleep(2);
    }
    pid_ = 0;
}

// Brings a dead, hung or badly started host to one state: socket_ is -1 and pid_ is 0, from which
// ensure_host can start another. It runs no callbacks itself, only marks a wakeup as due, so the
// caller follows with run_callbacks where the player has to hear of it.
void HostedMpv::host_gone() {
    if (notifier_) {
        // Possibly called from the notifier's own signal: it goes once that has returned.
        notifier_->setEnabled(false);
        notifier_.release()->deleteLater();
    }
    if (socket_ >= 0) {
        close(socket_);
        socket_ = -1;
    }
    if (pid_ > 0) kill(pid_, SIGKILL);  // gone or hung: either way it is done
    reap();
    if (open_entry_ != 0) {
        // What it was playing ends now, with an error: the player goes on as after a broken file.
        lost_entry_ = open_entry_;
        open_entry_ = 0;
        wakeup_due_ = true;
    }
}

bool HostedMpv::ensure_host() {
    if (socket_ >= 0) return true;
    // With no setup recorded there is nothing to rebuild a handle from, so no new host is started.
    if (setup_.empty()) return false;
    // A host that could not be started is not tried again at every call (each frame, each check).
    if (!retry_after_.hasExpired()) return false;
    if (!spawn(nullptr)) {
        retry_after_ = QDeadlineTimer(kRetryAfterMs);
        return false;
    }
    // An expired deadline: should this host be lost as well, the next call may replace it without
    // delay.
    retry_after_ = QDeadlineTimer(0);
    ++restarts_;
    qWarning("the media host had stopped; a new one is set up (%d)", restarts_);
    // The setup in the order it was made, then the last value of every property, then the pictures.
    std::vector<QByteArray> replay = setup_;
    for (const auto& [name, message] : properties_) replay.push_back(message);
    if (render_wanted_) replay.push_back(Writer(Kind::kRenderCreate).finish());
    // Sent through call and not call_status, so that nothing is recorded a second time. The
    // ensure_host inside call returns at once here, as the socket is already open.
    for (const QByteArray& message : replay) {
        QByteArray reply;
        if (!call(message, &reply, kCallTimeoutMs)) return false;
    }
    return true;
}

bool HostedMpv::call(const QByteArray& message, QByteArray* reply, int timeout_ms, int fd) {
    if (!ensure_host()) return false;
    if (!wire::send_message(socket_, message, fd)) {
        host_gone();
        run_callbacks();  // the player learns that its media has ended
        return false;
    }
    QByteArray in;
    // Notices may lie in the stream ahead of the reply. They are only noted here, because a
    // callback run at this point could make a call of its own and take the reply this one waits
    // for. The timeout applies to each message read, not to the loop as a whole.
    for (;;) {
        if (!wire::read_message(socket_, in, timeout_ms)) {
            host_gone();
            run_callbacks();
            return false;
        }
        if (Reader(in).kind() == Kind::kReply) break;
        handle_notice(in);
    }
    if (reply) *reply = in;
    return true;
}

int HostedMpv::call_status(const QByteArray& message, bool keep, const std::string& property) {
    QByteArray reply;
    if (!call(message, &reply, kCallTimeoutMs)) return MPV_ERROR_GENERIC;
    const int status = status_of(reply);
    // Only what the host accepted is kept for a replacement. A message without a property name is
    // appended in order; one with a name takes the place of the earlier value, so a hundred
    // changes of one property leave one message to replay.
    if (status >= 0 && keep) {
        if (property.empty()) {
            setup_.push_back(message);
        } else {
            properties_[property] = message;
        }
    }
    run_callbacks();
    return status;
}

void HostedMpv::handle_notice(const QByteArray& message) {
    switch (Reader(message).kind()) {
        case Kind::kWakeup:
            wakeup_due_ = true;
            break;
        case Kind::kFrame:
            frame_due_ = true;
            break;
        default:
            break;
    }
}

void HostedMpv::on_readable() {
    pollfd ready{socket_, POLLIN, 0};
    // The poll does not wait, so the loop ends as soon as the socket is empty; a message that has
    // begun gets 1000 ms to arrive. Emptying the socket first lets several notices of one kind end
    // in a single callback.
    while (socket_ >= 0 && poll(&ready, 1, 0) > 0) {
        QByteArray message;
        if (!wire::read_message(socket_, message, 1000)) {
            host_gone();
            break;
        }
        handle_notice(message);
        ready = pollfd{socket_, POLLIN, 0};
    }
    run_callbacks();
}

void HostedMpv::run_callbacks() {
    // A notice stays due until there is a callback for it: the host sends no other until it is asked.
    if (wakeup_due_ && wakeup_) {
        // Cleared before the callback runs: the callback may make calls that end here again, and a
        // notice that arrives meanwhile must stay due.
        wakeup_due_ = false;
        wakeup_(wakeup_data_);
    }
    if (frame_due_ && update_) {
        frame_due_ = false;
        update_(update_data_);
    }
}

int HostedMpv::set_option_string(const char* name, const char* value) {
    return call_status(Writer(Kind::kSetOption).str(name).str(value).finish(), true);
}

int HostedMpv::initialize() {
    return call_status(Writer(Kind::kInitialize).finish(), true);
}

// Commands are not kept for a new host, which therefore starts with no file loaded; the player
// learns of the loss from the end-of-file event.
int HostedMpv::command(const char** args) {
    return call_status(Writer(Kind::kCommand).strings(args).finish());
}

int HostedMpv::command_async(uint64_t reply_userdata, const char** args) {
    return call_status(Writer(Kind::kCommandAsync).u64(reply_userdata).strings(args).finish());
}

int HostedMpv::command_ret(const char** args, mpv_node* result) {
    QByteArray reply;
    if (!call(Writer(Kind::kCommandRet).strings(args).finish(), &reply, kCallTimeoutMs))
        return MPV_ERROR_GENERIC;
    Reader in(reply);
    const int32_t status = in.i32();
    if (status >= 0 && result) {
        // The reply is decoded before run_callbacks, so open_entry_ is up to date when a callback
        // makes further calls. On success the node belongs to the caller, who frees it.
        in.node(*result);
        // A file being loaded: it is what the host has open from now on.
        if (args && args[0] && std::strcmp(args[0], "loadfile") == 0) {
            // Noted here already, not only at the start-file event, so a host lost between the two
            // still gives an end event for this entry.
            if (const int64_t entry = wire::loaded_entry(*result)) open_entry_ = entry;
        }
    }
    run_callbacks();
    if (!in.ok()) {
        // A node that could only be read in part is freed here, as the caller sees an error and
        // will not do it.
        if (status >= 0 && result) wire::free_node(*result);
        return MPV_ERROR_GENERIC;
    }
    return status;
}

int HostedMpv::get_property(const char* name, mpv_format format, void* data) {
    QByteArray reply;
    if (!call(Writer(Kind::kGetProperty).str(name).i32(format).finish(), &reply, kCallTimeoutMs))
        return MPV_ERROR_GENERIC;
    Reader in(reply);
    const int32_t status = in.i32();
    if (status >= 0) in.value(format, data);
    run_callbacks();
    if (!in.ok()) {
        wire::free_value(format, data);
        return MPV_ERROR_GENERIC;
    }
    return status;
}

int HostedMpv::set_property(const char* name, mpv_format format, void* data) {
    // Recorded under the property's name, as set_property_string does, so the later of the two
    // calls is the one a new host gets.
    return call_status(Writer(Kind::kSetProperty).str(name).i32(format).value(format, data).finish(), true,
                       name);
}

int HostedMpv::set_property_string(const char* name, const char* value) {
    return call_status(Writer(Kind::kSetPropertyString).str(name).str(value).finish(), true, name);
}

int HostedMpv::observe_property(uint64_t reply_userdata, const char* name, mpv_format format) {
    // Kept with the setup, so a new host reports the same properties under the same
    // reply_userdata.
    return call_status(Writer(Kind::kObserveProperty).u64(reply_userdata).str(name).i32(format).finish(),
                       true);
}

int HostedMpv::hook_add(uint64_t reply_userdata, const char* name, int priority) {
    return call_status(Writer(Kind::kHookAdd).u64(reply_userdata).str(name).i32(priority).finish(), true);
}

int HostedMpv::hook_continue(uint64_t id) {
    if (socket_ < 0) return MPV_ERROR_GENERIC;  // a hook of a host that has gone
    return call_status(Writer(Kind::kHookContinue).u64(id).finish());
}

void HostedMpv::set_wakeup_callback(void (*callback)(void*), void* data) {
    wakeup_ = callback;
    wakeup_data_ = data;
    // A wakeup noted before there was a callback is delivered now.
    run_callbacks();
}

// Frees what the last event owned, chosen by its event_id, and then resets it, so a second call
// finds nothing to free.
void HostedMpv::clear_event() {
    if (event_.event_id == MPV_EVENT_PROPERTY_CHANGE || event_.event_id == MPV_EVENT_GET_PROPERTY_REPLY)
        wire::free_value(property_.format, &property_value_);
    if (event_.event_id == MPV_EVENT_COMMAND_REPLY) wire::free_node(command_.result);
    event_ = mpv_event{};
}

// The event and all it points to live in members of this object and hold only until the next call,
// which begins by clearing them. An entry lost with its host is reported ahead of anything a new
// host may have to say.
mpv_event* HostedMpv::wait_event(double timeout) {
    clear_event();
    QByteArray reply;
    if (lost_entry_ == 0 && socket_ >= 0) {
        // A wait without end (a negative timeout) is read without one too.
        const int read_ms =
            timeout < 0 ? -1 : static_cast<int>(std::min(timeout, 86400.0) * 1000) + kCallTimeoutMs;
        if (call(Writer(Kind::kWaitEvent).f64(timeout).finish(), &reply, read_ms)) {
            Reader in(reply);
            event_.event_id = static_cast<mpv_event_id>(in.i32());
            event_.error = in.i32();
            event_.reply_userdata = in.u64();
            switch (event_.event_id) {
                case MPV_EVENT_GET_PROPERTY_REPLY:
                case MPV_EVENT_PROPERTY_CHANGE:
                    property_name_ = in.str();
                    // Points into property_name_, a member, because the text has to outlive this
                    // call.
                    property_.name = property_name_.c_str();
                    property_.format = static_cast<mpv_format>(in.i32());
                    property_value_ = {};
                    in.value(property_.format, &property_value_);
                    property_.data = property_.format == MPV_FORMAT_NONE ? nullptr : &property_value_;
                    event_.data = &property_;
                    break;
                case MPV_EVENT_START_FILE:
                    start_.playlist_entry_id = in.i64();
                    open_entry_ = start_.playlist_entry_id;
                    event_.data = &start_;
                    break;
                case MPV_EVENT_END_FILE:
                    end_.reason = static_cast<mpv_end_file_reason>(in.i32());
                    end_.error = in.i32();
                    end_.playlist_entry_id = in.i64();
                    end_.playlist_insert_id = in.i64();
                    end_.playlist_insert_num_entries = in.i32();
                    // Only the end of the entry now open clears it: if entry 5 is already loading
                    // when the end of entry 4 arrives, 5 stays noted.
                    if (end_.playlist_entry_id == open_entry_) open_entry_ = 0;
                    event_.data = &end_;
                    break;
                case MPV_EVENT_HOOK:
                    hook_name_ = in.str();
                    hook_.name = hook_name_.c_str();
                    hook_.id = in.u64();
                    event_.data = &hook_;
                    break;
                case MPV_EVENT_COMMAND_REPLY:
                    in.node(command_.result);
                    event_.data = &command_;
                    break;
                default:
                    break;
            }
            if (!in.ok()) {
                // An event cut short is dropped with whatever was read of it, and the caller gets
                // MPV_EVENT_NONE.
                clear_event();
                event_.event_id = MPV_EVENT_NONE;
            }
            run_callbacks();
            return &event_;
        }
    }
    // Reached when the host was gone on entry or was lost during the call above. The lost entry is
    // reported once, as its number is cleared here; with none lost the event stays empty.
    if (lost_entry_ != 0) {
        end_ = mpv_event_end_file{};
        end_.reason = MPV_END_FILE_REASON_ERROR;
        end_.error = MPV_ERROR_GENERIC;
        end_.playlist_entry_id = lost_entry_;
        lost_entry_ = 0;
        event_.event_id = MPV_EVENT_END_FILE;
        event_.data = &end_;
    }
    return &event_;
}

void HostedMpv::terminate_destroy() {
    if (socket_ >= 0 && wire::send_message(socket_, Writer(Kind::kDestroy).finish())) {
        // The host destroys its handle (libmpv joins its threads) and answers just before it exits.
        QByteArray in;
        // Notices still under way are skipped; the loop ends at the reply, at a closed socket or
        // when a read times out.
        while (wire::read_message(socket_, in, kCallTimeoutMs) && Reader(in).kind() != Kind::kReply) {
        }
    }
    // The handle is invalid from here on, as with libmpv's function of this name.
    delete this;
}

int HostedMpv::render_create(const mpv_render_param* params) {
    const auto* type = param<char>(params, MPV_RENDER_PARAM_API_TYPE);
    // Only software rendering is possible, as the picture crosses between processes in plain
    // memory.
    if (!type || std::strcmp(type, MPV_RENDER_API_TYPE_SW) != 0) return MPV_ERROR_NOT_IMPLEMENTED;
    const int status = call_status(Writer(Kind::kRenderCreate).finish());
    // Remembered so that ensure_host creates the renderer again in a new host.
    render_wanted_ = status >= 0;
    return status;
}

void HostedMpv::render_free() {
    render_wanted_ = false;
    // Cleared before the call below, which ends in run_callbacks and could otherwise still call
    // back for the freed context.
    update_ = nullptr;
    update_data_ = nullptr;
    if (socket_ >= 0) call_status(Writer(Kind::kRenderFree).finish());
}

void HostedMpv::set_update_callback(mpv_render_update_fn callback, void* data) {
    update_ = callback;
    update_data_ = data;
    run_callbacks();
}

uint64_t HostedMpv::render_update() {
    QByteArray reply;
    // Does not start a host merely to ask; 0 tells the caller that there is no new frame.
    if (socket_ < 0 || !call(Writer(Kind::kRenderUpdate).finish(), &reply, kCallTimeoutMs)) return 0;
    Reader in(reply);
    const uint64_t flags = in.u64();
    run_callbacks();
    return in.ok() ? flags : 0;
}

int HostedMpv::render(const mpv_render_param* params) {
    const auto* size = param<int>(params, MPV_RENDER_PARAM_SW_SIZE);
    const auto* format = param<char>(params, MPV_RENDER_PARAM_SW_FORMAT);
    const auto* stride = param<size_t>(params, MPV_RENDER_PARAM_SW_STRIDE);
    auto* pointer = const_cast<void*>(param<void>(params, MPV_RENDER_PARAM_SW_POINTER));
    const auto* block = param<int>(params, MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME);
    if (!size || !format || !stride || !pointer || size[0] <= 0 || size[1] <= 0)
        return MPV_ERROR_INVALID_PARAMETER;
    // The host is made sure of before frame_sent_ is read: a new one resets the flag, and call
    // would start it too late for the descriptor to go along.
    if (!render_wanted_ || !ensure_host()) return MPV_ERROR_GENERIC;
    // A stride of 7680 bytes and 1080 rows need 8294400 bytes.
    const size_t needed = *stride * static_cast<size_t>(size[1]);
    // The buffer only grows; a smaller picture uses the beginning of it.
    if (frame_size_ < needed) {
        if (frame_) munmap(frame_, frame_size_);
        if (frame_fd_ >= 0) close(frame_fd_);
        frame_ = nullptr;
        frame_size_ = 0;
        frame_fd_ = memfd_create("karaoke-frame", MFD_CLOEXEC);
        if (frame_fd_ < 0 || ftruncate(frame_fd_, static_cast<off_t>(needed)) < 0) return MPV_ERROR_NOMEM;
        void* mapped = mmap(nullptr, needed, PROT_READ | PROT_WRITE, MAP_SHARED, frame_fd_, 0);
        if (mapped == MAP_FAILED) return MPV_ERROR_NOMEM;
        frame_ = mapped;
        frame_size_ = needed;
        // The host may still map the old buffer, so the new descriptor has to go with the next
        // frame.
        frame_sent_ = false;
    }
    Writer message(Kind::kRenderFrame);
    message.i32(size[0]).i32(size[1]).u64(*stride).str(format).i32(block ? *block : 1).u64(frame_size_);
    QByteArray reply;
    const bool send_buffer = !frame_sent_;
    // The value -1 stands for no descriptor: the host goes on with the buffer it already has.
    if (!call(message.finish(), &reply, kCallTimeoutMs, send_buffer ? frame_fd_ : -1))
        return MPV_ERROR_GENERIC;
    const int status = status_of(reply);
    frame_sent_ = status >= 0;  // a host that could not map the buffer is sent it again
    // Copies only the size of this picture, since the buffer may be larger, and only after the
    // reply, when the host has finished drawing.
    if (status >= 0) std::memcpy(pointer, frame_, needed);
    run_callbacks();
    return status;
}

void HostedMpv::report_swap() {
    // Without a host there is no swap to report, and none is started for it.
    if (socket_ >= 0) call_status(Writer(Kind::kRenderReportSwap).finish());
}

}  // namespace playback
