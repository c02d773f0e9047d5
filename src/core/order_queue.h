// OrderQueue: the songs the guests ordered, in the order they are sung. The head (position 0) is the
// song the player sings, or sings next; the songs follow it with no gap. It holds at most kCapacity
// songs: a song ordered on a full queue is refused and nothing changes.
//
// The program makes one and passes it to whoever orders, lists or sings songs (the main screen, the
// player and its panels, the phone page); the kept queue (core/queue_store.h) writes it to the disk on
// changed(). Screens that show the queue redraw on changed(). User-interface thread only.
#pragma once

#include <QObject>
#include <QString>
#include <vector>

#include "core/module1.h"

namespace core {

class OrderQueue : public QObject {
    Q_OBJECT
  public:
    static constexpr int kCapacity = kQueueSlots;

    explicit OrderQueue(QObject* parent = nullptr);

    int size() const { return static_cast<int>(songs_.size()); }
    bool empty() const { return songs_.empty(); }
    bool full() const { return size() >= kCapacity; }
    // The song at `position`; throws std::out_of_range unless 0 <= position < size().
    const QueueSlot& at(int position) const;
    // The head song, or an empty slot while the queue is empty.
    QueueSlot head() const;
    // The songs in queue order.
    const std::vector<QueueSlot>& songs() const { return songs_; }

    // Appends `song` and answers its position; answers -1 and changes nothing when the queue is full.
    int append(const QueueSlot& song);
    // Takes out the song at `position`; the songs after it move up one. Nothing for a position past
    // the queue.
    void remove(int position);
    // Moves the song at `from` forward to `to` (to <= from < size()), labelled `title` + "--插播" so the
    // guests see it was moved; the songs in between move one back.
    void move_to_front(int from, int to, const QString& title);
    // Puts `songs` before the queue's songs, as many as fit.
    void prepend(const std::vector<QueueSlot>& songs);
    // Takes out the first `count` songs (all of them when the queue is shorter).
    void remove_first(int count);
    void clear();

    // Whether the player is singing the queue: while it is, the head is the song playing.
    bool singing() const { return singing_; }
    void set_singing(bool singing);

  signals:
    // The songs, their order or their labels changed, or the player began or stopped singing them.
    void changed();

  private:
    std::vector<QueueSlot> songs_;
    bool singing_ = false;
};

}  // namespace core
