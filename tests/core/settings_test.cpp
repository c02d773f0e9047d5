#include "core/settings.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "core/module1.h"
#include "platform/paths.h"
#include "platform/text_file.h"
#include "support/station_fixture.h"

using namespace core;

namespace {

class SettingsTest : public testsupport::StationTest {};

TEST_F(SettingsTest, LineRules) {
    struct Case {
        QString line;
        QString record_path;
        int32_t top;
        int32_t left;
    } cases[] = {
        {"recordpath=D:\\Songs\\Rec", "D:\\Songs\\Rec", 200, 700},
        {"  RecordPath  =  E:\\Rec  ", "E:\\Rec", 200, 700},
        {"RecordPath = F:\\a=b", "F:\\a", 200, 700},
        {"   # RecordPath = G:\\x", "C:\\Record", 200, 700},
        {"", "C:\\Record", 200, 700},
        {"RecordPath", "C:\\Record", 200, 700},
        {"Other = 5", "C:\\Record", 200, 700},
        {"SmallScreenTop = 250.5", "C:\\Record", 250, 700},
        {"SmallScreenTop = 251.5", "C:\\Record", 252, 700},
        {"SmallScreenTop = abc", "C:\\Record", 0, 700},
        {"SmallScreenTop = 300 twips", "C:\\Record", 300, 700},
        {"SmallScreenTop = -12", "C:\\Record", -12, 700},
        {"smallscreenleft=99999999999", "C:\\Record", 200, 2147483647},
        {"SmallScreenLeft = .5", "C:\\Record", 200, 0},
        {"SmallScreenLeft = 1.5", "C:\\Record", 200, 2},
    };
    for (const Case& c : cases) {
        Settings settings;
        apply_setting_line(settings, c.line);
        EXPECT_EQ(settings.record_path, c.record_path) << c.line.toStdString();
        EXPECT_EQ(settings.small_screen_top, c.top) << c.line.toStdString();
        EXPECT_EQ(settings.small_screen_left, c.left) << c.line.toStdString();
    }
}

TEST_F(SettingsTest, FirstStartWritesDefaultsInBig5AndMakesTheRecordFolder) {
    ASSERT_FALSE(QFile::exists(path("Setting.ini")));
    load_settings();
    ASSERT_NE(m1().fso, nullptr);
    QFile file(path("Setting.ini"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The six lines, byte for byte, in Big5 with CR LF.
    const QByteArray expected =
        "# \xBF\xFD\xAD\xB5\xC0\xC9\xA6\xEC\xB8\x6D\r\n"
        "RecordPath = C:\\Record\r\n"
        "# \xA4\x70\xB5\xF8\xB5\xA1\xC2\xF7\xA4\x57\xA6\xEC\xB8\x6D, \xB3\xE6\xA6\xEC=twip, 1cm=567 twip\r\n"
        "SmallScreenTop = 200\r\n"
        "# \xA4\x70\xB5\xF8\xB5\xA1\xC2\xF7\xA5\xAA\xA6\xEC\xB8\x6D, \xB3\xE6\xA6\xEC=twip, 1cm=567 twip\r\n"
        "SmallScreenLeft = 700\r\n";
    EXPECT_EQ(file.readAll(), expected);
    EXPECT_TRUE(QDir(path("drive_c/Record")).exists());

    // The next start reads the file and creates nothing.
    QDir(path("drive_c/Record")).removeRecursively();
    reset_module1();
    init_globals();
    const Settings read = load_settings();
    EXPECT_EQ(read.record_path, "C:\\Record");
    EXPECT_EQ(read.small_screen_top, 200);
    EXPECT_EQ(read.small_screen_left, 700);
    EXPECT_FALSE(read.key_change);
    EXPECT_EQ(read.web.port, 0);
    EXPECT_FALSE(QDir(path("drive_c/Record")).exists());
}

TEST_F(SettingsTest, ExistingFileIsAppliedAndNamedFolderNotCreated) {
    ASSERT_TRUE(platform::write_text_lines(
        path("Setting.ini"), {"# 設定", "RecordPath = D:\\錄音", "SmallScreenTop = 10", "SmallScreenTop = 20",
                              "Drive_D = " + path("media"), "KeyChange = 1"}));
    const Settings read = load_settings();
    EXPECT_EQ(read.record_path, "D:\\錄音");
    EXPECT_EQ(read.small_screen_top, 20) << "the later line wins";
    EXPECT_EQ(read.small_screen_left, 700);
    EXPECT_TRUE(read.key_change);
    EXPECT_EQ(platform::local_path("D:\\錄音"), path("media") + "/錄音");
    EXPECT_FALSE(QDir(path("media")).exists());
}

}  // namespace
