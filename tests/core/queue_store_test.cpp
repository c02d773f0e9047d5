// The order queue kept in the station folder: every change written, a kill at any moment leaving a
// whole queue, the queue put back at start-up and forgotten at a normal end.
#include "core/queue_store.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <chrono>
#include <random>
#include <thread>

#include "core/lookups.h"
#include "support/station_fixture.h"

using namespace core;

namespace {

class QueueStoreTest : public testsupport::StationTest {
  protected:
    void SetUp() override {
        StationTest::SetUp();
        const int16_t lin = add_singer("林雨晴", 0);
        const int16_t zhang = add_singer("張志明", 1);
        add_song("104001", 1, "月光小路", lin);
        add_song("104002", 1, "等你回家", zhang);
        add_song("105001", 1, "春天的約定", lin);
        add_song("003001", 0, "望春風", zhang);
        keeper = std::make_unique<QueueKeeper>(order_queue, dir_.path());
    }
    void TearDown() override {
        keeper.reset();
        StationTest::TearDown();
    }

    QStringList kept_numbers() const {
        QStringList out;
        for (const QueueSlot& slot : read_kept_queue(dir_.path()).songs) out << slot.number;
        return out;
    }

    std::unique_ptr<QueueKeeper> keeper;
};

TEST_F(QueueStoreTest, EveryChangeOfTheQueueIsWrittenAsItHappens) {
    EXPECT_FALSE(QFile::exists(path("queue.json"))) << "nothing is written before the queue changes";
    for (const char* number : {"104001", "104002", "105001", "003001"}) queue_song(order_queue, number);
    EXPECT_EQ(kept_numbers(), QStringList({"104001", "104002", "105001", "003001"}));
    EXPECT_EQ(read_kept_queue(dir_.path()).songs[1].label, "等你回家--張志明");

    queue_song(order_queue, "999999");  // not in the catalog: no change
    EXPECT_EQ(kept_numbers().size(), 4);

    order_queue.move_to_front(3, 0, "望春風");  // 插播
    EXPECT_EQ(kept_numbers(), QStringList({"003001", "104001", "104002", "105001"}));
    EXPECT_EQ(read_kept_queue(dir_.path()).songs[0].label, "望春風--插播");

    order_queue.remove(0);  // a song sung, or deleted
    EXPECT_EQ(kept_numbers(), QStringList({"104001", "104002", "105001"}));
    EXPECT_FALSE(read_kept_queue(dir_.path()).playing);

    order_queue.set_singing(true);
    EXPECT_TRUE(read_kept_queue(dir_.path()).playing) << "the head is the song that plays";
    order_queue.set_singing(false);
    EXPECT_FALSE(read_kept_queue(dir_.path()).playing);

    for (int i = 0; i < 3; ++i) order_queue.remove(0);
    EXPECT_TRUE(QFile::exists(path("queue.json")));
    EXPECT_TRUE(kept_numbers().isEmpty()) << "an emptied queue is kept empty";
    EXPECT_FALSE(QFile::exists(path("queue.json.tmp"))) << "no temporary file stays behind";
}

TEST_F(QueueStoreTest, StartUpPutsTheKeptQueueBackAndANormalEndForgetsIt) {
    queue_song(order_queue, "104001");
    queue_song(order_queue, "105001");
    order_queue.set_singing(true);

    // The next run of the station, after a crash: its queue starts empty.
    keeper.reset();
    reset_module1();
    init_globals();
    OrderQueue next_run;
    const KeptQueue kept = restore_kept_queue(next_run, dir_.path());
    ASSERT_EQ(kept.songs.size(), 2u);
    EXPECT_TRUE(kept.playing);
    EXPECT_EQ(next_run.at(0).number, "104001");
    EXPECT_EQ(next_run.at(1).label, "春天的約定--林雨晴");
    EXPECT_EQ(next_run.size(), 2);
    EXPECT_TRUE(read_kept_queue(dir_.path()).playing) << "putting it back writes nothing over it";
    keeper = std::make_unique<QueueKeeper>(next_run, dir_.path());

    // A phone orders while the offer is on the screen; the guests clear the kept songs: the phone's
    // song stays.
    queue_song(next_run, "003001");
    next_run.remove_first(static_cast<int>(kept.songs.size()));
    EXPECT_EQ(next_run.size(), 1);
    EXPECT_EQ(next_run.at(0).number, "003001");
    EXPECT_EQ(kept_numbers(), QStringList({"003001"}));

    keeper->forget();
    EXPECT_FALSE(QFile::exists(path("queue.json")));
    reset_module1();
    OrderQueue after_normal_end;
    EXPECT_TRUE(restore_kept_queue(after_normal_end, dir_.path()).songs.empty())
        << "a station ended normally starts empty";
    EXPECT_EQ(after_normal_end.size(), 0);
}

TEST_F(QueueStoreTest, AFileThatIsNoKeptQueueGivesNoSongs) {
    for (const QByteArray& text :
         {QByteArray(""), QByteArray("{\"songs\":[{\"number\":\"104"), QByteArray("not json at all"),
          QByteArray("{\"songs\":{}}"), QByteArray("[1,2,3]")}) {
        QFile file(path("queue.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
        file.close();
        EXPECT_TRUE(read_kept_queue(dir_.path()).songs.empty()) << text.constData();
    }
    // A temporary file a kill left in the middle of a write is not the queue.
    write_kept_queue(dir_.path(), KeptQueue{{{"104001", "月光小路--林雨晴"}}, false});
    QFile partial(path("queue.json.tmp"));
    ASSERT_TRUE(partial.open(QIODevice::WriteOnly));
    partial.write("{\"songs\":[{\"num");
    partial.close();
    EXPECT_EQ(kept_numbers(), QStringList({"104001"}));
}

// Queue number `generation` of the writer below: generation + 1 songs, each naming the generation.
KeptQueue generation_queue(int generation) {
    KeptQueue queue;
    for (int i = 0; i <= generation; ++i) {
        queue.songs.push_back({QString::number(100000 + i), QStringLiteral("第 %1 代的歌").arg(generation)});
    }
    return queue;
}

TEST_F(QueueStoreTest, AKillAtAnyMomentLeavesAWholeQueue) {
    // A writer process rewrites ever longer queues as fast as it can and is killed at random moments:
    // the file must always hold one whole queue, one of those written.
    std::mt19937 random(28);
    for (int round = 0; round < 25; ++round) {
        ASSERT_TRUE(write_kept_queue(dir_.path(), generation_queue(0)));
        const pid_t writer = fork();
        ASSERT_GE(writer, 0);
        if (writer == 0) {
            for (int generation = 1;; generation = generation % 3000 + 1) {
                write_kept_queue(dir_.path(), generation_queue(generation));
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5 + random() % 60));
        kill(writer, SIGKILL);
        waitpid(writer, nullptr, 0);

        const KeptQueue kept = read_kept_queue(dir_.path());
        ASSERT_FALSE(kept.songs.empty()) << "round " << round << ": the kept queue was torn";
        const int generation = static_cast<int>(kept.songs.size()) - 1;
        for (const QueueSlot& slot : kept.songs) {
            ASSERT_EQ(slot.label, QStringLiteral("第 %1 代的歌").arg(generation)) << "round " << round;
        }
    }
}

}  // namespace
