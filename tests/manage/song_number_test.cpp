// The prefix condition every manager search and the numbering use: exactly the values that begin with
// the text, taken literally, letters of either case alike, whatever the index range around it.
#include <gtest/gtest.h>

#include "core/catalog/conditions.h"
#include "core/database.h"
#include "core/module1.h"
#include "manage_fixture.h"

namespace {

class PrefixConditionTest : public testsupport::ManageTest {};

// Works out the expected titles in plain Qt string code and compares them with what the SQL
// condition finds, for every keyword against the same titles.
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
    // Songs are numbered 1 to 15 in list order. The query sorts by the number as an integer, since
    // as text "10" would come before "2" and the order would not match.
    for (const QString& title : titles) add_song(QString::number(++n), 1, title, 1);
    const QStringList keywords = {"海風", "海風Y", "海風yes", "海",  "%",
                                  "_",    "a",     "A海B",    "海'", "\xF0\x9F\x8E\xA4",
                                  "105",  "10",    "",        "颱",  "海颱風"};
    // "海風Y" has to find both "海風Yes" and "海風yes!", "%" only "%海", and the empty keyword all
    // titles, because each begins with nothing. toLower folds more than ASCII, but the only
    // letters with case in these titles are ASCII, so both sides agree.
    for (const QString& keyword : keywords) {
        QStringList expected;
        for (const QString& title : titles) {
            // LIKE folds ASCII letters only.
            if (title.left(keyword.size()).toLower() == keyword.toLower()) expected << title;
        }
        core::Statement statement(u"SELECT song_name FROM song WHERE ");
        core::begins_with(statement, u"song_name", keyword).add(u" ORDER BY CAST(song_num AS INTEGER)");
        QStringList found;
        auto set = core::open_recordset(statement, core::m1().db_path);
        // Eof is tested before the first read, so a keyword without a match, such as "颱", gives an
        // empty list.
        for (; !set->Eof(); set->MoveNext()) found << set->value(0).toString();
        EXPECT_EQ(found, expected) << keyword.toStdString();
    }
}

}  // namespace
