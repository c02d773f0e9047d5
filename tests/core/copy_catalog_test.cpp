#include "core/copy_catalog.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>

#include "core/database.h"
#include "core/lookups.h"
#include "core/module1.h"
#include "core/registration.h"
#include "support/catalog_rows.h"
#include "support/station_fixture.h"

using namespace core;

namespace {

// The station's catalog on this run's engine, copied to the other engine and back: a room's file to
// the venue's server on the SQLite run, the server to a file on the PostgreSQL run.
class CopyCatalogTest : public testsupport::StationTest {
  protected:
    void SetUp() override {
        StationTest::SetUp();
        if (qEnvironmentVariableIsEmpty("KARAOKE_TEST_PG")) GTEST_SKIP() << "no PostgreSQL test server";
        other_ = testsupport::catalog_on_server() ? path("copy.mdb") : testsupport::make_server_schema();
        const int16_t lin = add_singer("林雨晴", 0);
        execute_sql("INSERT INTO singer (singer_code, singer_name, singer_sex) VALUES (65537, '高''音', 2)",
                    db_path());
        add_singer("刪除", 1);
        execute_sql("DELETE FROM singer WHERE singer_name = '刪除'", db_path());
        add_song("104001", 1, "月光小路", lin, "D:\\KTV\\104001.mpg");
        add_song("104002", 1, "高山青青", 65537, "/m/it's.mpg", "2025/02/03");
        execute_sql("INSERT INTO song (song_num, song_kind, song_name) VALUES ('O''9', 6, 'Love''s song')",
                    db_path());
    }
    void TearDown() override {
        if (!other_.isEmpty() && is_catalog_server(other_)) testsupport::drop_server_schema(other_);
        StationTest::TearDown();
    }

    // Every row of both tables, in a fixed order, as text.
    static QStringList rows(const QString& location) {
        return testsupport::catalog_rows_at(location, "SELECT * FROM singer ORDER BY singer_code") +
               testsupport::catalog_rows_at(location, "SELECT * FROM song ORDER BY song_num");
    }

    QString other_;
};

TEST_F(CopyCatalogTest, CopiesEverySongAndSingerWithTheirNumbersAndCodesBothWays) {
    const QStringList original = rows(db_path());
    ASSERT_EQ(original.size(), 5) << original.join("\n").toStdString();
    const CopyCounts there = copy_catalog(db_path(), other_, false);
    EXPECT_EQ(there.songs, 3);
    EXPECT_EQ(there.singers, 2);
    EXPECT_EQ(rows(other_), original);
    if (is_catalog_server(other_)) {
        // Its tables vacuumed as they were loaded: the word index's counts read the index alone. Whether
        // the vacuum could mark the pages all visible depends on the oldest transaction of the whole
        // server (the other tests' sessions on it), so what is checked is that the copy ran it.
        for (const char* table : {"song", "song_gram"}) {
            EXPECT_EQ(
                testsupport::catalog_rows_at(
                    other_,
                    QStringLiteral("SELECT CASE WHEN vacuum_count > 0 AND analyze_count > 0 THEN 'vacuumed' "
                                   "ELSE vacuum_count || ' vacuums, ' || analyze_count || ' analyses' "
                                   "END FROM pg_stat_user_tables WHERE relid = to_regclass('%1')")
                        .arg(QLatin1String(table))),
                QStringList{QStringLiteral("vacuumed")})
                << table;
        }
    }

    // The copy is a catalog like any other: new codes follow the highest given, lists are in order.
    const QString first = db_path();
    m1().db_path = other_;
    EXPECT_EQ(register_singer("張志明", 1).code, 65539) << "65538 was given before, to the deleted singer";
    EXPECT_EQ(register_song(1, "等你回家", 4, 65539, "2026/12/22", ""), "104003");
    ASSERT_EQ(load_songs_by_kind(1, 4), kTrue);
    EXPECT_EQ(m1().song_table[1].label, "高山青青--高'音");
    EXPECT_EQ(m1().song_table[2].label, "等你回家--張志明");

    // And back, replacing what the first catalog held.
    EXPECT_THROW(copy_catalog(other_, first, false), CatalogError);
    EXPECT_EQ(rows(first), original) << "a refused copy changes nothing";
    const CopyCounts back = copy_catalog(other_, first, true);
    EXPECT_EQ(back.songs, 4);
    EXPECT_EQ(back.singers, 3);
    EXPECT_EQ(rows(first), rows(other_));
    m1().db_path = first;
}

TEST_F(CopyCatalogTest, TheCommandRunsWithoutADisplayAndRefusesAFilledTarget) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) environment.remove(name);
    auto run = [&](const QStringList& args, QString* out, QString* err) {
        QProcess command;
        command.setProcessEnvironment(environment);
        command.start(KARAOKE_BINARY, QStringList{"--copy-catalog"} + args);
        EXPECT_TRUE(command.waitForFinished(60000));
        *out = QString::fromUtf8(command.readAllStandardOutput());
        *err = QString::fromUtf8(command.readAllStandardError());
        return command.exitCode();
    };
    close_pooled_connections();
    QString out, err;
    ASSERT_EQ(run({db_path(), other_}, &out, &err), 0) << err.toStdString();
    EXPECT_TRUE(out.startsWith("Copied 3 songs and 2 singers from ")) << out.toStdString();
    EXPECT_EQ(run({db_path(), other_}, &out, &err), 1);
    EXPECT_TRUE(err.contains("holds 3 songs already")) << err.toStdString();
    EXPECT_EQ(run({db_path(), other_, "--replace"}, &out, &err), 0) << err.toStdString();
    EXPECT_EQ(rows(other_), rows(db_path()));
    EXPECT_EQ(run({db_path()}, &out, &err), 2);
    EXPECT_EQ(run({path("none.mdb"), path("new.mdb")}, &out, &err), 1);
    EXPECT_FALSE(QFile::exists(path("none.mdb"))) << "a missing source is not made";
    EXPECT_FALSE(QFile::exists(path("new.mdb"))) << "a failed copy leaves no file behind";
}

TEST(ShownLocationTest, PasswordsAreHidden) {
    EXPECT_EQ(shown_location("postgresql://karaoke:s3cret@catalog-host/karaoke"),
              "postgresql://karaoke:***@catalog-host/karaoke");
    EXPECT_EQ(shown_location("host=catalog-host password='a b' dbname=karaoke"),
              "host=catalog-host password=*** dbname=karaoke");
    EXPECT_EQ(shown_location("postgresql://karaoke@catalog-host/karaoke"),
              "postgresql://karaoke@catalog-host/karaoke");
    EXPECT_EQ(shown_location("/srv/ktv/karaoke.mdb"), "/srv/ktv/karaoke.mdb");
}

}  // namespace
