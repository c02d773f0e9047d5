// A room's connections to a venue's catalog server: a server that refuses a room's connection (all the
// connections it allows are taken) gives the guest the store's clear message, and a room between two
// actions holds no connection. On the private PostgreSQL server, as a role of the test's own that may
// hold one connection at a time (CONNECTION LIMIT 1).
#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <QUrlQuery>

#include "core/catalog/wait_policy.h"
#include "core/database.h"
#include "core/lookups.h"
#include "core/module1.h"
#include "platform/text_file.h"
#include "support/media_fixture.h"
#include "support/station_fixture.h"

using namespace core;

namespace {

class VenueConnectionsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("KARAOKE_TEST_PG"))
            GTEST_SKIP() << "no PostgreSQL server (KARAOKE_TEST_PG)";
        if (testsupport::catalog_on_server()) GTEST_SKIP() << "runs once, on the SQLite pass";
        close_pooled_connections();
        reset_module1();
        schema_location_ = testsupport::make_server_schema();
        create_catalog(schema_location_);
        execute_sql("INSERT INTO singer (singer_name, singer_sex) VALUES ('林雨晴', 0)", schema_location_);
        for (const char* number : {"104001", "104002"}) {
            execute_sql(QStringLiteral(
                            "INSERT INTO song (song_num, song_kind, song_name, song_text_count, "
                            "song_singer_code, song_location) VALUES ('%1', 1, '月光小路', 4, 1, '/m.mpg')")
                            .arg(number),
                        schema_location_);
        }
        admin_ = PQconnectdb(qgetenv("KARAOKE_TEST_PG").constData());
        ASSERT_EQ(PQstatus(admin_), CONNECTION_OK) << PQerrorMessage(admin_);
        PQsetNoticeProcessor(
            admin_, [](void*, const char*) {}, nullptr);
        role_ = QStringLiteral("room_%1").arg(QCoreApplication::applicationPid());
        const QString schema = schema_location_.mid(schema_location_.lastIndexOf(QStringLiteral("%3D")) + 3);
        ASSERT_TRUE(admin(QStringLiteral("DROP ROLE IF EXISTS %1").arg(role_)));
        ASSERT_TRUE(admin(QStringLiteral("CREATE ROLE %1 LOGIN CONNECTION LIMIT 1").arg(role_)));
        ASSERT_TRUE(admin(QStringLiteral("GRANT USAGE ON SCHEMA %1 TO %2").arg(schema, role_)));
        ASSERT_TRUE(admin(QStringLiteral("GRANT ALL ON ALL TABLES IN SCHEMA %1 TO %2").arg(schema, role_)));
        ASSERT_TRUE(
            admin(QStringLiteral("GRANT ALL ON ALL SEQUENCES IN SCHEMA %1 TO %2").arg(schema, role_)));
        room_location_ = QString(schema_location_).replace(QStringLiteral("user=karaoke"), "user=" + role_);
        ASSERT_NE(room_location_, schema_location_);
        m1().db_path = room_location_;
    }

    void TearDown() override {
        close_pooled_connections();
        if (held_) PQfinish(held_);
        if (!schema_location_.isEmpty()) testsupport::drop_server_schema(schema_location_);
        if (admin_) {
            admin(QStringLiteral("DROP ROLE IF EXISTS %1").arg(role_));
            PQfinish(admin_);
        }
        reset_module1();
    }

    bool admin(const QString& sql) {
        PGresult* result = PQexec(admin_, sql.toUtf8().constData());
        const bool ok =
            PQresultStatus(result) == PGRES_COMMAND_OK || PQresultStatus(result) == PGRES_TUPLES_OK;
        if (!ok) ADD_FAILURE() << sql.toStdString() << ": " << PQresultErrorMessage(result);
        PQclear(result);
        return ok;
    }

    // The role's connections the server holds now.
    int room_connections() {
        const QByteArray sql =
            QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE usename = '%1'").arg(role_).toUtf8();
        PGresult* result = PQexec(admin_, sql.constData());
        const int count = PQresultStatus(result) == PGRES_TUPLES_OK ? atoi(PQgetvalue(result, 0, 0)) : -1;
        PQclear(result);
        return count;
    }

    // Another client taking the role's one connection; true when the server let it in.
    bool hold_the_role_connection() {
        held_ = PQconnectdb(room_location_.toUtf8().constData());
        return PQstatus(held_) == CONNECTION_OK;
    }

    static std::string error_of(const std::function<void()>& action) {
        try {
            action();
        } catch (const CatalogError& error) {
            return error.what();
        }
        return {};
    }

    QString schema_location_, room_location_, role_;
    PGconn* admin_ = nullptr;
    PGconn* held_ = nullptr;
    OrderQueue order_queue;
};

TEST_F(VenueConnectionsTest, AServerWithNoConnectionLeftGivesTheGuestTheCatalogMessageAndTheRoomGoesOn) {
    ASSERT_TRUE(hold_the_role_connection()) << PQerrorMessage(held_);
    for (const auto& action : std::vector<std::function<void()>>{
             [this] { queue_song(order_queue, "104001"); },
             [] { load_songs_by_kind(1, 4); },
             [] { execute_sql("DELETE FROM song WHERE song_num = '104002'", m1().db_path); },
         }) {
        const std::string message = error_of(action);
        EXPECT_NE(message.find("the catalog server cannot be reached"), std::string::npos) << message;
        EXPECT_NE(message.find("too many connections"), std::string::npos) << message;
    }
    EXPECT_EQ(order_queue.size(), 0);

    PQfinish(held_);
    held_ = nullptr;
    EXPECT_EQ(queue_song(order_queue, "104001"), 0) << "a connection is free again";
    EXPECT_EQ(order_queue.head().label, "月光小路--林雨晴");
}

