// How every connection the station opens to a catalog waits: the store's pooled connections, the play
// history's writer, the old catalog's import and the copy between engines all open theirs through the
// engines of this folder, and so all wait the same way.
//
// A call waits for a busy file (another program holds its lock) or a slow server for its deadline at
// most, then fails with CatalogUnreachable and the "cannot be reached" message. While a call on the
// user-interface thread waits, the station's timers and painting go on (let_events_run(): every event
// but user input and sockets, whose handlers could call the catalog again) in slices of kWaitSliceMs;
// a call that comes in meanwhile on a connection that is waiting is refused with the same message: it
// never runs on it. A statement still running on a server at its deadline is cancelled and its
// connection closed. A call on any other thread simply waits.
//
// The deadlines: kWaitMs for a call a guest or the manager waits on at the screen; kBackgroundWaitMs
// for work no one waits on (a play written by the history's writer thread, rows loaded by an import
// on a connection of its own); kLongWaitMs for a statement over every row of a large catalog (building
// an index, a vacuum).
#pragma once

#include <QString>
#include <string>

namespace core::engine {

inline constexpr int kWaitMs = 1800;
inline constexpr int kBackgroundWaitMs = 5000;
inline constexpr int kLongWaitMs = 15 * 60 * 1000;
inline constexpr int kWaitSliceMs = 15;

// A room's connection to a catalog server is closed once it has had no call for kIdleCloseMs (no batch
// or transaction open), and opened again by the next call: a room between two guests' actions holds no
// server connection, so that a venue's rooms together hold far fewer than one each. (Only connections
// made on the user-interface thread of a running application: the idle time is kept by its timers.)
inline constexpr int kIdleCloseMs = 2000;

// Lets the station's timers and painting run while a call waits; nothing off the user-interface thread.
void let_events_run();

// The message of a catalog that cannot be reached, with the reason.
std::string unreachable_message(const QString& reason);

}  // namespace core::engine
