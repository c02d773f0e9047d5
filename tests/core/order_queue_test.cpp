// The order queue: songs in order with no gap, at most 5001 of them, and changed() for every change
// and for nothing else.
#include "core/order_queue.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <functional>

using core::OrderQueue;
using core::QueueSlot;

namespace {

// Number and label both carry n, so a song can be recognised after it moves. With a single digit
// the number has six characters, as in 104003 for n = 3.
QueueSlot song(int n) {
    return {QStringLiteral("10400%1").arg(n), QStringLiteral("歌%1--林雨晴").arg(n)};
}

QStringList labels(const OrderQueue& queue) {
    QStringList out;
    for (const QueueSlot& slot : queue.songs()) out << slot.label;
    return out;
}

// Each case starts from songs 1..4 and does one thing to them.
TEST(OrderQueueTest, EachOperationLeavesTheSongsInOrderAndSaysWhetherItChangedThem) {
    // Indexes passed to the queue count from 0. move_to_front(3, 2, 歌4) takes song 4 to index 2,
    // pushes song 3 down to index 3 and rewrites the moved label as 歌4--插播. Because of that
    // rewriting, moving the head onto itself still counts as a change.
    struct Case {
        const char* name;
        std::function<void(OrderQueue&)> act;
        // The whole queue afterwards, so a song lost, doubled or out of order shows up in any
        // case.
        QStringList after;
        // True stands for exactly one changed() signal, however many songs the operation touched.
        bool changed;
    } cases[] = {
        {"append",
         [](OrderQueue& q) { EXPECT_EQ(q.append(song(5)), 4); },
         {"歌1--林雨晴", "歌2--林雨晴", "歌3--林雨晴", "歌4--林雨晴", "歌5--林雨晴"},
         true},
        {"remove the head",
         [](OrderQueue& q) { q.remove(0); },
         {"歌2--林雨晴", "歌3--林雨晴", "歌4--林雨晴"},
         true},
        {"remove the last",
         [](OrderQueue& q) { q.remove(3); },
         {"歌1--林雨晴", "歌2--林雨晴", "歌3--林雨晴"},
         true},
        {"remove past the queue",
         [](OrderQueue& q) { q.remove(4); },
         {"歌1--林雨晴", "歌2--林雨晴", "歌3--林雨晴", "歌4--林雨晴"},
         false},
        {"move the last to the head",
         [](OrderQueue& q) { q.move_to_front(3, 0, QStringLiteral("歌4")); },
         {"歌4--插播", "歌1--林雨晴", "歌2--林雨晴", "歌3--林雨晴"},
         true},
        {"move to the third place",
         [](OrderQueue& q) { q.move_to_front(3, 2, QStringLiteral("歌4")); },
         {"歌1--林雨晴", "歌2--林雨晴", "歌4--插播", "歌3--林雨晴"},
         true},
        {"move the head to itself",
         [](OrderQueue& q) { q.move_to_front(0, 0, QStringLiteral("歌1")); },
         {"歌1--插播", "歌2--林雨晴", "歌3--林雨晴", "歌4--林雨晴"},
         true},
        {"prepend",
         [](OrderQueue& q) {
             // The songs keep the order they are given in, 7 before 8, and both go ahead of song
             // 1.
             q.prepend({song(7), song(8)});
         },
         {"歌7--林雨晴", "歌8--林雨晴", "歌1--林雨晴", "歌2--林雨晴", "歌3--林雨晴", "歌4--林雨晴"},
         true},
        {"prepend nothing",
         [](OrderQueue& q) { q.prepend({}); },
         {"歌1--林雨晴", "歌2--林雨晴", "歌3--林雨晴", "歌4--林雨晴"},
         false},
        {"remove the first three", [](OrderQueue& q) { q.remove_first(3); }, {"歌4--林雨晴"}, true},
        {"remove more than there are", [](OrderQueue& q) { q.remove_first(9); }, {}, true},
        {"remove the first none",
         [](OrderQueue& q) { q.remove_first(0); },
         {"歌1--林雨晴", "歌2--林雨晴", "歌3--林雨晴", "歌4--林雨晴"},
         false},
        {"clear", [](OrderQueue& q) { q.clear(); }, {}, true},
        {"start singing",
         [](OrderQueue& q) { q.set_singing(true); },
         {"歌1--林雨晴", "歌2--林雨晴", "歌3--林雨晴", "歌4--林雨晴"},
         true},
        {"stop singing while not",
         [](OrderQueue& q) { q.set_singing(false); },
         {"歌1--林雨晴", "歌2--林雨晴", "歌3--林雨晴", "歌4--林雨晴"},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new queue for each case, so neither songs nor the singing flag carry over to the next.
        OrderQueue queue;
        for (int n = 1; n <= 4; ++n) queue.append(song(n));
        // Attached after the four appends, so their signals are not counted.
        QSignalSpy changes(&queue, &OrderQueue::changed);
        c.act(queue);
        EXPECT_EQ(labels(queue), c.after);
        EXPECT_EQ(queue.size(), c.after.size());
        EXPECT_EQ(changes.count(), c.changed ? 1 : 0);
        EXPECT_EQ(queue.head().label, c.after.value(0)) << "an empty queue's head is an empty song";
    }
}

TEST(OrderQueueTest, TheQueueHoldsFiveThousandAndOneSongsAndRefusesTheNext) {
    OrderQueue queue;
    // Fills indexes 0 to 4999, one short of capacity, and checks that each append returns the
    // index it used.
    for (int n = 0; n < OrderQueue::kCapacity - 1; ++n) ASSERT_EQ(queue.append(song(1)), n);
    EXPECT_FALSE(queue.full());
    // A different song goes into the last place, so that the checks below can tell whether it is
    // still there.
    EXPECT_EQ(queue.append(song(2)), 5000);
    EXPECT_TRUE(queue.full());

    QSignalSpy changes(&queue, &OrderQueue::changed);
    EXPECT_EQ(queue.append(song(3)), -1);
    EXPECT_EQ(queue.size(), 5001);
    EXPECT_EQ(queue.at(5000).label, song(2).label) << "the last song stays";
    // One more song would make 5002, so the one at index 5000, song 2, drops out. A song 1 moves
    // from index 4999 into its place.
    queue.prepend({song(4)});
    EXPECT_EQ(queue.size(), 5001) << "songs put back before a full queue push its last one out";
    EXPECT_EQ(queue.head().label, song(4).label);
    EXPECT_EQ(queue.at(5000).label, song(1).label);
    // The refused append must send no signal, since it left the songs as they were.
    EXPECT_EQ(changes.count(), 1) << "only the prepending changed the queue";
}

}  // namespace
