#include "support/station_fixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <algorithm>
#include <vector>

#include "core/collation.h"
#include "core/database.h"
#include "core/demo_catalog.h"
#include "core/module1.h"
#include "core/settings.h"
#include "platform/paths.h"

namespace testsupport {

bool catalog_on_server() {
    return qEnvironmentVariable("KARAOKE_TEST_CATALOG") == QLatin1String("postgresql");
}

QString make_server_schema() {
    static int made = 0;
    const QString base = qEnvironmentVariable("KARAOKE_TEST_PG");
    const QString schema = QStringLiteral("t_%1_%2").arg(QCoreApplication::applicationPid()).arg(++made);
    core::execute_sql(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(schema), base);
    core::execute_sql(QStringLiteral("CREATE SCHEMA %1").arg(schema), base);
    return base + (base.contains(u'?') ? u'&' : u'?') + QStringLiteral("options=-csearch_path%3D") + schema;
}

void drop_server_schema(const QString& location) {
    const QString base = qEnvironmentVariable("KARAOKE_TEST_PG");
    const QString schema = location.mid(location.lastIndexOf(QStringLiteral("%3D")) + 3);
    core::close_pooled_connections();
    try {
        core::execute_sql(QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(schema), base);
    } catch (const core::CatalogError&) {
        // a server stopped by the test itself: its data folder goes with the test
    }
    core::close_pooled_connections();
}

void refuse_song_deletes(const QString& message) {
    const QString& catalog = core::m1().db_path;
    if (!core::is_catalog_server(catalog)) {
        core::execute_sql(QStringLiteral("CREATE TRIGGER keep_songs BEFORE DELETE ON song "
                                         "BEGIN SELECT RAISE(ABORT, '%1'); END")
                              .arg(message),
                          catalog);
        return;
    }
    core::execute_sql(QStringLiteral("CREATE FUNCTION keep_songs() RETURNS trigger LANGUAGE plpgsql AS "
                                     "$body$ BEGIN RAISE EXCEPTION $m$%1$m$; END $body$")
                          .arg(message),
                      catalog);
    core::execute_sql(QStringLiteral("CREATE TRIGGER keep_songs BEFORE DELETE ON song FOR EACH ROW "
                                     "EXECUTE FUNCTION keep_songs()"),
                      catalog);
}

QChar han_in_stroke_order(int i) {
    static const std::vector<QChar> ordered = [] {
        std::vector<QChar> chars;
        for (char16_t c = 0x4E00; c < 0x4E00 + 400; ++c) chars.emplace_back(c);
        std::stable_sort(chars.begin(), chars.end(),
                         [](QChar a, QChar b) { return core::stroke_compare(QString(a), QString(b)) < 0; });
        return chars;
    }();
    return ordered.at(static_cast<size_t>(i));
}

void StationTest::SetUp() {
    ASSERT_TRUE(dir_.isValid());
    previous_folder_ = QDir::currentPath();
    QDir::setCurrent(dir_.path());
    core::close_pooled_connections();
    core::reset_module1();
    core::set_station_folder(dir_.path());
    core::set_catalog_setting(QString());
    platform::drive_map().clear();
    platform::drive_map().set_station_dir(dir_.path());
    if (catalog_on_server() && qEnvironmentVariableIsEmpty("KARAOKE_TEST_PG")) {
        ADD_FAILURE() << "KARAOKE_TEST_CATALOG=postgresql needs the test server in KARAOKE_TEST_PG "
                         "(scripts/pg-test-server.sh; test.sh starts it)";
    } else if (catalog_on_server()) {
        server_catalog_ = make_server_schema();
        core::set_catalog_setting(server_catalog_);
    }
    core::init_globals();
    core::create_catalog(db_path());
    QFile::copy(QStringLiteral(":/assets/background.jpg"), path(QStringLiteral("background.jpg")));
}

void StationTest::fill_order_queue(const core::QueueSlot& song, int songs) {
    while (order_queue.size() < songs) order_queue.append(song);
}

void StationTest::TearDown() {
    core::close_pooled_connections();
    if (!server_catalog_.isEmpty()) drop_server_schema(server_catalog_);
    core::set_catalog_setting(QString());
    QDir::setCurrent(previous_folder_);
}

QString StationTest::db_path() const {
    return core::m1().db_path;
}

int16_t StationTest::add_singer(const QString& name, int sex) {
    core::execute_sql(QStringLiteral("INSERT INTO singer (singer_name, singer_sex) VALUES (%1, %2)")
                          .arg(core::sql_text(name))
                          .arg(sex),
                      db_path());
    auto set = core::open_recordset(
        QStringLiteral("SELECT singer_code FROM singer WHERE singer_name = %1").arg(core::sql_text(name)),
        db_path());
    return static_cast<int16_t>(set->Fields(QStringLiteral("singer_code")).Value().toInt());
}

void StationTest::add_song(const QString& number, int kind, const QString& title, int32_t singer_code,
                           const QString& location, const QString& date) {
    core::execute_sql(QStringLiteral("INSERT INTO song (song_num, song_kind, song_name, song_text_count, "
                                     "song_singer_code, song_build_date, song_location) VALUES "
                                     "(%1, %2, %3, %4, %5, %6, %7)")
                          .arg(core::sql_text(number))
                          .arg(kind)
                          .arg(core::sql_text(title))
                          .arg(core::title_length(title))
                          .arg(singer_code)
                          .arg(core::sql_text(date), core::sql_text(location)),
                      db_path());
}

}  // namespace testsupport
