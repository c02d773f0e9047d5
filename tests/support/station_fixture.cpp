#include "support/station_fixture.h"

#include <QDir>
#include <QFile>

#include "core/database.h"
#include "core/demo_catalog.h"
#include "core/module1.h"
#include "platform/paths.h"

namespace testsupport {

void StationTest::SetUp() {
    ASSERT_TRUE(dir_.isValid());
    previous_folder_ = QDir::currentPath();
    QDir::setCurrent(dir_.path());
    core::close_pooled_connections();
    core::reset_module1();
    core::set_station_folder(dir_.path());
    platform::drive_map().clear();
    platform::drive_map().set_station_dir(dir_.path());
    core::init_globals();
    core::create_catalog(db_path());
    QFile::copy(QStringLiteral(":/assets/background.jpg"), path(QStringLiteral("background.jpg")));
}

void StationTest::TearDown() {
    core::close_pooled_connections();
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
    auto set = core::open_recordset(QStringLiteral("SELECT MAX(singer_code) AS code FROM singer"), db_path());
    return static_cast<int16_t>(set->Fields(QStringLiteral("code")).Value().toInt());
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
