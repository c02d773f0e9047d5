// The prefix condition every manager search and the numbering use: exactly the values that begin with
// the text, taken literally, letters of either case alike, whatever the index range around it.
#include "manage/song_number.h"

#include <gtest/gtest.h>

#include "core/database.h"
#include "manage_fixture.h"

namespace {

class PrefixConditionTest : public testsupport::ManageTest {};

TEST_F(PrefixConditionTest, MatchesExactlyTheValuesThatBeginWithTheText) {
    const QStringList titles = {"海風",
                                "海風Yes",
                                "海風yes!",
                                "海颱",
                                "海",
                                "%海",
                                "_海",
                                "A海",
                                "a海b",
                                "海'風",
                                "\xF0\x9F\x8E\xA4 歌",
                                "1050",
                                "105",
                                "106",
                                "10"};
    int n = 0;
    for (const QString& title : titles) add_song(QString::number(++n), 1, title, 1);
    const QStringList keywords = {"海風", "海風Y", "海風yes", "海",  "%",
                                  "_",    "a",     "A海B",    "海'", "\xF0\x9F\x8E\xA4",
                                  "105",  "10",    "",        "颱",  "海颱風"};
    for (const QString& keyword : keywords) {
        QStringList expected;
        for (const QString& title : titles) {
            // LIKE folds ASCII letters only.
            if (title.left(keyword.size()).toLower() == keyword.toLower()) expected << title;
        }
        const manage::Condition condition = manage::prefix_condition("song_name", keyword);
        const QStringList found = testsupport::catalog_rows(
            "SELECT song_name FROM song WHERE " + condition.sql + " ORDER BY CAST(song_num AS INTEGER)",
            condition.values);
        EXPECT_EQ(found, expected) << keyword.toStdString();
    }
}

}  // namespace
