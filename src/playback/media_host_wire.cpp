/*
 * Packs mpv calls, events and values into length-prefixed byte messages, unpacks them again, and
 * moves them over a socket, with a file descriptor alongside when one is given. Only nodes carry
 * their own type tags, so a Reader must ask for the same fields in the same order as the Writer
 * put them in. A message is built, closed with finish and passed to send_message; read_message
 * drops the length, and the Reader starts at the kind byte. Numbers are copied in native byte
 * order, so both ends must share it. Strings and lists the Reader allocates belong to the caller,
 * who releases them with free_value or free_node.
 */
#include "playback/media_host_wire.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace playback::wire {

namespace {

// No message the station and host exchange comes near this; a larger length is a broken peer.
constexpr uint32_t kMaxMessage = 64u << 20;

// Allocates with malloc because free_node and free_value release with std::free. The extra byte is
// the terminator.
char* copy_string(const std::string& text) {
    char* copy = static_cast<char*>(std::malloc(text.size() + 1));
    std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

}  // namespace

// The four zero bytes hold the place of the length, which finish fills in; the kind is then the
// first byte of the body.
Writer::Writer(Kind kind) {
    bytes_.reserve(64);
    bytes_.append(4, '\0');
    u8(static_cast<uint8_t>(kind));
}

void Writer::raw(const void* data, size_t size) {
    bytes_.append(static_cast<const char*>(data), static_cast<qsizetype>(size));
}

// Null goes out as length -1 with no bytes, which keeps it apart from an empty string of length 0.
// "abc" is sent as 3 and its three characters, without the terminator.
Writer& Writer::str(const char* value) {
    if (!value) return i32(-1);
    const size_t size = std::strlen(value);
    i32(static_cast<int32_t>(size));
    raw(value, size);
    return *this;
}

// The count goes first and the closing null is not sent; a null list counts as empty.
Writer& Writer::strings(const char** list) {
    int32_t count = 0;
    while (list && list[count]) ++count;
    i32(count);
    for (int32_t i = 0; i < count; ++i) str(list[i]);
    return *this;
}

// Each node is a format byte followed by its payload, and lists recurse, so the receiver can
// rebuild the tree without knowing its shape.
Writer& Writer::node(const mpv_node& value) {
    switch (value.format) {
        case MPV_FORMAT_STRING:
        case MPV_FORMAT_OSD_STRING:
            // Both string formats are tagged as MPV_FORMAT_STRING, so Reader::node needs just one
            // string case.
            u8(MPV_FORMAT_STRING).str(value.u.string);
            break;
        case MPV_FORMAT_FLAG:
            u8(MPV_FORMAT_FLAG).i32(value.u.flag);
            break;
        case MPV_FORMAT_INT64:
            u8(MPV_FORMAT_INT64).i64(value.u.int64);
            break;
        case MPV_FORMAT_DOUBLE:
            u8(MPV_FORMAT_DOUBLE).f64(value.u.double_);
            break;
        case MPV_FORMAT_NODE_ARRAY:
        case MPV_FORMAT_NODE_MAP: {
            const mpv_node_list* list = value.u.list;
            const bool map = value.format == MPV_FORMAT_NODE_MAP;
            u8(value.format).i32(list ? list->num : 0);
            for (int i = 0; list && i < list->num; ++i) {
                // Keys are written for maps only, each just before its value; Reader::node relies
                // on that order.
                if (map) str(list->keys[i]);
                node(list->values[i]);
            }
            break;
        }
        default:  // none, and byte arrays, which the station never reads
            // A lone format byte keeps later fields in step, and Reader::node turns it into an
            // empty node.
            u8(MPV_FORMAT_NONE);
    }
    return *this;
}

// Writes no format tag, so the receiver must learn the format elsewhere. As in mpv's property
// calls, data points at the value: for a string it is a char**.
Writer& Writer::value(mpv_format format, const void* data) {
    switch (format) {
        case MPV_FORMAT_STRING:
        case MPV_FORMAT_OSD_STRING:
            return str(*static_cast<char* const*>(data));
        case MPV_FORMAT_FLAG:
            return i32(*static_cast<const int*>(data));
        case MPV_FORMAT_INT64:
            return i64(*static_cast<const int64_t*>(data));
        case MPV_FORMAT_DOUBLE:
            return f64(*static_cast<const double*>(data));
        case MPV_FORMAT_NODE:
            return node(*static_cast<const mpv_node*>(data));
        default:
            return *this;
    }
}

// Three fixed fields come first, and the event id tells the receiver which payload follows, if
// any.
Writer& Writer::event(const mpv_event& value) {
    i32(value.event_id).i32(value.error).u64(value.reply_userdata);
    switch (value.event_id) {
        case MPV_EVENT_GET_PROPERTY_REPLY:
        case MPV_EVENT_PROPERTY_CHANGE: {
            const auto* property = static_cast<const mpv_event_property*>(value.data);
            // A property without data is announced as MPV_FORMAT_NONE, which tells the receiver
            // that no value follows.
            str(property->name).i32(property->data ? property->format : MPV_FORMAT_NONE);
            if (property->data) this->value(property->format, property->data);
            break;
        }
        case MPV_EVENT_START_FILE:
            i64(static_cast<const mpv_event_start_file*>(value.data)->playlist_entry_id);
            break;
        case MPV_EVENT_END_FILE: {
            const auto* end = static_cast<const mpv_event_end_file*>(value.data);
            i32(end->reason).i32(end->error).i64(end->playlist_entry_id).i64(end->playlist_insert_id);
            i32(end->playlist_insert_num_entries);
            break;
        }
        case MPV_EVENT_HOOK: {
            const auto* hook = static_cast<const mpv_event_hook*>(value.data);
            str(hook->name).u64(hook->id);
            break;
        }
        case MPV_EVENT_COMMAND_REPLY:
            node(static_cast<const mpv_event_command*>(value.data)->result);
            break;
        default:
            break;
    }
    return *this;
}

// The length leaves out its own four bytes: a message holding just a kind is 5 bytes long and says
// 1. The reference returned points into this Writer, so it must not outlive it.
const QByteArray& Writer::finish() {
    const uint32_t length = static_cast<uint32_t>(bytes_.size() - 4);
    std::memcpy(bytes_.data(), &length, 4);
    return bytes_;
}

// Keeps pointers into the message rather than a copy, so the message must stay alive and unchanged
// while it is read.
Reader::Reader(const QByteArray& message) : at_(message.constData()), end_(at_ + message.size()) {
    kind_ = static_cast<Kind>(u8());
}

// Failure sticks: with 3 bytes left, a 4-byte read gives zero and clears ok_, and even a 1-byte
// read after it fails. Callers can thus read several fields and check once.
bool Reader::take(void* out, size_t size) {
    if (!ok_ || static_cast<size_t>(end_ - at_) < size) {
        ok_ = false;
        std::memset(out, 0, size);
        return false;
    }
    std::memcpy(out, at_, size);
    at_ += size;
    return true;
}

// Peeks at the length. A negative one is consumed, since nothing follows it; otherwise the
// position stays put so that str can read the length itself.
bool Reader::null_string() {
    int32_t size;
    if (!ok_ || end_ - at_ < 4) return true;
    std::memcpy(&size, at_, 4);
    if (size >= 0) return false;
    at_ += 4;
    return true;
}

// A null string comes back empty here; a caller that must tell them apart asks null_string first.
std::string Reader::str() {
    const int32_t size = i32();
    if (size < 0) return {};
    if (!ok_ || end_ - at_ < size) {
        ok_ = false;
        return {};
    }
    std::string text(at_, static_cast<size_t>(size));
    at_ += size;
    return text;
}

// Overwrites out without freeing it, so it must not own anything on entry. The result is released
// with free_node.
void Reader::node(mpv_node& out) {
    out = mpv_node{};
    const auto format = static_cast<mpv_format>(u8());
    switch (format) {
        case MPV_FORMAT_STRING:
            out.format = MPV_FORMAT_STRING;
            out.u.string = copy_string(str());
            break;
        case MPV_FORMAT_FLAG:
            out.format = format;
            out.u.flag = i32();
            break;
        case MPV_FORMAT_INT64:
            out.format = format;
            out.u.int64 = i64();
            break;
        case MPV_FORMAT_DOUBLE:
            out.format = format;
            out.u.double_ = f64();
            break;
        case MPV_FORMAT_NODE_ARRAY:
        case MPV_FORMAT_NODE_MAP: {
            const int32_t count = i32();
            // Checked before allocating: a count of 1,000,000 with 20 bytes left is refused
            // instead of reserving memory for it. out is still an empty node then.
            if (!ok_ || count < 0 || count > end_ - at_) {  // every entry takes at least a byte
                ok_ = false;
                break;
            }
            auto* list = static_cast<mpv_node_list*>(std::calloc(1, sizeof(mpv_node_list)));
            // At least one slot is requested because calloc may return null for a size of zero.
            list->values = static_cast<mpv_node*>(std::calloc(count ? count : 1, sizeof(mpv_node)));
            // keys stays null for arrays, and that is how the loop below and free_node tell them
            // from maps.
            if (format == MPV_FORMAT_NODE_MAP)
                list->keys = static_cast<char**>(std::calloc(count ? count : 1, sizeof(char*)));
            // The list is attached before it is filled, so free_node can reach a partly built one
            // if the message ends early.
            out.format = format;
            out.u.list = list;
            for (int32_t i = 0; i < count && ok_; ++i) {
                if (list->keys) list->keys[i] = copy_string(str());
                node(list->values[i]);
                // num grows as entries are built, so it never covers slots that were not reached.
                list->num = i + 1;
            }
            break;
        }
        default:
            break;
    }
}

// Counterpart of Writer::value: format must be the one the value was written with, or later fields
// are read out of step.
void Reader::value(mpv_format format, void* data) {
    switch (format) {
        case MPV_FORMAT_STRING:
        case MPV_FORMAT_OSD_STRING:
            *static_cast<char**>(data) = null_string() ? nullptr : copy_string(str());
            break;
        case MPV_FORMAT_FLAG:
            *static_cast<int*>(data) = i32();
            break;
        case MPV_FORMAT_INT64:
            *static_cast<int64_t*>(data) = i64();
            break;
        case MPV_FORMAT_DOUBLE:
            *static_cast<double*>(data) = f64();
            break;
        case MPV_FORMAT_NODE:
            node(*static_cast<mpv_node*>(data));
            break;
        default:
            break;
    }
}

// For nodes built by Reader::node; those libmpv allocates itself go to mpv_free_node_contents. The
// reset at the end makes a second call do nothing.
void free_node(mpv_node& node) {
    switch (node.format) {
        case MPV_FORMAT_STRING:
            std::free(node.u.string);
            break;
        case MPV_FORMAT_NODE_ARRAY:
        case MPV_FORMAT_NODE_MAP:
            if (node.u.list) {
                for (int i = 0; i < node.u.list->num; ++i) {
                    if (node.u.list->keys) std::free(node.u.list->keys[i]);
                    free_node(node.u.list->values[i]);
                }
                std::free(node.u.list->keys);
                std::free(node.u.list->values);
                std::free(node.u.list);
            }
            break;
        default:
            break;
    }
    node = mpv_node{};
}

// Gives 0 when the result is not a map or has no such integer entry.
int64_t loaded_entry(const mpv_node& result) {
    if (result.format != MPV_FORMAT_NODE_MAP || !result.u.list) return 0;
    int64_t entry = 0;
    for (int i = 0; i < result.u.list->num; ++i) {
        if (std::strcmp(result.u.list->keys[i], "playlist_entry_id") == 0 &&
            result.u.list->values[i].format == MPV_FORMAT_INT64)
            entry = result.u.list->values[i].u.int64;
    }
    return entry;
}

void free_value(mpv_format format, void* data) {
    if (format == MPV_FORMAT_STRING || format == MPV_FORMAT_OSD_STRING) {
        std::free(*static_cast<char**>(data));
        *static_cast<char**>(data) = nullptr;
    } else if (format == MPV_FORMAT_NODE) {
        free_node(*static_cast<mpv_node*>(data));
    }
}

// Loops because a socket may accept part of a message: if 6 of 10 bytes go out, the next round
// sends the other 4. After a false return, part of the message may already have been sent. fd
// stays open here and remains the caller's.
bool send_message(int socket, const QByteArray& message, int fd) {
    const char* at = message.constData();
    size_t left = static_cast<size_t>(message.size());
    bool first = true;
    while (left > 0) {
        iovec part{const_cast<char*>(at), left};
        msghdr header{};
        header.msg_iov = &part;
        header.msg_iovlen = 1;
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
        // The descriptor travels with the first piece only, as repeating it would give the
        // receiver another duplicate. first is cleared after a successful send, so a retry after
        // EINTR still carries it.
        if (first && fd >= 0) {
            header.msg_control = control;
            header.msg_controllen = sizeof control;
            cmsghdr* rights = CMSG_FIRSTHDR(&header);
            rights->cmsg_level = SOL_SOCKET;
            rights->cmsg_type = SCM_RIGHTS;
            rights->cmsg_len = CMSG_LEN(sizeof(int));
            std::memcpy(CMSG_DATA(rights), &fd, sizeof(int));
        }
        // MSG_NOSIGNAL makes a dead peer show up as an error return instead of a SIGPIPE that
        // could end the process.
        const ssize_t sent = sendmsg(socket, &header, MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        first = false;
        at += sent;
        left -= static_cast<size_t>(sent);
    }
    return true;
}

namespace {

// Reads exactly size bytes, waiting at most timeout_ms for each piece (-1: no limit).
bool read_exactly(int socket, char* out, size_t size, int timeout_ms, int* fd) {
    while (size > 0) {
        pollfd wait{socket, POLLIN, 0};
        const int ready = poll(&wait, 1, timeout_ms);
        if (ready < 0 && errno == EINTR) continue;
        // Zero means the wait timed out.
        if (ready <= 0) return false;
        iovec part{out, size};
        msghdr header{};
        header.msg_iov = &part;
        header.msg_iovlen = 1;
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
        header.msg_control = control;
        header.msg_controllen = sizeof control;
        // Close-on-exec is set as the descriptor arrives, so programs started later do not inherit
        // it.
        const ssize_t got = recvmsg(socket, &header, MSG_CMSG_CLOEXEC);
        if (got < 0 && errno == EINTR) continue;
        // Zero bytes means the peer closed its end before the piece was complete.
        if (got <= 0) return false;
        for (cmsghdr* c = CMSG_FIRSTHDR(&header); c; c = CMSG_NXTHDR(&header, c)) {
            if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
            int received = -1;
            std::memcpy(&received, CMSG_DATA(c), sizeof(int));
            // The first descriptor is kept for the caller; others, or any that arrive when the
            // caller passed no fd, are closed so they do not leak.
            if (fd && *fd < 0) {
                *fd = received;
            } else {
                close(received);
            }
        }
        out += got;
        size -= static_cast<size_t>(got);
    }
    return true;
}

}  // namespace

// *fd starts at -1 because read_exactly stores a descriptor only while it is negative. It can be
// set even when the read then fails, and is the caller's to close.
bool read_message(int socket, QByteArray& message, int timeout_ms, int* fd) {
    if (fd) *fd = -1;
    uint32_t length = 0;
    if (!read_exactly(socket, reinterpret_cast<char*>(&length), 4, timeout_ms, fd)) return false;
    // Every message has at least its kind byte, so zero is refused, and the upper limit is tested
    // before memory is reserved.
    if (length == 0 || length > kMaxMessage) return false;
    message.resize(length);
    // The rest of a message follows its length at once: the sender writes it whole.
    return read_exactly(socket, message.data(), length, timeout_ms, fd);
}

}  // namespace playback::wire
