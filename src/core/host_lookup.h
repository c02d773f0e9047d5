// The catalog server's host names, looked up on a thread of their own. libpq looks a host name up
// itself, synchronously, with the system's resolver: a name server that never answers would hold the
// screen for as long as the resolver retries (ten seconds and more), beyond every wait the station
// allows itself. The station looks the names up first, waits for the answer as it waits for the server
// (the screen going on), and gives libpq the addresses, so that libpq looks nothing up.
#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

namespace core::engine {

// The host, hostaddr and port lists to give libpq after the connection string, each comma-separated
// and of one length: every host name of the string repeated once per address it has, each address
// beside it, the host's port (when the string gives a list of them) beside that. Socket folders and
// numeric addresses stay as they are, with no address of their own.
struct ServerAddresses {
    QByteArray hosts;
    QByteArray addresses;
    QByteArray ports;  // empty: the string's own port (one, or none) serves every entry
};

// Why the names could not be looked up.
struct LookupFailure {
    bool timed_out;  // no answer before the wait ended
    QString reason;  // what the resolver said, as libpq says it
};

// Looks up the host names of `conninfo` (a libpq key=value string or URI). `wait` is called with a
// descriptor that becomes readable when the lookups have ended, and answers false when the wait is
// over first. Answers nothing to add when the string names no host by name, gives hostaddr itself, or
// cannot be read (libpq then says what is wrong with it). A name that has no address is left out;
// when every name is, or the wait ends first, throws LookupFailure. Lookups that outlive their wait
// end on their own thread; while kMaxPendingLookups of them are still waiting on a name server, a new
// one is not started and fails as timed out.
inline constexpr int kMaxPendingLookups = 4;
std::optional<ServerAddresses> look_up_servers(const QByteArray& conninfo,
                                               const std::function<bool(int fd)>& wait);

}  // namespace core::engine
