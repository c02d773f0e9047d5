#include "core/registration.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QMap>
#include <QProcess>
#include <QSet>
#include <memory>
#include <vector>

#include "core/database.h"
#include "core/lookups.h"
#include "core/module1.h"
#include "support/station_fixture.h"

using namespace core;

namespace {

class RegistrationTest : public testsupport::StationTest {};

TEST_F(RegistrationTest, NumbersTakeTheSmallestFreeSequenceOfTheirKindAndLength) {
    const int16_t singer = add_singer("林雨晴", 0);
    add_song("104001", 1, "月光小路", singer);
    add_song("104003", 1, "等你回家", singer);
    add_song("1041000", 1, "一千", singer);  // four sequence digits do not fill 001..999
    add_song("204001", 2, "客家山歌", singer);
    struct Case {
        int16_t kind, length;
        const char* next;
    } const cases[] = {
        {1, 4, "104002"}, {2, 4, "204002"}, {1, 5, "105001"}, {0, 12, "012001"}, {7, 120, "7120001"}};
    for (const Case& c : cases)
        EXPECT_EQ(next_song_number(c.kind, c.length), c.next) << c.kind << "/" << c.length;

    EXPECT_EQ(register_song(1, "春天的歌", 4, singer, "2026/12/22", "D:\\KTV\\a.mpg"), "104002");
    EXPECT_EQ(register_song(1, "夏天的歌", 4, singer, "2026/12/22", "D:\\KTV\\b.mpg"), "104004");
    EXPECT_EQ(song_name_of("104002"), "春天的歌");
    EXPECT_EQ(song_location_of("104004"), "D:\\KTV\\b.mpg");
    // A number the song should have is taken while free, and the next free one once another song has it.
    EXPECT_EQ(register_song(1, "秋天的歌", 4, singer, "2026/12/22", "", "104009"), "104009");
    EXPECT_EQ(register_song(1, "冬天的歌", 4, singer, "2026/12/22", "", "104009"), "104005");
    EXPECT_EQ(song_name_of("104009"), "秋天的歌");
    EXPECT_EQ(song_name_of("104005"), "冬天的歌");
    ASSERT_EQ(queue_song(order_queue, "104002"), 0);
    EXPECT_EQ(order_queue.head().label, "春天的歌--林雨晴");
}

TEST_F(RegistrationTest, ASingerNameIsRegisteredOnce) {
    const SingerRegistration first = register_singer("張志明", 1);
    EXPECT_TRUE(first.created);
    EXPECT_EQ(singer_name_of(first.code), "張志明");
    const SingerRegistration again = register_singer("張志明", 0);
    EXPECT_FALSE(again.created);
    EXPECT_EQ(again.code, first.code);
    EXPECT_EQ(open_recordset("SELECT * FROM singer", db_path())->RecordCount(), 1);
    EXPECT_NE(register_singer("張志明 ", 1).code, first.code) << "names are taken as given";
}

// Rooms of a venue registering at the same moment, each a process of its own on the one catalog.
TEST_F(RegistrationTest, RoomsRegisteringAtOnceNeverShareANumberNorMakeASingerTwice) {
    add_singer("原有", 0);
    constexpr int kRooms = 3;
    constexpr int kSongs = 25;
    constexpr int kSingers = 15;
    const QString go = path("go");
    std::vector<std::unique_ptr<QProcess>> rooms;
    for (int r = 0; r < kRooms; ++r) {
        auto room = std::make_unique<QProcess>();
        room->start(REGISTRATION_CHILD, {db_path(), go, QString::number(kSongs), QString::number(kSingers)});
        ASSERT_TRUE(room->waitForStarted(10000));
        rooms.push_back(std::move(room));
    }
    close_pooled_connections();
    QFile(go).open(QIODevice::WriteOnly);  // every room starts now

    QStringList numbers;
    QMap<QString, QSet<int>> codes_of_name;
    QMap<QString, int> created;
    for (auto& room : rooms) {
        ASSERT_TRUE(room->waitForFinished(120000));
        EXPECT_EQ(room->exitCode(), 0) << room->readAllStandardError().toStdString();
        for (const QString& line :
             QString::fromUtf8(room->readAllStandardOutput()).split('\n', Qt::SkipEmptyParts)) {
            const QStringList words = line.split(' ');
            if (words[0] == "song") numbers << words[1];
            if (words[0] == "singer") {
                codes_of_name[words[1]].insert(words[2].toInt());
                created[words[1]] += words[3].toInt();
            }
        }
    }
    ASSERT_EQ(numbers.size(), kRooms * kSongs);
    QStringList expected;
    for (int n = 1; n <= kRooms * kSongs; ++n) expected << QStringLiteral("104%1").arg(n, 3, 10, QChar('0'));
    QStringList sorted = numbers;
    sorted.sort();
    EXPECT_EQ(sorted, expected) << "one number each, none skipped";

    auto songs = open_recordset("SELECT song_num FROM song ORDER BY song_num", db_path());
    EXPECT_EQ(songs->RecordCount(), kRooms * kSongs);
    auto singers = open_recordset("SELECT * FROM singer", db_path());
    EXPECT_EQ(singers->RecordCount(), 1 + kSingers);
    ASSERT_EQ(codes_of_name.size(), kSingers);
    for (auto it = codes_of_name.begin(); it != codes_of_name.end(); ++it) {
        EXPECT_EQ(it.value().size(), 1) << it.key().toStdString() << ": every room got the one singer";
        EXPECT_EQ(created[it.key()], 1) << it.key().toStdString() << ": registered by one room";
        EXPECT_EQ(singer_name_of(*it.value().begin()), it.key());
    }
}

}  // namespace
