// The main screen offering back the queue a crashed run left: the songs in their order, "1" keeps
// them, "0" clears them, nothing else leaves the offer.
#include <gtest/gtest.h>

#include "core/lookups.h"
#include "core/queue_store.h"
#include "support/menu_fixture.h"

namespace {

class KeptQueueMenuTest : public testsupport::MenuTest {
  protected:
    void SetUp() override {
        MenuTest::SetUp();
        const int16_t lin = add_singer("林雨晴", 0);
        for (int i = 1; i <= 7; ++i)
            add_song(QStringLiteral("10400%1").arg(i), 1, QStringLiteral("歌名%1號").arg(i), lin);
    }
    void TearDown() override {
        keeper.reset();
        MenuTest::TearDown();
    }

    // A run that stopped with `count` songs queued, the first playing; this run starts with an empty
    // queue, puts them back, keeps the queue from then on and activates the screen as at start-up.
    void start_after_crash(int count) {
        keeper.reset();
        order_queue.clear();
        core::KeptQueue left;
        for (int i = 1; i <= count; ++i)
            left.songs.push_back(
                {QStringLiteral("10400%1").arg(i), QStringLiteral("歌名%1號--林雨晴").arg(i)});
        left.playing = true;
        ASSERT_TRUE(core::write_kept_queue(dir_.path(), left));
        screen->offer_kept_queue(core::restore_kept_queue(order_queue, dir_.path()));
        keeper = std::make_unique<core::QueueKeeper>(order_queue, dir_.path());
        screen->Form_Activate();
    }

    std::unique_ptr<core::QueueKeeper> keeper;
};

TEST_F(KeptQueueMenuTest, TheKeptSongsAreOfferedInTheirOrder) {
    struct Case {
        int songs;
        QStringList lines;
    };
    const Case cases[] = {
        {5,
         {"   上次沒唱完的歌", "唱到一半:歌名1號--林雨晴", "  歌名2號--林雨晴", "  歌名3號--林雨晴",
          "  歌名4號--林雨晴", "  歌名5號--林雨晴", "1.保留這些歌", "0.清除這些歌"}},
        {7,
         {"   上次沒唱完的歌", "唱到一半:歌名1號--林雨晴", "  歌名2號--林雨晴", "  歌名3號--林雨晴",
          "  歌名4號--林雨晴", "  ...還有 3 首", "1.保留這些歌", "0.清除這些歌"}},
    };
    for (const Case& c : cases) {
        core::reset_module1();
        core::init_globals();
        start_after_crash(c.songs);
        EXPECT_EQ(lines(), c.lines) << c.songs << " songs";
        EXPECT_EQ(screen->menu_state, "Q");
        screen->kept_songs = 0;
    }
}

TEST_F(KeptQueueMenuTest, OnlyOneAndZeroAnswerTheOffer) {
    start_after_crash(5);
    const QStringList offer = lines();
    press("6\n93");
    EXPECT_EQ(lines(), offer) << "no other key leaves the offer (6 would start singing)";
    screen->Form_Activate();  // back from manager mode
    EXPECT_EQ(lines(), offer) << "the offer stays until it is answered";

    press("1");
    EXPECT_EQ(screen->menu_state, "0");
    EXPECT_EQ(lines().value(0), "   主目錄");
    EXPECT_EQ(label(), "保留 5 首");
    EXPECT_EQ(order_queue.size(), 5);
    EXPECT_EQ(order_queue.at(4).number, "104005");
    screen->Form_Activate();
    EXPECT_EQ(lines().value(0), "   主目錄") << "an answered offer is not made again";
}

TEST_F(KeptQueueMenuTest, ZeroClearsTheKeptSongsButNotThoseOrderedSince) {
    start_after_crash(3);
    core::queue_song(order_queue, "104007");  // from a phone, while the offer is up
    press("0");
    EXPECT_EQ(lines().value(0), "   主目錄");
    EXPECT_EQ(label(), "清除了");
    ASSERT_EQ(order_queue.size(), 1);
    EXPECT_EQ(order_queue.head().number, "104007");
    const core::KeptQueue kept = core::read_kept_queue(dir_.path());
    ASSERT_EQ(kept.songs.size(), 1u);
    EXPECT_EQ(kept.songs[0].number, "104007");
}

}  // namespace
