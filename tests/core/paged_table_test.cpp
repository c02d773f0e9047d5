// The paging table over a list it reads a block at a time: the rows, the count, and what a page read
// after the list changed shows.
#include <gtest/gtest.h>

#include "core/module1.h"

using core::SongRow;
using core::SongTable;

namespace {

constexpr qsizetype kBlock = SongTable::kBlockRows;

SongRow row(int i) {
    return {QString::number(i), QStringLiteral("歌%1").arg(i)};
}

// A list the table reads from, as the catalog would answer, counting the reads.
struct Source {
    QVector<SongRow> rows;
    int reads = 0;
    int counts = 0;

    explicit Source(int n) {
        for (int i = 0; i < n; ++i) rows << row(i);
    }
    bool load(SongTable& table) {
        return table.read_from(
            [this](qsizetype first, qsizetype limit) {
                ++reads;
                return rows.mid(std::min(first, rows.size()), limit);
            },
            [this] {
                ++counts;
                return rows.size();
            });
    }
};

// Every row 0..count-1 of the table, in order, by their numbers.
QStringList numbers(const SongTable& table) {
    QStringList out;
    for (qsizetype n = 0; n < table.count(); ++n) out << table[n].number;
    return out;
}

TEST(PagedTableTest, RowsCountAndSizeOfListsShortAndLong) {
    struct Case {
        int rows;
        int counts;  // the list is counted only when its first block is full
    } const cases[] = {
        {0, 0}, {1, 0}, {static_cast<int>(kBlock), 0}, {static_cast<int>(kBlock) + 1, 1}, {3000, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows);
        Source source(c.rows);
        SongTable table(core::kSongTableRows);
        EXPECT_EQ(source.load(table), c.rows > 0);
        EXPECT_EQ(table.count(), c.rows);
        EXPECT_EQ(table.size(), std::max(c.rows, core::kSongTableRows));
        EXPECT_EQ(source.counts, c.counts);
        EXPECT_EQ(numbers(table), numbers([&] {
                      SongTable whole(core::kSongTableRows);
                      whole.assign(source.rows);
                      return whole;
                  }()));
        for (const qsizetype past : {qsizetype{c.rows}, table.size(), qsizetype{-1}})
            EXPECT_EQ(table[past], SongRow{}) << past;
    }
}

TEST(PagedTableTest, ReadsOnlyTheBlocksOfThePagesDrawnAndKeepsThem) {
    Source source(100000);
    SongTable table(core::kSongTableRows);
    source.load(table);
    EXPECT_EQ(source.reads, 1);
    for (qsizetype n = 0; n < 10; ++n) EXPECT_EQ(table[n], row(static_cast<int>(n)));
    EXPECT_EQ(table[kBlock - 1], row(kBlock - 1));
    EXPECT_EQ(source.reads, 1) << "the first block is read once";
    EXPECT_EQ(table[kBlock], row(kBlock)) << "the first row of the next block";
    EXPECT_EQ(table[99999], row(99999)) << "a row far down the list, as a typed row number names it";
    EXPECT_EQ(source.reads, 3);
    EXPECT_EQ(table[kBlock + 5], row(kBlock + 5));
    EXPECT_EQ(source.reads, 3) << "kept";
    for (qsizetype b = 2; b < 2 + static_cast<qsizetype>(SongTable::kCachedBlocks); ++b) table[b * kBlock];
    EXPECT_EQ(table[0], row(0));
    EXPECT_EQ(source.reads, 3 + static_cast<int>(SongTable::kCachedBlocks) + 1)
        << "the oldest block was let go";
}

TEST(PagedTableTest, APageReadAfterTheListMovedShowsTheListAsItStandsWithNoRowTwice) {
    struct Case {
        const char* change;
        std::function<void(QVector<SongRow>&)> apply;
        qsizetype count;
    } const cases[] = {
        {"a song registered at the head",
         [](QVector<SongRow>& r) {
             r.prepend({"new", "新歌"});
         },
         301},
        {"a song deleted from the first block", [](QVector<SongRow>& r) { r.remove(3); }, 299},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        Source source(300);
        SongTable table(core::kSongTableRows);
        source.load(table);
        table[kBlock * 2];  // a page of the third block was drawn too
        c.apply(source.rows);
        // The next page: the block after the first meets the kept first block no more.
        const SongRow next = table[kBlock];
        EXPECT_EQ(next, source.rows.value(kBlock));
        EXPECT_EQ(table.count(), c.count) << "counted afresh";
        QStringList expected;
        for (const SongRow& r : source.rows) expected << r.number;
        EXPECT_EQ(numbers(table), expected) << "every page, forward and back, is the list as it stands";
    }
}

TEST(PagedTableTest, RowsAListNoLongerHoldsAreEmptyRows) {
    Source source(300);
    SongTable table(core::kSongTableRows);
    source.load(table);
    source.rows.resize(130);  // deleted from the end: the rows on show still meet the rows after them
    EXPECT_EQ(table[129], row(129));
    EXPECT_EQ(table[130], SongRow{});
    EXPECT_EQ(table[299], SongRow{});
}

TEST(PagedTableTest, KeptPagesStayAsDrawnWhileTheListDoesNotMoveAtTheirEdges) {
    Source source(300);
    SongTable table(core::kSongTableRows);
    source.load(table);
    source.rows[5].label = QStringLiteral("改過的歌名");  // an edit inside the block on show
    EXPECT_EQ(table[5].label, "歌5") << "the row a guest types is the row drawn";
    EXPECT_EQ(table[kBlock], row(kBlock));
    EXPECT_EQ(table[5].label, "歌5");
    EXPECT_EQ(source.counts, 1);
}

TEST(PagedTableTest, AListHeldWholeNeedsNoReader) {
    SongTable table(core::kSongTableRows);
    table.assign({row(0), row(1)});
    EXPECT_EQ(table.count(), 2);
    EXPECT_EQ(table.size(), core::kSongTableRows);
    EXPECT_EQ(table[1], row(1));
    EXPECT_EQ(table[2], SongRow{});
    table.assign({});
    EXPECT_EQ(table[0], SongRow{});
}

}  // namespace
