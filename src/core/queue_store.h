// The order queue kept in the station folder, so that a crash, a kill or a power cut loses no song the
// guests ordered.
//
// While a QueueKeeper keeps the order queue (the program makes one for its station folder; tests make
// none unless they test it), every change of the queue writes the whole queue to queue.json: the songs
// in their order, and whether the player was singing the head. Each write goes to queue.json.tmp, is flushed
// to the disk and then renamed over queue.json, so a kill at any moment leaves either the last queue or the
// one before it, never a torn file. A station ended normally (by the manager or the power-off menu) forgets
// the file, so only a run that did not end normally leaves a queue for the next start to offer back.
//
// All on the user-interface thread.
#pragma once

#include <QObject>
#include <QString>
#include <vector>

#include "core/module1.h"
#include "core/order_queue.h"

namespace core {

inline constexpr const char* kQueueFile = "queue.json";

// A queue as kept on the disk.
struct KeptQueue {
    std::vector<QueueSlot> songs;  // in queue order, slot 0 first
    bool playing = false;          // the player was singing songs[0]
};

// Keeps `queue` in `folder` (the station folder): writes it to the kept file on each of its changes for
// as long as the keeper lives. The queue outlives the keeper.
class QueueKeeper : public QObject {
    Q_OBJECT
  public:
    QueueKeeper(const OrderQueue& queue, QString folder);

    // Writes the queue to the kept file now.
    void write();
    // A normal end of the station: removes the kept file, so that the next start begins with an empty
    // queue.
    void forget();

  private:
    const OrderQueue& queue_;
    const QString folder_;
};

// Writes `queue` as `folder`'s kept queue, temporary file then rename. Answers false when it could not
// be written (the previous kept queue then stays).
bool write_kept_queue(const QString& folder, const KeptQueue& queue);

// The queue kept in `folder`; no songs when there is none or the file is not a kept queue.
KeptQueue read_kept_queue(const QString& folder);

// At start-up, before any song is ordered and before the queue is kept: puts the queue that `folder`
// keeps (left by a run that did not end normally) before the songs of `queue` and answers it. No songs
// when the last run ended normally. The guests not wanting it back drop its songs with
// OrderQueue::remove_first (songs ordered from a phone meanwhile stay, in their order).
KeptQueue restore_kept_queue(OrderQueue& queue, const QString& folder);

}  // namespace core
