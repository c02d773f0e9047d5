#include "web/chart_api.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QJsonArray>

#include "core/database.h"
#include "core/module1.h"
#include "core/play_history.h"
#include "web/phone_fixture.h"

namespace {

class ChartApiTest : public testsupport::PhoneTest {
  protected:
    void SetUp() override {
        PhoneTest::SetUp();
        const int16_t lin = add_singer("林雨晴", 0);
        const QString today = QDate::currentDate().toString("yyyy-M-d");
        add_song("104001", 1, "月光小路", lin, "/media/secret/104001.mpg", today);
        add_song("004001", 0, "雨夜花開", lin, "/media/secret/004001.mpg", "2020/01/01");
        core::ensure_play_history(db_path());
        const int64_t now = QDateTime::currentSecsSinceEpoch();
        for (const auto& [song, plays] : {std::pair{"104001", 2}, std::pair{"004001", 3}}) {
            for (int i = 0; i < plays; ++i) {
                core::execute_sql(QString("INSERT INTO play_history (play_song_num, play_time, play_room, "
                                          "play_seconds) VALUES ('%1', %2, 'A', 200)")
                                      .arg(song)
                                      .arg(now - 100 - i),
                                  db_path());
            }
        }
    }
    static QStringList rows(const testsupport::HttpAnswer& answer) {
        QStringList out;
        for (const auto& song : answer.json().value("songs").toArray()) {
            const QJsonObject o = song.toObject();
            out << QStringList{o["num"].toString(), o["name"].toString(), o["singer"].toString(),
                               o["note"].toString()}
                       .join('|');
        }
        return out;
    }
};

TEST_F(ChartApiTest, ChartAndNewSongsAnswerFromTheKeypadsQueries) {
    const testsupport::HttpAnswer all = get("api/chart");
    EXPECT_EQ(all.status, 200);
    EXPECT_EQ(rows(all), QStringList({"004001|雨夜花開|林雨晴|3次", "104001|月光小路|林雨晴|2次"}));
    EXPECT_EQ(rows(get("api/chart?kind=1")), QStringList({"104001|月光小路|林雨晴|2次"}));
    for (const char* odd : {"api/chart?kind=99", "api/chart?kind=-3", "api/chart?kind=%27%3B"})
        EXPECT_EQ(rows(get(odd)).size(), 2) << odd << ": all kinds";
    EXPECT_EQ(rows(get("api/new")),
              QStringList({"104001|月光小路|林雨晴|" + QDate::currentDate().toString("MM/dd")}));
    EXPECT_FALSE(all.body.contains("secret")) << "no media path";
    EXPECT_EQ(send(at("api/chart"), "POST", "{}").status, 405);
}

}  // namespace
