// The order queue kept in the station folder, so that a crash, a kill or a power cut loses no song the
// guests ordered.
//
// While keeping is on (the program turns it on for its station folder; tests leave it off unless they
// test it), every change of the order queue writes the whole queue to queue.json: the songs in their
// order, and whether the player was singing the head. Each write goes to queue.json.tmp, is flushed to
// the disk and then renamed over queue.json, so a kill at any moment leaves either the last queue or
// the one before it, never a torn file. A station ended normally (by the manager or the power-off menu)
// forgets the file, so only a run that did not end normally leaves a queue for the next start to offer
// back.
//
// All on the user-interface thread.
#pragma once

#include <QString>
#include <vector>

#include "core/module1.h"

namespace core {

inline constexpr const char* kQueueFile = "queue.json";

// A queue as kept on the disk.
struct KeptQueue {
    std::vector<QueueSlot> songs;  // in queue order, slot 0 first
    bool playing = false;          // the player was singing songs[0]
};

// Turns keeping on for `folder` (the station folder); an empty folder turns it off.
void keep_queue_in(const QString& folder);

// Writes the order queue to the kept file; nothing while keeping is off. Every change of the queue
// calls it (core::queue_song, remove_queued_song, move_queued_song).
void queue_changed();

// Whether the player is singing the queue: while it is, the head of the queue is the song playing.
void set_queue_singing(bool singing);

// Writes `queue` as `folder`'s kept queue, temporary file then rename. Answers false when it could not
// be written (the previous kept queue then stays).
bool write_kept_queue(const QString& folder, const KeptQueue& queue);

// The queue kept in `folder`; no songs when there is none or the file is not a kept queue.
KeptQueue read_kept_queue(const QString& folder);

// At start-up, before any song is ordered: puts the queue that `folder` keeps (left by a run that did
// not end normally) into the order queue and answers it. No songs when the last run ended normally.
KeptQueue restore_kept_queue(const QString& folder);

// The guests did not want the restored queue: drops its first `count` songs (the restored ones; songs
// ordered from a phone meanwhile stay, in their order) and keeps what is left.
void drop_restored_songs(int count);

// A normal end of the station: removes the kept file, so that the next start begins with an empty queue.
void forget_kept_queue();

}  // namespace core
