// Which files are songs: each kind of file the station may be pointed at, and what keeps it from
// playing. Whether mpv then plays what passes is media_player_test's.
#include "playback/song_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <memory>

#include "platform/paths.h"
#include "support/unreadable_file.h"

namespace playback {
namespace {

// The first bytes of an MPEG program stream: a pack header, control bytes from the first on.
const QByteArray kMediaBytes("\x00\x00\x01\xba\x44\x00\x04\x00\x04\x01\x01\x89\xc3\xf8", 14);

class SongFileTest : public ::testing::Test {
  protected:
    QString path(const QString& name) const { return QDir(dir_.path()).filePath(name); }
    QString write(const QString& name, const QByteArray& bytes) const {
        QFile file(path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path(name);
    }

    QTemporaryDir dir_;
};

TEST_F(SongFileTest, EachKindOfFileIsASongOrSaysWhyNot) {
    using Problem = SongFileProblem;
    const QString song = write("song.mpg", kMediaBytes + QByteArray(4096, '\0'));
    QFile::link(song, path("link.mpg"));
    QFile::link(path("gone.mpg"), path("dangling.mpg"));
    QDir(dir_.path()).mkdir("folder.mpg");
    ASSERT_EQ(mkfifo(QFile::encodeName(path("pipe.mpg")).constData(), 0600), 0);
    write("list.m3u", kMediaBytes);  // written as media, named as a list
    write("CUE.CUE", kMediaBytes);
    write("list.mpg", QStringLiteral("#EXTM3U\n%1\n").arg(song).toUtf8());
    write("清單.mpg", QStringLiteral("D:\\KTV\\情歌\\001.mpg\r\n").toUtf8());
    write("big5.mpg", QByteArray("\xb1\xa1\xba\x71.mpg\n"));  // 情歌 in Big5
    write("empty.mpg", QByteArray());
    write("tab and form feed.mpg", QByteArray("ffconcat version 1.0\tfile a.mpg\f\n"));
    write("control byte.mpg", QByteArray("almost text \x1b"));
    const struct Case {
        QString path;
        Problem problem;
        const char* said;  // in the reason for the log
    } cases[] = {
        {song, Problem::kNone, ""},
        {path("link.mpg"), Problem::kNone, ""},
        {"", Problem::kMissing, "not the full path"},
        {"media/song.mpg", Problem::kMissing, "not the full path"},
        {"http://example.com/song.mpg", Problem::kMissing, "not the full path"},
        {path("missing.mpg"), Problem::kMissing, "no such file"},
        {path("dangling.mpg"), Problem::kMissing, "no such file"},
        {path("folder.mpg"), Problem::kNotASong, "not a regular file"},
        {"/dev/zero", Problem::kNotASong, "not a regular file"},
        {path("pipe.mpg"), Problem::kNotASong, "not a regular file"},  // never opened: it would block
        {path("list.m3u"), Problem::kNotASong, "named as a list"},
        {path("CUE.CUE"), Problem::kNotASong, "named as a list"},
        {path("list.mpg"), Problem::kNotASong, "text"},
        {path("清單.mpg"), Problem::kNotASong, "text"},
        {path("big5.mpg"), Problem::kNotASong, "text"},
        {path("empty.mpg"), Problem::kNotASong, "text"},
        {path("tab and form feed.mpg"), Problem::kNotASong, "text"},
        {path("control byte.mpg"), Problem::kNone, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const SongFileCheck check = check_song_file(c.path);
        EXPECT_EQ(check.problem, c.problem);
        if (c.problem == Problem::kNone) {
            EXPECT_TRUE(check.why.isEmpty());
        } else {
            EXPECT_THAT(check.why.toStdString(), testing::HasSubstr(c.said));
        }
    }
}

// A file the station's user may not read, or that sits in a folder it may not enter.
TEST_F(SongFileTest, AFileThatCannotBeReadOrReachedIsUnreadable) {
    const QString locked = write("locked.mpg", kMediaBytes);
    QDir(dir_.path()).mkdir("closed");
    const QString inside = write("closed/song.mpg", kMediaBytes);
    const struct {
        QString locked;  // made unreadable for the case
        QString checked;
        const char* said;
    } cases[] = {
        {locked, locked, "cannot be read"},
        {path("closed"), inside, "denied"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.checked.toStdString());
        testsupport::UnreadableFile unreadable(c.locked);
        const SongFileCheck check = check_song_file(c.checked);
        EXPECT_EQ(check.problem, SongFileProblem::kUnreadable);
        EXPECT_THAT(check.why.toStdString(), testing::HasSubstr(c.said));
    }
    // The lock gives a file's mode back; a folder is entered by its x bit too.
    QFile::setPermissions(path("closed"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(check_song_file(inside).problem, SongFileProblem::kNone) << "readable again";
}

TEST_F(SongFileTest, AnAddressNamesItsPathAsWrittenAndTheLocalPathItMapsTo) {
    QDir(dir_.path()).mkpath("drive_d/KTV");
    platform::drive_map().map_drive('D', path("drive_d"));
    const struct {
        QString url;
        QString given;
        QString local;
    } cases[] = {
        {"file:///songs/100% 情歌 #1.mpg", "/songs/100% 情歌 #1.mpg", "/songs/100% 情歌 #1.mpg"},
        {"FILE:///songs/a.mpg", "/songs/a.mpg", "/songs/a.mpg"},
        {"/songs/plain path.mpg", "/songs/plain path.mpg", "/songs/plain path.mpg"},
        {"file://D:\\KTV\\001.mpg", "D:\\KTV\\001.mpg", path("drive_d/KTV/001.mpg")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        EXPECT_EQ(given_path_of(c.url), c.given);
        EXPECT_EQ(local_path_of(c.url), c.local);
    }
    platform::drive_map().map_drive('D', {});
}

}  // namespace
}  // namespace playback
