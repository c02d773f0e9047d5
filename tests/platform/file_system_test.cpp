#include "platform/file_system.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "platform/paths.h"

namespace platform {
namespace {

// A station folder in a temporary folder; "C:\..." paths lie in its drive_c folder.
class FileSystemTest : public ::testing::Test {
  protected:
    // The drive map belongs to the whole process, so the old station folder is saved before the
    // new one is set and TearDown puts it back.
    void SetUp() override {
        ASSERT_TRUE(station_.isValid());
        saved_station_ = drive_map().station_dir();
        drive_map().set_station_dir(station_.path());
    }
    void TearDown() override { drive_map().set_station_dir(saved_station_); }

    // The local path of `relative` in drive C.
    QString c(const QString& relative) const { return station_.filePath("drive_c/" + relative); }

    void make_file(const QString& local, const QByteArray& content = "data", bool read_only = false) const {
        QDir().mkpath(QFileInfo(local).absolutePath());
        QFile file(local);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        file.close();
        if (read_only) {
            ASSERT_TRUE(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::ReadGroup));
        }
    }

    static QByteArray content_of(const QString& local) {
        QFile file(local);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    FileSystem fs_;
    QTemporaryDir station_;
    QString saved_station_;
};

TEST_F(FileSystemTest, TellsFilesFromFoldersAndCreatesFolders) {
    make_file(c("KTV/001.mpg"));
    ASSERT_TRUE(QFile::link(c("KTV/001.mpg"), c("KTV/link.mpg")));
    // The table covers a link to a file, which counts as a file, a folder with and without the
    // last backslash, the bare drive, and drive D, which has no folder here.
    struct Case {
        const char* path;
        bool file;
        bool folder;
    } cases[] = {
        {"C:\\KTV\\001.mpg", true, false},
        {"C:\\KTV\\link.mpg", true, false},
        {"C:\\KTV", false, true},
        {"C:\\KTV\\", false, true},
        {"C:", false, true},
        {"C:\\KTV\\002.mpg", false, false},
        {"D:\\KTV", false, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.path);
        EXPECT_EQ(fs_.file_exists(k.path), k.file);
        EXPECT_EQ(fs_.folder_exists(k.path), k.folder);
    }

    // The folders above are created too: only drive_c and KTV exist so far. A folder already there
    // counts as success, while a file in its place does not.
    EXPECT_TRUE(fs_.create_folder("C:\\Record\\2024\\05"));
    EXPECT_TRUE(QFileInfo(c("Record/2024/05")).isDir());
    EXPECT_TRUE(fs_.create_folder("C:\\Record"));  // already there
    EXPECT_FALSE(fs_.create_folder("C:\\KTV\\001.mpg"));
    EXPECT_FALSE(fs_.create_folder(""));
}

TEST_F(FileSystemTest, ListsOrdinaryFilesWithCreationTimes) {
    // Two seconds of slack, because a file system may store times more coarsely than the clock
    // gives them.
    const QDateTime started = QDateTime::currentDateTime().addSecs(-2);
    make_file(c("Record/a.wav"));
    make_file(c("Record/.hidden.wav"));
    make_file(c("Record/sub/inner.wav"));
    ASSERT_TRUE(QFile::link(c("Record/sub"), c("Record/sub_link")));
    // A named pipe is neither a folder nor an ordinary file. Like the subfolder and the link to
    // it, it must not be listed.
    ASSERT_EQ(mkfifo(QFile::encodeName(c("Record/pipe")).constData(), 0644), 0);
    // A last change long ago: where the file system keeps a birth time, that is what counts.
    QFile old(c("Record/a.wav"));
    // setFileTime() needs an open file, and ReadWrite keeps the content.
    ASSERT_TRUE(old.open(QIODevice::ReadWrite));
    ASSERT_TRUE(
        old.setFileTime(QDateTime(QDate(2001, 2, 3), QTime(4, 5)), QFileDevice::FileModificationTime));
    old.close();
    // Not every file system reports a birth time; without one the last change, set to 2001 above,
    // must be returned.
    const bool keeps_birth = QFileInfo(c("Record/a.wav")).birthTime().isValid();

    QStringList names;
    for (const FileEntry& entry : fs_.files_in("C:\\Record")) {
        names.append(entry.name);
        SCOPED_TRACE(entry.name.toStdString());
        ASSERT_TRUE(entry.created.isValid());
        if (entry.name == "a.wav") {
            if (keeps_birth) {
                EXPECT_GE(entry.created, started);
            } else {
                EXPECT_EQ(entry.created.date(), QDate(2001, 2, 3));
            }
        }
    }
    names.sort();
    EXPECT_EQ(names, QStringList({".hidden.wav", "a.wav"}));
    EXPECT_TRUE(fs_.files_in("C:\\Missing").isEmpty());
}

TEST_F(FileSystemTest, FindsFilesByWildcardInTheLastComponent) {
    for (const char* name : {"001.mpg", "002.MPG", "003.mp3", "a.b.mpg", "noext", "x[1].mpg", "x1.mpg"}) {
        make_file(c("KTV/") + name);
    }
    // A folder whose name fits *.mpg must not turn up among the results.
    ASSERT_TRUE(QDir().mkpath(c("KTV/dir.mpg")));
    // Names match without regard to case, and as in Windows *.* also finds names without a dot.
    // Brackets are ordinary characters: x[1].mpg finds only itself, and x?.mpg leaves it out
    // because ? stands for one character. Wildcards in a folder name find nothing. The results are
    // compared in order, so they must come sorted, x1 before x[1].
    struct Case {
        const char* pattern;
        QStringList names;
    } cases[] = {
        {"C:\\KTV\\*.mpg", {"001.mpg", "002.MPG", "a.b.mpg", "x1.mpg", "x[1].mpg"}},
        {"c:\\ktv\\00?.MP*", {}},  // the folder's name is the file system's business
        {"C:\\KTV\\00?.MP*", {"001.mpg", "002.MPG", "003.mp3"}},
        {"C:\\KTV\\x[1].mpg", {"x[1].mpg"}},
        {"C:\\KTV\\*.*", {"001.mpg", "002.MPG", "003.mp3", "a.b.mpg", "noext", "x1.mpg", "x[1].mpg"}},
        {"C:\\KTV\\noext.*", {"noext"}},
        {"C:\\KTV\\x?.mpg", {"x1.mpg"}},
        {"C:\\KTV\\", {}},
        {"C:\\K*\\*.mpg", {}},
        {"C:\\Missing\\*.mpg", {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.pattern);
        QStringList expected;
        for (const QString& name : k.names) expected.append(c("KTV/" + name));
        EXPECT_EQ(fs_.find_files(k.pattern), expected);
    }
}

TEST_F(FileSystemTest, DeletesReadOnlyFilesOnlyWhenForced) {
    struct Case {
        bool read_only;
        bool force;
        bool deleted;
    } cases[] = {{false, false, true}, {false, true, true}, {true, false, false}, {true, true, true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << "read-only " << k.read_only << ", force " << k.force);
        make_file(c("Record/a.wav"), "data", k.read_only);
        EXPECT_EQ(fs_.delete_file("C:\\Record\\a.wav", k.force), k.deleted);
        EXPECT_EQ(QFile::exists(c("Record/a.wav")), !k.deleted);
        // After the refused deletion the read-only file is still there, and the next case could
        // not open it for writing. Its permission is given back and it is removed.
        QFile::setPermissions(c("Record/a.wav"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QFile::remove(c("Record/a.wav"));
    }
    EXPECT_FALSE(fs_.delete_file("C:\\Record\\a.wav", true));  // missing
    EXPECT_FALSE(fs_.delete_file("C:\\Record", true));         // a folder
    EXPECT_TRUE(QFileInfo(c("Record")).isDir());
}

TEST_F(FileSystemTest, MovesFilesAcrossFoldersAndDevices) {
    // /dev/shm is normally a memory file system, and a plain rename does not work between file
    // systems. Where the folder cannot be made there, the path stays empty and the loop skips the
    // case.
    QTemporaryDir other_device(QStringLiteral("/dev/shm/file-system-test-XXXXXX"));
    struct Case {
        const char* what;
        QString to;
    } cases[] = {
        {"another folder", c("Backup/a.wav")},
        {"a Windows-form path", "C:\\Backup\\b.wav"},
        {"another device", other_device.isValid() ? other_device.filePath("a.wav") : QString()},
    };
    QDir().mkpath(c("Backup"));
    for (const Case& k : cases) {
        if (k.to.isEmpty()) continue;
        SCOPED_TRACE(k.what);
        make_file(c("Record/a.wav"), k.what);
        EXPECT_TRUE(fs_.move_file("C:\\Record\\a.wav", k.to));
        EXPECT_FALSE(QFile::exists(c("Record/a.wav")));
        EXPECT_EQ(content_of(local_path(k.to)), k.what);
    }

    make_file(c("Record/a.wav"), "new");
    // The first case left a file of this name in Backup. The move is refused and both files keep
    // their content.
    EXPECT_FALSE(fs_.move_file("C:\\Record\\a.wav", "C:\\Backup\\a.wav"));  // taken
    EXPECT_EQ(content_of(c("Record/a.wav")), "new");
    EXPECT_EQ(content_of(c("Backup/a.wav")), "another folder");
    EXPECT_FALSE(fs_.move_file("C:\\Record\\missing.wav", "C:\\Backup\\c.wav"));
    EXPECT_FALSE(fs_.move_file("C:\\Record", "C:\\Moved"));  // a folder is not a file
    EXPECT_TRUE(QFileInfo(c("Record")).isDir());
}

TEST_F(FileSystemTest, CopiesOverAnExistingFileOnlyWhenAllowed) {
    // Permission to overwrite does not extend to a read-only file, the source itself or a folder.
    struct Case {
        const char* what;
        const char* to;
        const char* old;  // content of a file at `to` before the copy, or nullptr
        bool read_only;   // of that file
        bool overwrite;
        bool copied;
    } cases[] = {
        {"new file", "C:\\Backup\\a.wav", nullptr, false, false, true},
        {"over a file", "C:\\Backup\\a.wav", "old", false, true, true},
        {"over a file, no overwrite", "C:\\Backup\\a.wav", "old", false, false, false},
        {"over a read-only file", "C:\\Backup\\a.wav", "old", true, true, false},
        {"onto itself", "C:\\Record\\a.wav", nullptr, false, true, false},
        {"over a folder", "C:\\Backup", nullptr, false, true, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        QDir(c("Backup")).removeRecursively();
        QDir().mkpath(c("Backup"));
        make_file(c("Record/a.wav"), "source");
        const QString target = local_path(k.to);
        if (k.old) make_file(target, k.old, k.read_only);
        EXPECT_EQ(fs_.copy_file("C:\\Record\\a.wav", k.to, k.overwrite), k.copied);
        // Matters most for copying a file onto itself, where opening the target for writing would
        // empty the source.
        EXPECT_EQ(content_of(c("Record/a.wav")), "source");
        if (k.old || k.copied) {
            EXPECT_EQ(content_of(target), k.copied ? "source" : k.old);
        }
        QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    EXPECT_FALSE(fs_.copy_file("C:\\Record\\missing.wav", "C:\\Backup\\b.wav"));
    EXPECT_FALSE(QFile::exists(c("Backup/b.wav")));
}

TEST_F(FileSystemTest, NamesTheFileSystemOfAPath) {
    // The type depends on the machine that runs the test, so it is only used for comparison.
    const QString here = fs_.file_system_type("C:\\");
    EXPECT_FALSE(here.isEmpty());
    EXPECT_EQ(fs_.file_system_type("C:\\No\\Such\\File.wav"), here);  // the drive answers
    EXPECT_EQ(fs_.file_system_type("/proc/self"), "proc");
    if (QFileInfo(QStringLiteral("/dev/shm")).isDir()) {
        EXPECT_EQ(fs_.file_system_type("/dev/shm/x"), "tmpfs");
    }
}

}  // namespace
}  // namespace platform
