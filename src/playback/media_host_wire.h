// The messages between the station and its media host (the process that runs libmpv for a player).
//
// A message is a 32-bit length (of what follows, native byte order: both ends are one build on one
// machine), a kind byte and its fields. The station sends calls; the host answers each with a Reply, and
// between replies may send a Wakeup (libmpv has events) or a Frame (a new picture is ready). A file
// descriptor (the shared frame buffer) rides along with a message as SCM_RIGHTS.
//
// Nodes, property values and events cross as the few mpv formats the station uses: none, string, flag,
// int64, double, node array and node map. Nodes that a Reader builds are freed by free_node(), never by
// libmpv.
#pragma once

#include <mpv/client.h>

#include <QByteArray>
#include <cstdint>
#include <string>

namespace playback::wire {

enum class Kind : uint8_t {
    // station -> host
    kSetOption = 1,
    kInitialize,
    kCommand,
    kCommandAsync,
    kCommandRet,
    kGetProperty,
    kSetProperty,
    kSetPropertyString,
    kObserveProperty,
    kHookAdd,
    kHookContinue,
    kWaitEvent,
    kRenderCreate,
    kRenderFree,
    kRenderUpdate,
    kRenderFrame,
    kRenderReportSwap,
    kDestroy,
    // host -> station
    kHello = 100,  // the host is up: an int (0 or an mpv error) and why not, as a string
    kReply,
    kWakeup,
    kFrame,
};

class Writer {
  public:
    explicit Writer(Kind kind);
    Writer& u8(uint8_t value) { return scalar(value); }
    Writer& i32(int32_t value) { return scalar(value); }
    Writer& i64(int64_t value) { return scalar(value); }
    Writer& u64(uint64_t value) { return scalar(value); }
    Writer& f64(double value) { return scalar(value); }
    Writer& str(const char* value);      // null crosses as null
    Writer& strings(const char** list);  // a null-terminated list, as mpv commands are
    Writer& node(const mpv_node& value);
    // A value of one of the crossing formats at data (as mpv_get_property and mpv_set_property take it).
    Writer& value(mpv_format format, const void* data);
    Writer& event(const mpv_event& value);
    // The message, its length in front.
    const QByteArray& finish();

  private:
    template <typename T>
    Writer& scalar(T value) {
        raw(&value, sizeof value);
        return *this;
    }
    void raw(const void* data, size_t size);
    QByteArray bytes_;
};

class Reader {
  public:
    explicit Reader(const QByteArray& message);
    Kind kind() const { return kind_; }
    bool ok() const { return ok_; }
    uint8_t u8() { return scalar<uint8_t>(); }
    int32_t i32() { return scalar<int32_t>(); }
    int64_t i64() { return scalar<int64_t>(); }
    uint64_t u64() { return scalar<uint64_t>(); }
    double f64() { return scalar<double>(); }
    // Whether the string was sent as null; str() answers "" then.
    bool null_string();
    std::string str();
    // Allocates; free_node() releases what it made.
    void node(mpv_node& out);
    // Into data, laid out as libmpv lays out a value of the format; a string or node is allocated (a
    // string as a node's string is, so free_value() releases either).
    void value(mpv_format format, void* data);

  private:
    // A value of T as the writer laid it down; zero once the message has run short.
    template <typename T>
    T scalar() {
        T value;
        take(&value, sizeof value);
        return value;
    }
    bool take(void* out, size_t size);
    const char* at_;
    const char* end_;
    Kind kind_ = Kind::kReply;
    bool ok_ = true;
};

void free_node(mpv_node& node);

// The playlist entry a "loadfile" command's result names; 0 when it names none.
int64_t loaded_entry(const mpv_node& result);
void free_value(mpv_format format, void* data);

// Sends the whole message, and fd with it when it is not -1. False if the peer has gone.
bool send_message(int socket, const QByteArray& message, int fd = -1);

// Reads one message within timeout_ms (-1: no limit). False on a timeout, the peer's end or a malformed
// length; *fd receives a descriptor sent along with it (else -1), if fd is given.
bool read_message(int socket, QByteArray& message, int timeout_ms, int* fd = nullptr);

}  // namespace playback::wire
