// The play history as the real player writes it, and the chart and the new songs in the in-play singer
// panel, over a player singing media made by ffmpeg.
#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QDir>

#include "core/database.h"
#include "core/lookups.h"
#include "core/module1.h"
#include "core/play_history.h"
#include "playback/player.h"
#include "playback/small_order_by_singer.h"
#include "support/catalog_rows.h"
#include "support/display.h"
#include "support/media_fixture.h"
#include "support/station_fixture.h"

using playback::MediaPlayer;
using testsupport::wait_until;

namespace {

class ChartPanelTest : public testsupport::StationTest {
  protected:
    void SetUp() override {
        StationTest::SetUp();
        QDir().mkpath(path("media"));
        long_media = testsupport::make_song_media(path("media"), "long.mpg", 20, 1);
        short_media = testsupport::make_song_media(path("media"), "short.mpg", 1.5, 1);
        lin = add_singer("林雨晴", 0);
        const QString today = QDate::currentDate().toString("yyyy/MM/dd");
        for (int i = 1; i <= 5; ++i)
            add_song(QString("10400%1").arg(i), 1, QString("歌%1").arg(i), lin, long_media, today);
        add_song("104009", 1, "短歌", lin, short_media, "2020/1/1");
        core::ensure_play_history(db_path());
    }
    void TearDown() override {
        p.reset();
        StationTest::TearDown();
    }

    void open_player() {
        p = std::make_unique<playback::player>(order_queue);
        p->show();
        if (!order_queue.empty()) {
            ASSERT_TRUE(wait_until([&] { return p->wmp1->playState() == MediaPlayer::kPlaying; }));
        }
    }
    static void press(playback::InPlayPanel& panel, const QString& keys) {
        for (const QChar c : keys) {
            panel.Picture1_KeyPress(c == u'\n' ? int16_t{13} : static_cast<int16_t>(c.unicode()));
        }
    }
    static QStringList lines(const playback::InPlayPanel& panel) {
        QStringList shown = panel.Picture1->text_lines();
        for (QString& line : shown) line = line.trimmed();
        return shown;
    }

    QString long_media, short_media;
    int16_t lin = 0;
    std::unique_ptr<playback::player> p;
};

TEST_F(ChartPanelTest, ASongSungToItsEndIsRecordedAndOneCutAtOnceIsNot) {
    ASSERT_GE(core::queue_song(order_queue, "104001"), 0);  // cut at once
    ASSERT_GE(core::queue_song(order_queue, "104009"), 0);  // sung to its end
    open_player();
    ASSERT_TRUE(p->skip_song());
    ASSERT_TRUE(wait_until([this] { return order_queue.empty(); }, 20000));
    ASSERT_TRUE(core::flush_play_history());
    EXPECT_EQ(testsupport::catalog_rows("SELECT play_song_num, play_score FROM play_history"),
              QStringList({"104009|"}));
    const QStringList seconds = testsupport::catalog_rows("SELECT play_seconds, play_room FROM play_history");
    ASSERT_EQ(seconds.size(), 1);
    EXPECT_LE(seconds[0].section('|', 0, 0).toInt(), 2);
    EXPECT_EQ(seconds[0].section('|', 1), core::room_name());
}

TEST_F(ChartPanelTest, SingerPanelOffersTheChartAndTheNewSongs) {
    const int64_t now = QDateTime::currentSecsSinceEpoch();
    for (int i = 1; i <= 5; ++i) {
        for (int play = 0; play < i; ++play) {
            core::execute_sql(QString("INSERT INTO play_history (play_song_num, play_time, play_room, "
                                      "play_seconds) VALUES ('10400%1', %2, 'A', 200)")
                                  .arg(i)
                                  .arg(now - 100 - play),
                              db_path());
        }
    }
    ASSERT_GE(core::queue_song(order_queue, "104001"), 0);
    open_player();
    playback::small_order_by_singer panel(p.get());
    panel.show();
    press(panel, "8");
    ASSERT_EQ(panel.menu_state, "8");
    EXPECT_EQ(lines(panel).first(), "排行榜 請選擇種類");
    press(panel, "1");
    ASSERT_EQ(panel.menu_state, "8_1");
    EXPECT_EQ(lines(panel), QStringList({"01.歌5--林雨晴 5次", "02.歌4--林雨晴 4次", "03.歌3--林雨晴 3次",
                                         "04.歌2--林雨晴 2次", "排行榜 國語", "第 1 頁"}));
    press(panel, "+");
    EXPECT_EQ(lines(panel).first(), "05.歌1--林雨晴 1次");
    press(panel, "5\n");
    EXPECT_EQ(order_queue.at(1).number, "104001");
    press(panel, "104009\n");  // a song number first
    EXPECT_EQ(order_queue.at(2).number, "104009");
    EXPECT_EQ(panel.Label1->text(), "短歌");
    press(panel, "/");
    EXPECT_TRUE(panel.key_input.isEmpty()) << "the hot keys act first";
    press(panel, "0\n");
    EXPECT_EQ(panel.menu_state, "8");
    press(panel, "9");
    EXPECT_EQ(panel.menu_state, "2");

    press(panel, "9");
    ASSERT_EQ(panel.menu_state, "9_1");
    EXPECT_EQ(lines(panel).size(), 6) << "four new songs a page, the heading and the footer";
    EXPECT_TRUE(lines(panel).first().startsWith("01.歌"));
    press(panel, "0\n");
    EXPECT_EQ(panel.menu_state, "2");
}

}  // namespace
