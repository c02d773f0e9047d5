// An old station's Access catalog moved onto the station: every row copied, the rows its rules refuse
// kept where they can be and reported, the Jet file never written.
#include "core/jet_import.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include "core/copy_catalog.h"
#include "core/database.h"
#include "core/jet_fixture.h"
#include "core/lookups.h"
#include "core/module1.h"
#include "core/registration.h"
#include "support/catalog_rows.h"
#include "support/station_fixture.h"

using namespace core;
using namespace jetfixture;

namespace {

// Every row of both tables of a station catalog, in a fixed order, as text.
QStringList rows(const QString& location) {
    return testsupport::catalog_rows_at(
               location, "SELECT singer_code, singer_name, singer_sex FROM singer ORDER BY singer_code") +
           testsupport::catalog_rows_at(location,
                                        "SELECT song_num, song_kind, song_name, song_text_count, "
                                        "song_singer_code, song_build_date, song_location FROM song "
                                        "ORDER BY song_num");
}

QStringList expected_rows(bool jet4) {
    return {
        "1|林雨晴|0",
        jet4 ? "2|𪜶樂團|2" : "2|五月天|2",
        "3|張志明|1",
        "6|周杰倫|2",   // sex 7 read as 2
        "8||2",         // no name, no sex
        "9|高音|0",     // code 40000 renumbered after the highest kept
        "10|鄧麗君|0",  // the second singer of code 3
        "104001|1|月光小路|4|1|2005/03/05|D:\\KTV\\國語\\104001.mpg",
        "104002|1|等你回家|4|9|2006/01/02|D:\\KTV\\104002.mpg",   // follows its singer's new code
        "104003|1|高山青青|4|3|2006/01/01|D:\\KTV\\104001b.mpg",  // 104001 was taken
        (jet4 ? "105001|1|𠀋𪜶的歌聲|5|2|2005/3/5|D:\\KTV\\105001.mpg"
              : "105001|1|五月的歌聲|5|2|2005/3/5|D:\\KTV\\105001.mpg"),
        "203001|2|三個字|3|NULL||",                             // kind from the number, length counted
        "204001|2|客家山歌|4|999|2006/13/40|D:\\KTV\\204.mpg",  // a number of its own
        "309001|3|Love Song|4|1|2006/01/03|D:\\KTV\\English\\309001.mpg",  // merged singer; length kept
        "502001|5||2|3|2008/08/08|D:\\KTV\\502001.mpg",
        "602001|6|童年|2|6||D:\\KTV\\602001.mpg",  // kind 9 read from the number
    };
}

class JetImportTest : public ::testing::TestWithParam<Version> {
  protected:
    void SetUp() override {
        jet = dir.filePath("old.mdb");
        testsupport::jet::write_file(jet, GetParam(), awkward_catalog(GetParam()));
        age(jet);
        close_pooled_connections();
    }
    void TearDown() override { close_pooled_connections(); }
    QTemporaryDir dir;
    QString jet;
};

TEST_P(JetImportTest, EveryRowComesOverAndEachRefusedOneIsReportedWithWhatWasDone) {
    const bool jet4 = GetParam() == Version::Jet4;
    const Untouched source(jet);
    const QString target = dir.filePath("station/karaoke.mdb");
    QDir().mkpath(dir.filePath("station"));
    QVector<std::pair<int, int>> seen;
    const JetImport done =
        import_jet_catalog(jet, target, false, jet_report_path(jet, target), [&](int n, int total) {
            seen.append({n, total});
        });
    EXPECT_EQ(done.songs, 9);
    EXPECT_EQ(done.singers, 7);
    EXPECT_EQ(rows(target), expected_rows(jet4));
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_EQ(seen.back(), std::make_pair(17, 17)) << "the rows the file records, all done";

    // What each refused row became, one line each.
    struct Line {
        const char* table;
        int row;
        const char* says;
    } const lines[] = {
        {"singer", 4, "改編為 9"},      {"singer", 5, "併入歌手 1"},    {"singer", 6, "性別改為 2"},
        {"singer", 7, "給新編號 10"},   {"singer", 8, "沒有歌手名"},    {"song", 5, "照原樣保留"},
        {"song", 6, "種類改為 6"},      {"song", 8, "依曲名算為 3"},    {"song", 9, "沒有曲名"},
        {"song", 3, "給新編號 104003"}, {"song", 7, "給新編號 204001"},
    };
    ASSERT_EQ(done.report.size(), static_cast<int>(std::size(lines))) << done.report.join('\n').toStdString();
    for (const Line& line : lines) {
        const QString head = QStringLiteral("%1\t%2\t").arg(line.table).arg(line.row);
        const auto found = std::find_if(done.report.begin(), done.report.end(),
                                        [&](const QString& l) { return l.startsWith(head); });
        ASSERT_NE(found, done.report.end()) << head.toStdString();
        EXPECT_TRUE(found->contains(QString::fromUtf8(line.says)))
            << found->toStdString() << " / " << line.says;
    }
    EXPECT_TRUE(done.report.filter("song\t7\t").value(0).contains("song_num=NULL"));
    EXPECT_TRUE(done.report.filter("song\t7\t").value(0).contains("找不到歌手 999"));
    EXPECT_TRUE(done.report.filter("song\t7\t").value(0).contains("不是日期"));

    // The report file beside the catalog holds the same lines.
    EXPECT_EQ(done.report_path, dir.filePath("station/karaoke.轉換報告.txt"));
    QFile report(done.report_path);
    ASSERT_TRUE(report.open(QIODevice::ReadOnly));
    const QByteArray bytes = report.readAll();
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF")) << "UTF-8 that Windows' editors take for it";
    const QString text = QString::fromUtf8(bytes);
    for (const QString& line : done.report) EXPECT_TRUE(text.contains(line + '\n'));

    // The converted catalog is a catalog like any other.
    m1().db_path = target;
    EXPECT_EQ(singer_name_of(999), "找不到");
    EXPECT_EQ(song_location_of("104001"), "D:\\KTV\\國語\\104001.mpg");
    EXPECT_EQ(register_singer("新歌手", 1).code, 1000)
        << "songs of the missing singer 999 keep showing 找不到";
    EXPECT_EQ(next_song_number(1, 4), "104004");
    EXPECT_FALSE(register_singer("林雨晴", 1).created) << "one singer of the name, as the station keeps it";
    EXPECT_TRUE(source.still()) << "the Jet file is only read";
}

TEST_P(JetImportTest, AFilledTargetIsRefusedAndAFailureLeavesNoFile) {
    const Untouched source(jet);
    const QString target = dir.filePath("karaoke.mdb");
    import_jet_catalog(jet, target, false, dir.filePath("report.txt"));
    const QStringList first = rows(target);
    EXPECT_THROW(import_jet_catalog(jet, target, false, dir.filePath("report.txt")), CatalogError);
    EXPECT_EQ(rows(target), first) << "a refused copy changes nothing";
    EXPECT_EQ(import_jet_catalog(jet, target, true, dir.filePath("report.txt")).songs, 9);
    EXPECT_EQ(rows(target), first);

    // A Jet file without the song table.
    const QString broken = dir.filePath("broken.mdb");
    testsupport::jet::write_file(broken, GetParam(), {testsupport::jet::singer_table()});
    EXPECT_THROW(import_jet_catalog(broken, dir.filePath("new.mdb"), false, dir.filePath("r.txt")),
                 CatalogError);
    EXPECT_FALSE(QFile::exists(dir.filePath("new.mdb")));
    EXPECT_FALSE(QFile::exists(dir.filePath("r.txt")));
    EXPECT_TRUE(source.still());
}

INSTANTIATE_TEST_SUITE_P(Versions, JetImportTest, ::testing::Values(Version::Jet4, Version::Jet3),
                         [](const auto& info) { return info.param == Version::Jet4 ? "Jet4" : "Jet3"; });

// zintar-karaoke --copy-catalog OLD.mdb TARGET, to a file and to a venue's server; run once, on the
// file run of the tests.
class JetCopyCommandTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (testsupport::catalog_on_server()) GTEST_SKIP() << "runs once, on the file run";
        jet = dir.filePath("OLD.mdb");
        testsupport::jet::write_file(jet, Version::Jet4, awkward_catalog(Version::Jet4));
        age(jet);
        source = std::make_unique<Untouched>(jet);
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) environment.remove(name);
    }
    void TearDown() override {
        if (source) {
            EXPECT_TRUE(source->still()) << "the Jet file is only read";
        }
        close_pooled_connections();
    }
    int run(const QStringList& args) {
        QProcess command;
        command.setProcessEnvironment(environment);
        command.start(KARAOKE_BINARY, QStringList{"--copy-catalog"} + args);
        EXPECT_TRUE(command.waitForFinished(60000));
        out = QString::fromUtf8(command.readAllStandardOutput());
        err = QString::fromUtf8(command.readAllStandardError());
        return command.exitCode();
    }
    QTemporaryDir dir;
    QString jet;
    std::unique_ptr<Untouched> source;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QString out, err;
};