TEST_F(VenueConnectionsTest, AnIdleRoomLetsItsConnectionGoAndItsNextActionConnectsAgain) {
    // The idle time counts from the end of the room's last call, a little before the guest's action
    // returns: counted here from before the action, and as Qt keeps a coarse timer, within 5 %.
    QElapsedTimer idle;
    idle.start();
    ASSERT_EQ(queue_song(order_queue, "104001"), 0);
    EXPECT_EQ(room_connections(), 1);
    ASSERT_TRUE(
        testsupport::wait_until([&] { return room_connections() == 0; }, engine::kIdleCloseMs + 3000));
    EXPECT_GE(idle.elapsed(), engine::kIdleCloseMs * 95 / 100) << "not before it was idle that long";
    ASSERT_TRUE(hold_the_role_connection()) << "the room's connection is free for another";
    PQfinish(held_);
    held_ = nullptr;

    // Its statements are prepared again on the new connection.
    EXPECT_EQ(queue_song(order_queue, "104002"), 1);
    EXPECT_EQ(order_queue.at(1).label, "月光小路--林雨晴");
    EXPECT_EQ(load_songs_by_kind(1, 4), kTrue);
    EXPECT_EQ(m1().song_table[1].number, "104002");
    EXPECT_EQ(room_connections(), 1);
}

TEST_F(VenueConnectionsTest, AReadBatchKeepsItsConnectionAndSnapshotPastTheIdleTime) {
    ASSERT_EQ(song_name_of("104001"), "月光小路");
    {
        ReadBatch batch(m1().db_path);
        ASSERT_EQ(song_name_of("104001"), "月光小路");
        execute_sql("UPDATE song SET song_name = '等你回家' WHERE song_num = '104001'", schema_location_);
        testsupport::wait_until([] { return false; }, engine::kIdleCloseMs + 500);
        EXPECT_EQ(room_connections(), 1);
        EXPECT_EQ(song_name_of("104001"), "月光小路") << "the batch's snapshot";
    }
    EXPECT_EQ(song_name_of("104001"), "等你回家");
}

// The server compiles none of a room's statements to machine code (it would for a search it guesses
// costly, at tens of milliseconds each time), and the server options the room's connection is given
// still hold: the connection string's (its search_path names the catalog's schema, and a jit it sets
// wins), or PGOPTIONS's when the string gives none.
TEST_F(VenueConnectionsTest, ARoomsConnectionRunsWithoutJitAndWithItsOwnOptions) {
    const auto setting = [](const QString& location, const char* name) {
        return open_recordset(QStringLiteral("SELECT current_setting('%1') AS v").arg(QLatin1String(name)),
                              location)
            ->Fields(QStringLiteral("v"))
            .Value()
            .toString();
    };
    EXPECT_EQ(setting(m1().db_path, "jit"), QStringLiteral("off"));
    const QString schema = schema_location_.mid(schema_location_.lastIndexOf(QStringLiteral("%3D")) + 3);
    EXPECT_EQ(setting(m1().db_path, "search_path"), schema);
    const QString jit_on =
        QString(schema_location_)
            .replace(QStringLiteral("options=-c"), QStringLiteral("options=-cjit%3Don%20-c"));
    ASSERT_NE(jit_on, schema_location_);
    EXPECT_EQ(setting(jit_on, "jit"), QStringLiteral("on"));
    EXPECT_EQ(setting(jit_on, "search_path"), schema);

    qputenv("PGOPTIONS", QStringLiteral("-c search_path=%1").arg(schema).toUtf8());
    // No options of its own (and a connection of its own, not one the pool holds from before).
    const QString plain =
        qEnvironmentVariable("KARAOKE_TEST_PG") + QStringLiteral("&application_name=pgoptions");
    EXPECT_EQ(setting(plain, "search_path"), schema);
    EXPECT_EQ(setting(plain, "jit"), QStringLiteral("off"));
    qunsetenv("PGOPTIONS");

    // A service file's options.
    QTemporaryDir folder;
    const QUrlQuery server(QUrl(qEnvironmentVariable("KARAOKE_TEST_PG")).query());
    const QString services = folder.filePath(QStringLiteral("pg_service.conf"));
    ASSERT_TRUE(platform::write_text_lines(
        services,
        {QStringLiteral("[room]"), QStringLiteral("host=") + server.queryItemValue(QStringLiteral("host")),
         QStringLiteral("dbname=karaoke"), QStringLiteral("user=karaoke"),
         QStringLiteral("options=-c search_path=%1").arg(schema)}));
    qputenv("PGSERVICEFILE", QFile::encodeName(services));
    EXPECT_EQ(setting(QStringLiteral("service=room"), "search_path"), schema);
    EXPECT_EQ(setting(QStringLiteral("service=room"), "jit"), QStringLiteral("off"));
    qunsetenv("PGSERVICEFILE");
}

}  // namespace
