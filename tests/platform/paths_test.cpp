/*
 * Checks how paths in Windows form become local ones: through a folder mapped to the drive, or
 * else a drive_<letter> folder under the station folder. The first two tests' own DriveMap objects
 * keep their mappings apart, while local_path works through the one shared map that drive_map
 * returns. The last checks change that shared map and the process's current folder, so both are
 * put back for the tests that follow.
 */
#include "platform/paths.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

namespace platform {
namespace {

// The rest of the path joins the drive's folder with a single slash, whether or not that folder
// ends in one: "d:\KTV\001.mpg" with D on "/media/ktv/" gives "/media/ktv/KTV/001.mpg". In
// "1:\a.mpg" and "許:\a.mpg" the character before the colon is no drive letter, so only the
// backslashes turn.
TEST(DriveMapTest, MapsWindowsFormPaths) {
    struct Case {
        const char* path;
        const char* drive_d;  // folder drive D is mapped to, or nullptr
        const char* local;
    } cases[] = {
        {"C:\\Record", nullptr, "/station/drive_c/Record"},
        {"d:\\KTV\\001.mpg", nullptr, "/station/drive_d/KTV/001.mpg"},
        {"D:\\KTV\\001.mpg", "/media/ktv", "/media/ktv/KTV/001.mpg"},
        {"d:\\KTV\\001.mpg", "/media/ktv/", "/media/ktv/KTV/001.mpg"},
        {"C:\\Record\\", "/media/ktv", "/station/drive_c/Record/"},
        {"C:/Record/a.wav", nullptr, "/station/drive_c/Record/a.wav"},
        {"C:", nullptr, "/station/drive_c"},
        {"C:\\", nullptr, "/station/drive_c"},
        {"D:", "/media/ktv", "/media/ktv"},
        {"D:\\", "/media/ktv", "/media/ktv"},
        {"C:Record", nullptr, "/station/drive_c/Record"},
        {"/home/x/a.mpg", "/media/ktv", "/home/x/a.mpg"},
        {"relative/a.mpg", nullptr, "relative/a.mpg"},
        {"relative\\KTV\\a.mpg", nullptr, "relative/KTV/a.mpg"},
        {"\\\\server\\share\\a.mpg", nullptr, "//server/share/a.mpg"},
        {"1:\\a.mpg", nullptr, "1:/a.mpg"},
        {"許:\\a.mpg", nullptr, "許:/a.mpg"},
        {"", nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        DriveMap map(QStringLiteral("/station"));
        // Mapped in lower case while the rows use both "d:" and "D:", so the letter's case must
        // not matter.
        if (c.drive_d) map.map_drive(u'd', QString::fromUtf8(c.drive_d));
        EXPECT_EQ(map.to_local(QString::fromUtf8(c.path)), QString::fromUtf8(c.local));
    }
}

TEST(DriveMapTest, MappingsCanBeTakenAwayAndTheStationFolderFollowsTheCurrentFolder) {
    DriveMap map(QStringLiteral("/station/"));
    map.map_drive(u'E', QStringLiteral("/media/e"));
    map.map_drive(u'f', QStringLiteral("/media/f"));
    EXPECT_EQ(map.to_local(QStringLiteral("e:\\x")), "/media/e/x");
    // A null folder removes the mapping, and drive E falls back to the station folder.
    map.map_drive(u'e', QString());
    EXPECT_EQ(map.to_local(QStringLiteral("E:\\x")), "/station/drive_e/x");
    EXPECT_EQ(map.to_local(QStringLiteral("F:\\x")), "/media/f/x");
    map.clear();
    EXPECT_EQ(map.to_local(QStringLiteral("F:\\x")), "/station/drive_f/x");

    // Unset, the station folder is the current folder at the time of the call.
    QTemporaryDir dir;
    const QString before = QDir::currentPath();
    DriveMap& shared = drive_map();
    const QString shared_station = shared.station_dir();
    shared.set_station_dir(QString());
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    // Read back instead of using dir.path(), since the system may report the folder with symbolic
    // links resolved.
    const QString changed = QDir::currentPath();
    const QString in_changed = local_path(QStringLiteral("C:\\Record"));
    ASSERT_TRUE(QDir::setCurrent(before));
    const QString in_before = local_path(QStringLiteral("C:\\Record"));
    shared.set_station_dir(shared_station);
    // Compared only after the folder and the shared map are restored, so a failure here leaves
    // neither changed.
    ASSERT_NE(changed, before);
    EXPECT_EQ(in_changed, changed + "/drive_c/Record");
    EXPECT_EQ(in_before, QDir(before).filePath("drive_c/Record"));
}

}  // namespace
}  // namespace platform
