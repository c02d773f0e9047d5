// A play's singing score in the play history, on the room's own file and (the pg. run) on a venue's
// server: kept where the song was scored, NULL where it was not.
#include <gtest/gtest.h>

#include "core/module1.h"
#include "core/play_history.h"
#include "support/catalog_rows.h"
#include "support/station_fixture.h"

namespace {

class PlayScoreTest : public testsupport::StationTest {};

TEST_F(PlayScoreTest, AScoredPlayKeepsItsScoreAndAnUnscoredOneNone) {
    core::ensure_play_history(core::m1().db_path);
    core::record_play(core::m1().db_path, {"104001", 1'700'000'000, "牡丹廳", 215}, 87);
    core::record_play(core::m1().db_path, {"104002", 1'700'000'300, "牡丹廳", 190});
    core::record_play(core::m1().db_path, {"104003", 1'700'000'600, "牡丹廳", 200}, 0);
    ASSERT_TRUE(core::flush_play_history());
    EXPECT_EQ(
        testsupport::catalog_rows("SELECT play_song_num, play_score FROM play_history ORDER BY play_time"),
        QStringList({"104001|87", "104002|", "104003|0"}));
}

}  // namespace
