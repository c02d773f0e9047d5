#include "core/host_lookup.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <libpq-fe.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QList>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace core::engine {

namespace {

// What the string names for the server: its host and hostaddr lists and its port list, as libpq reads them.
struct Target {
    QByteArray host, hostaddr, port;
};

std::optional<Target> parse(const QByteArray& conninfo) {
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(conninfo.constData(), &error);
    PQfreemem(error);
    if (!options) return std::nullopt;
    Target target;
    for (const PQconninfoOption* option = options; option->keyword; ++option) {
        if (!option->val) continue;
        const std::string key = option->keyword;
        if (key == "host") target.host = option->val;
        if (key == "hostaddr") target.hostaddr = option->val;
        if (key == "port") target.port = option->val;
    }
    PQconninfoFree(options);
    return target;
}

// A host entry libpq would look up: not empty (the default socket), not a socket folder, not an address.
bool is_name(const QByteArray& host) {
    if (host.isEmpty() || host.startsWith('/') || host.startsWith('@')) return false;
    unsigned char address[sizeof(in6_addr)];
    return inet_pton(AF_INET, host.constData(), address) != 1 &&
           inet_pton(AF_INET6, host.constData(), address) != 1;
}

// The lookups of one connection, shared by the thread that makes them and the caller that waits: the
// pipe's read end becomes readable when they are done. Whoever lets go last closes it.
struct Lookups {
    std::vector<QByteArray> names;
    std::vector<std::vector<QByteArray>> addresses;  // per name, in the resolver's order
    std::vector<QString> errors;                     // per name, when it has no address
    int pipe_fds[2] = {-1, -1};
    ~Lookups() {
        for (const int fd : pipe_fds)
            if (fd >= 0) ::close(fd);
    }
};

std::atomic<int>& pending() {
    static std::atomic<int> count{0};
    return count;
}

void look_up(Lookups& lookups) {
    for (const QByteArray& name : lookups.names) {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        const int rc = ::getaddrinfo(name.constData(), nullptr, &hints, &found);
        std::vector<QByteArray> addresses;
        if (rc == 0) {
            for (const addrinfo* entry = found; entry; entry = entry->ai_next) {
                char text[NI_MAXHOST];
                if (::getnameinfo(entry->ai_addr, entry->ai_addrlen, text, sizeof text, nullptr, 0,
                                  NI_NUMERICHOST) != 0)
                    continue;
                const QByteArray address(text);
                bool seen = false;
                for (const QByteArray& earlier : addresses) seen = seen || earlier == address;
                if (!seen) addresses.push_back(address);
            }
            ::freeaddrinfo(found);
        }
        lookups.errors.push_back(rc == 0 ? QString() : QString::fromLocal8Bit(::gai_strerror(rc)));
        lookups.addresses.push_back(std::move(addresses));
    }
}

QList<QByteArray> entries(const QByteArray& list) {
    return list.split(',');
}

}  // namespace

std::optional<ServerAddresses> look_up_servers(const QByteArray& conninfo,
                                               const std::function<bool(int fd)>& wait) {
    const std::optional<Target> target = parse(conninfo);
    if (!target || !target->hostaddr.isEmpty() || target->host.isEmpty()) return std::nullopt;
    const QList<QByteArray> hosts = entries(target->host);
    const QList<QByteArray> ports = entries(target->port);
    const bool port_per_host = ports.size() > 1;

    auto lookups = std::make_shared<Lookups>();
    for (const QByteArray& host : hosts)
        if (is_name(host)) lookups->names.push_back(host);
    if (lookups->names.empty()) return std::nullopt;

    if (pending() >= kMaxPendingLookups)
        throw LookupFailure{true,
                            QStringLiteral("earlier host name lookups are still waiting for an answer")};
    if (::pipe2(lookups->pipe_fds, O_CLOEXEC | O_NONBLOCK) != 0)
        throw LookupFailure{false, QStringLiteral("cannot start a host name lookup")};
    ++pending();
    std::thread([lookups] {
        look_up(*lookups);
        --pending();
        const char done = 1;
        [[maybe_unused]] const ssize_t written = ::write(lookups->pipe_fds[1], &done, 1);
    }).detach();
    if (!wait(lookups->pipe_fds[0])) throw LookupFailure{true, QString()};
    // The thread has written its byte after its last change to `lookups`: reading the byte orders them.
    char done = 0;
    if (::read(lookups->pipe_fds[0], &done, 1) != 1) throw LookupFailure{true, QString()};

    ServerAddresses servers;
    QList<QByteArray> out_hosts, out_addresses, out_ports;
    QString first_error;
    size_t name = 0;
    for (qsizetype i = 0; i < hosts.size(); ++i) {
        const QByteArray port = port_per_host && i < ports.size() ? ports[i] : QByteArray();
        if (!is_name(hosts[i])) {
            out_hosts << hosts[i];
            out_addresses << QByteArray();
            out_ports << port;
            continue;
        }
        const size_t at = name++;
        if (lookups->addresses[at].empty() && first_error.isEmpty())
            first_error = QStringLiteral("could not translate host name \"%1\" to address: %2")
                              .arg(QString::fromUtf8(hosts[i]), lookups->errors[at]);
        for (const QByteArray& address : lookups->addresses[at]) {
            out_hosts << hosts[i];
            out_addresses << address;
            out_ports << port;
        }
    }
    if (out_hosts.isEmpty()) throw LookupFailure{false, first_error};
    servers.hosts = out_hosts.join(',');
    servers.addresses = out_addresses.join(',');
    if (port_per_host) servers.ports = out_ports.join(',');
    return servers;
}

}  // namespace core::engine
