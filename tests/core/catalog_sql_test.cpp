// The statement the catalog store hands each engine: the caller's values bound where their "?" stand,
// literal values taken out, name orders made the readers' order, and on PostgreSQL the forms whose
// meaning differs brought to SQLite's.
#include "core/catalog_sql.h"

#include <gtest/gtest.h>

#include "core/database.h"

using core::sql::Dialect;
using core::sql::NameOrder;
using core::sql::Options;
using core::sql::rewrite;

namespace {

// One statement with what each engine must receive for it. `given` feeds both rewrites, while the
// expected texts and values are kept per engine because they can differ: for `singer_code = -5`
// SQLite keeps the minus in the text and binds 5, PostgreSQL binds -5.
struct Case {
    const char* what;
    QString sql;
    QVariantList given;
    // The rewrite runs with NameOrder::Keys here, so a row that orders by `song_name` must expect
    // `song_name_key` in this text, whereas the PostgreSQL text keeps the column.
    QString sqlite;  // with stored sort keys
    // Holds the caller's values and the literals lifted out of the text, in the order of the
    // placeholders in the rewritten text, so it can be longer than `given`.
    QVariantList sqlite_values;
    QString postgres;
    QVariantList postgres_values;
};

// Each row goes through rewrite() once per engine, and text and values are compared separately.
// Both are needed: the text shows where a placeholder stands, the list shows which value it gets.
// In the LIKE row the escape character must appear as `$3` and also be the third value.
TEST(StatementRewriteTest, EachEngineGetsItsStatementAndEveryValueInPlaceholderOrder) {
    // Serves as "no values given" and as "no values expected". In the `ORDER BY 1` row it is the
    // proof that the 1 stayed in the text instead of being bound.
    const QVariantList none;
    // Rows are filled by position, so they must follow the field order of Case. In the second row
    // the literals 3 and '104001' surround one caller value, and the expected list is 3, 海風,
    // 104001; appending the literals after the caller's values would fail it.
    const Case cases[] = {
        {"the caller's values stay values, whatever they hold",
         "INSERT INTO song (song_num, song_name, song_kind) VALUES (?, ?, ?)",
         {"104001", "愛%5你'; --", 1},
         "INSERT INTO song (song_num, song_name, song_kind) VALUES (?, ?, ?)",
         {"104001", "愛%5你'; --", 1},
         "INSERT INTO song (song_num, song_name, song_kind) VALUES ($1, $2, $3)",
         {"104001", "愛%5你'; --", 1}},
        {"literal values are bound between the caller's, in order",
         "SELECT * FROM song WHERE song_kind = 3 AND song_name = ? AND song_num <> '104001'",
         {"海風"},
         "SELECT * FROM song WHERE song_kind = ? AND song_name = ? AND song_num <> ?",
         {3, "海風", "104001"},
         "SELECT * FROM song WHERE song_kind = $1 AND song_name = $2 AND song_num <> $3",
         {3, "海風", "104001"}},
        {"a ? inside quotes is text",
         "SELECT 'a?b' AS x, ? AS y",
         {"z"},
         "SELECT ? AS x, ? AS y",
         {"a?b", "z"},
         "SELECT $1 AS x, $2 AS y",
         {"a?b", "z"}},
        {"LIKE on PostgreSQL folds ASCII only and has no escape character unless one is named",
         "SELECT * FROM singer WHERE singer_name LIKE ? AND singer_name LIKE ? ESCAPE '!'",
         {"a%", "b!%%"},
         "SELECT * FROM singer WHERE singer_name LIKE ? AND singer_name LIKE ? ESCAPE ?",
         {"a%", "b!%%", "!"},
         "SELECT * FROM singer WHERE singer_name ILIKE $1 COLLATE \"C\" ESCAPE '' AND singer_name ILIKE $2 "
         "COLLATE \"C\" ESCAPE $3",
         {"a%", "b!%%", "!"}},
        {"a text ordered against compares by character codes on PostgreSQL",
         "SELECT song_num FROM song WHERE song_num >= ? AND song_num < ? AND song_name <> ?",
         {"104", "105", "x"},
         "SELECT song_num FROM song WHERE song_num >= ? AND song_num < ? AND song_name <> ?",
         {"104", "105", "x"},
         "SELECT song_num FROM song WHERE song_num >= $1 COLLATE \"C\" AND song_num < $2 COLLATE \"C\" AND "
         "song_name <> $3",
         {"104", "105", "x"}},
        {"names order by their keys or collation; empty values first on PostgreSQL; LIMIT takes values",
         "SELECT * FROM song WHERE song_kind = ? ORDER BY song_name, song_num DESC LIMIT ? OFFSET ?",
         {1, 51, 0},
         "SELECT * FROM song WHERE song_kind = ? ORDER BY song_name_key, song_num DESC LIMIT ? OFFSET ?",
         {1, 51, 0},
         "SELECT * FROM song WHERE song_kind = $1 ORDER BY song_name NULLS FIRST, song_num DESC NULLS LAST "
         "LIMIT $2 OFFSET $3",
         {1, 51, 0}},
        {"a number after ORDER BY names a column and stays", "SELECT song_num FROM song ORDER BY 1", none,
         "SELECT song_num FROM song ORDER BY 1", none, "SELECT song_num FROM song ORDER BY 1 NULLS FIRST",
         none},
        {"bracketed and back-quoted names are quoted names on PostgreSQL",
         "SELECT [song_num], `song_name` FROM song", none, "SELECT [song_num], `song_name` FROM song", none,
         "SELECT \"song_num\", \"song_name\" FROM song", none},
        {"a negative number is one value",
         "SELECT * FROM singer WHERE singer_code = -5",
         none,
         "SELECT * FROM singer WHERE singer_code = -?",
         {5},
         "SELECT * FROM singer WHERE singer_code = $1",
         {-5}},
        {"NULL is bound as NULL",
         "UPDATE song SET song_location = ? WHERE song_num = ?",
         {QVariant(), "1"},
         "UPDATE song SET song_location = ? WHERE song_num = ?",
         {QVariant(), "1"},
         "UPDATE song SET song_location = $1 WHERE song_num = $2",
         {QVariant(), "1"}},
    };
    // The checks are EXPECT, not ASSERT, so a failing row is reported by its `what` and the rows
    // after it still run.
    for (const Case& c : cases) {
        const core::sql::Statement sqlite =
            rewrite(c.sql, Options{Dialect::Sqlite, NameOrder::Keys, true}, c.given);
        EXPECT_EQ(sqlite.text, c.sqlite) << c.what;
        // Comparing whole lists catches a missing, extra or swapped value, not just a wrong one.
        EXPECT_EQ(QVariantList(sqlite.values.begin(), sqlite.values.end()), c.sqlite_values) << c.what;
        const core::sql::Statement postgres =
            rewrite(c.sql, Options{Dialect::Postgres, NameOrder::Column, true}, c.given);
        EXPECT_EQ(postgres.text, c.postgres) << c.what;
        EXPECT_EQ(QVariantList(postgres.values.begin(), postgres.values.end()), c.postgres_values) << c.what;
    }
}

TEST(StatementRewriteTest, PlaceholdersAndValuesThatDifferInNumberAreRefused) {
    for (const Dialect dialect : {Dialect::Sqlite, Dialect::Postgres}) {
        // The statements below order by nothing, so one NameOrder does for both dialects.
        const Options options{dialect, NameOrder::Column, true};
        // Too few: one placeholder, no value.
        EXPECT_THROW(rewrite("SELECT * FROM song WHERE song_num = ?", options, {}), core::CatalogError);
        // Too many: the second value has no placeholder to go to.
        EXPECT_THROW(rewrite("SELECT * FROM song WHERE song_num = ?", options, {"1", "2"}),
                     core::CatalogError);
        // The quoted `?` is text, so there are zero placeholders for one value. Counting `?`
        // characters would find one and wrongly accept the call.
        EXPECT_THROW(rewrite("SELECT * FROM song WHERE song_name = '?'", options, {"1"}), core::CatalogError);
    }
}

}  // namespace
