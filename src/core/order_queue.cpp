/*
 * Edits one vector of songs and emits changed() after the edit is complete, so a directly
 * connected slot reads the new order. Refused or empty requests return before the signal. No edit
 * touches the singing flag, which set_singing() alone changes.
 */
#include "core/order_queue.h"

#include <QtGlobal>
#include <algorithm>
#include <stdexcept>

namespace core {

OrderQueue::OrderQueue(QObject* parent) : QObject(parent) {}

const QueueSlot& OrderQueue::at(int position) const {
    if (position < 0) throw std::out_of_range("a queue position below 0");
    // Throws the same exception type past the end as the check above does below 0.
    return songs_.at(static_cast<size_t>(position));
}

QueueSlot OrderQueue::head() const {
    return songs_.empty() ? QueueSlot{} : songs_.front();
}

int OrderQueue::append(const QueueSlot& song) {
    if (full()) return -1;
    songs_.push_back(song);
    emit changed();
    return size() - 1;
}

void OrderQueue::remove(int position) {
    if (position < 0 || position >= size()) return;
    songs_.erase(songs_.begin() + position);
    emit changed();
}

void OrderQueue::move_to_front(int from, int to, const QString& title) {
    Q_ASSERT(to >= 0 && to <= from && from < size());
    QueueSlot moved{songs_[static_cast<size_t>(from)].number, title + QStringLiteral("--插播")};
    songs_.erase(songs_.begin() + from);
    // Erasing first leaves `to` valid because to <= from: with A B C D, from 3 and to 1 give A D B
    // C.
    songs_.insert(songs_.begin() + to, std::move(moved));
    emit changed();
}

void OrderQueue::prepend(const std::vector<QueueSlot>& songs) {
    if (songs.empty()) return;
    std::vector<QueueSlot> joined(songs);
    joined.insert(joined.end(), songs_.begin(), songs_.end());
    // The overflow falls off the tail: 3 songs put before 5000 make 5003, and the last 2 are
    // dropped.
    if (static_cast<int>(joined.size()) > kCapacity) joined.resize(kCapacity);
    songs_ = std::move(joined);
    emit changed();
}

void OrderQueue::remove_first(int count) {
    // A negative count becomes 0 and emits nothing.
    count = std::clamp(count, 0, size());
    if (count == 0) return;
    songs_.erase(songs_.begin(), songs_.begin() + count);
    emit changed();
}

void OrderQueue::clear() {
    if (songs_.empty()) return;
    songs_.clear();
    emit changed();
}

void OrderQueue::set_singing(bool singing) {
    if (singing_ == singing) return;
    singing_ = singing;
    emit changed();
}

}  // namespace core
