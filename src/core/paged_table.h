// A paging table: the rows of one song or singer list as the screens print them a page at a time and
// pick them by row number, without holding the whole list. A list is either held whole (a chart, a
// list of new songs) or read from the catalog a block of rows at a time as pages need them: the loader
// gives the list's row count and a function that reads rows from a position in the list's order.
//
// Row n (0-based) is the list's row n while n < count(); every row from count() up to size() is an
// empty row, as the fixed-size tables of the station always had (size() is at least the usual rows).
//
// Blocks hold kBlockRows rows, a multiple of every page's rows, so that one page always comes from one
// read and shows the catalog as it stood at one moment. The last kCachedBlocks blocks read are kept, so
// the page on show, and the row a guest types from it, stay what was drawn. When a block read next to
// a kept one finds that the rows at their edge no longer meet (another room registered or deleted a
// song meanwhile and the list moved), the other kept blocks are dropped and the count is read afresh:
// every page from then on shows the list as it stands now, and no row is shown twice for a stale block.
// A row a block read no longer finds (the list got shorter) is an empty row.
//
// Reading may throw CatalogError, as every catalog read does. Copies share nothing but the reader. GUI
// thread only.
#pragma once

#include <QVector>
#include <algorithm>
#include <deque>
#include <functional>

namespace core {

template <typename Row>
class PagedTable {
  public:
    // Reads up to `limit` rows of the list from row `first` on, in the list's order (fewer at its end).
    using Reader = std::function<QVector<Row>(qsizetype first, qsizetype limit)>;
    // Counts the rows of the list as it stands.
    using Counter = std::function<qsizetype()>;

    static constexpr qsizetype kBlockRows = 60;  // pages of 4, 5, 10 and 12 rows each lie in one block
    static constexpr size_t kCachedBlocks = 8;

    explicit PagedTable(qsizetype usual_rows) : usual_rows_(usual_rows) {}

    qsizetype size() const { return std::max(usual_rows_, count_); }
    // The rows the list holds.
    qsizetype count() const { return count_; }

    // Row n; an empty row from count() on and outside the table.
    Row operator[](qsizetype n) const {
        if (n < 0 || n >= count_) return Row{};
        if (!read_) return n < whole_.size() ? whole_[n] : Row{};
        const QVector<Row>& rows = block(n / kBlockRows);
        const qsizetype at = n % kBlockRows;
        // Reading may have counted the list afresh, and a block read late may hold fewer rows.
        return n < count_ && at < rows.size() ? rows[at] : Row{};
    }

    // A list held whole.
    void assign(QVector<Row> rows) {
        read_ = nullptr;
        count_rows_ = nullptr;
        blocks_.clear();
        count_ = rows.size();
        whole_ = std::move(rows);
    }

    // A list read as pages need it. Reads its first block at once (its rows are on the first page to
    // be drawn) and counts the list only when that block is full. Answers whether the list has a row.
    bool read_from(Reader read, Counter count) {
        assign({});
        read_ = std::move(read);
        count_rows_ = std::move(count);
        QVector<Row> first = read_(0, kBlockRows + 1);  // one more: a full block shows the list goes on
        count_ = first.size() <= kBlockRows ? first.size() : count_rows_();
        first.resize(std::min(first.size(), kBlockRows));
        blocks_.push_front({0, std::move(first)});
        return count_ > 0;
    }

  private:
    struct Block {
        qsizetype index;
        QVector<Row> rows;
    };

    const Block* kept(qsizetype index) const {
        for (const Block& b : blocks_) {
            if (b.index == index) return &b;
        }
        return nullptr;
    }

    // Block `index`, read when it is not kept, and made the most recently used.
    const QVector<Row>& block(qsizetype index) const {
        const auto found = std::find_if(blocks_.begin(), blocks_.end(),
                                        [index](const Block& b) { return b.index == index; });
        if (found != blocks_.end()) {
            if (found != blocks_.begin()) {
                Block moved = std::move(*found);
                blocks_.erase(found);
                blocks_.push_front(std::move(moved));
            }
            return blocks_.front().rows;
        }
        // One row either side of the block, to see whether it still meets its kept neighbours.
        const qsizetype first = index * kBlockRows;
        const qsizetype from = first > 0 ? first - 1 : 0;
        QVector<Row> rows = read_(from, kBlockRows + 1 + (first - from));
        const bool has_before = first > 0 && !rows.isEmpty();
        const Row before = has_before ? rows.front() : Row{};
        if (has_before) rows.removeFirst();
        const bool has_after = rows.size() > kBlockRows;
        const Row after = has_after ? rows.back() : Row{};
        rows.resize(std::min(rows.size(), kBlockRows));

        const Block* previous = kept(index - 1);
        const Block* next = kept(index + 1);
        const bool previous_meets =
            !previous || (previous->rows.size() == kBlockRows ? has_before && previous->rows.back() == before
                                                              : rows.isEmpty());
        const bool next_meets =
            !next || (next->rows.isEmpty() ? !has_after : has_after && next->rows.front() == after);
        const bool moved = !previous_meets || !next_meets;
        if (moved) {
            blocks_.clear();
            count_ = count_rows_();
        }
        blocks_.push_front({index, std::move(rows)});
        if (blocks_.size() > kCachedBlocks) blocks_.pop_back();
        return blocks_.front().rows;
    }

    qsizetype usual_rows_;         // the table's size when its list is shorter
    mutable qsizetype count_ = 0;  // rows of the list (read afresh when the list moved)
    QVector<Row> whole_;           // the rows of a list held whole
    Reader read_;                  // reads a list held in the catalog; empty for a list held whole
    Counter count_rows_;
    mutable std::deque<Block> blocks_;  // the kept blocks, most recently used first
};

}  // namespace core
