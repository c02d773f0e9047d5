// The shared file-system object: the file and folder operations the station needs.
//
// Every path argument may be in Windows form; it is mapped through local_path() first. No operation
// throws: failures answer false (or an empty result), as the station's callers expect.
//
// A file is read-only, as Windows means it, when its owner's write permission bit is clear. The rule
// reads the bit rather than trying to write, since on Linux unlinking ignores the file's mode and root
// ignores permission bits altogether. The object holds no state of its own.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>

namespace platform {

struct FileEntry {
    QString name;       // file name without folder
    QDateTime created;  // creation time: birth time where the file system keeps it, else last modification
};

class FileSystem {
  public:
    bool file_exists(const QString& path) const;  // an ordinary file
    bool folder_exists(const QString& path) const;
    bool create_folder(const QString& path) const;  // with missing parents; true if it exists afterwards

    // The ordinary files of `folder` (no sub-folders, devices or sockets; hidden files too, as on Windows),
    // in the order the file system lists them.
    QVector<FileEntry> files_in(const QString& folder) const;

    // Ordinary files matching `pattern` ("D:\KTV\*.mpg", wildcards * and ? in the last component only),
    // as full local paths sorted by name. Names match without regard to case, as on Windows, and a
    // trailing ".*" also matches a name without extension ("*.*" is every file).
    QStringList find_files(const QString& pattern) const;

    // Deletes an ordinary file. A read-only file stays unless `force`. Answers true when it was deleted;
    // false for a missing file, a folder, or a file that stays.
    bool delete_file(const QString& path, bool force = false) const;

    // Moves ordinary file `from` to the new path `to`: a rename, or copy and delete across devices.
    // Fails when `to` exists.
    bool move_file(const QString& from, const QString& to) const;

    // Copies ordinary file `from` to `to`. An existing `to` is replaced only with `overwrite`, and never
    // when it is read-only, a folder, or `from` itself.
    bool copy_file(const QString& from, const QString& to, bool overwrite = true) const;

    // The type of the file system holding `path` ("ext4", "vfat", "ntfs", ...) as the kernel names it
    // (ntfs-3g mounts say "fuseblk", the kernel driver "ntfs3"); empty if unknown. `path` need not
    // exist: its nearest existing parent folder answers, as a drive answers for all its paths.
    QString file_system_type(const QString& path) const;
};

}  // namespace platform