TEST_F(JetCopyCommandTest, CopiesIntoAFileAndPrintsTheCountsAndTheReport) {
    const QString file = dir.filePath("station/karaoke.mdb");
    QDir().mkpath(dir.filePath("station"));
    ASSERT_EQ(run({jet, file}), 0) << err.toStdString();
    EXPECT_TRUE(out.startsWith("Copied 9 songs and 7 singers from ")) << out.toStdString();
    EXPECT_TRUE(out.contains("11 rows did not follow the station's rules; see " +
                             dir.filePath("station/karaoke.轉換報告.txt")))
        << out.toStdString();
    EXPECT_EQ(rows(file), expected_rows(true));
    EXPECT_EQ(run({jet, file}), 1);
    EXPECT_TRUE(err.contains("holds 9 songs already")) << err.toStdString();
}

TEST_F(JetCopyCommandTest, CopiesIntoAVenuesServer) {
    if (qEnvironmentVariableIsEmpty("KARAOKE_TEST_PG")) GTEST_SKIP() << "no PostgreSQL test server";
    const QString server = testsupport::make_server_schema();
    ASSERT_EQ(run({jet, server}), 0) << err.toStdString();
    EXPECT_TRUE(out.startsWith("Copied 9 songs and 7 singers from ")) << out.toStdString();
    EXPECT_TRUE(out.contains(dir.filePath("OLD.轉換報告.txt"))) << "beside the source for a server";
    EXPECT_EQ(rows(server), expected_rows(true));
    m1().db_path = server;
    EXPECT_EQ(register_singer("新歌手", 1).code, 1000) << "past the missing singer 999, as in a file";
    EXPECT_EQ(next_song_number(1, 4), "104004");
    testsupport::drop_server_schema(server);
}

}  // namespace
