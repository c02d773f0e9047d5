// Windows-form paths on this machine.
//
// The catalog and the settings name files the way the station's Windows installations wrote them
// ("C:\Record", "D:\KTV\001.mpg"). One function turns such a path into a local one: backslashes become
// slashes, and a drive "X:" becomes the folder the drive map names for it, by default the folder
// "drive_x" (lower case) in the station folder. A path that is already local passes unchanged (but for
// its backslashes). "file://" addresses are not paths and are not handled here.
//
// The map is used from the GUI thread only.
#pragma once

#include <QMap>
#include <QString>

namespace platform {

class DriveMap {
  public:
    // `station_dir` is the station folder that default drive folders live in; while it is empty, the
    // process's current folder at the time of each mapping is used (the station runs in its own folder).
    explicit DriveMap(QString station_dir = {});

    void set_station_dir(const QString& dir) { station_dir_ = dir; }
    QString station_dir() const { return station_dir_; }

    // Maps drive letter `drive` (any case) to local folder `folder` (the settings key Drive_X). An empty
    // `folder` takes the mapping away, so the drive is the default folder again.
    void map_drive(QChar drive, const QString& folder);
    void clear();  // takes away every drive mapping; the station folder stays

    // The local form of `path`. A drive path is "X:" followed by the rest of the path, with or without a
    // separator between ("C:", "C:\", "C:\Record", "C:Record" all lie in drive C's folder).
    QString to_local(const QString& path) const;

  private:
    QString station_dir_;          // folder that holds drive_x folders
    QMap<QChar, QString> drives_;  // upper-case drive letter -> local folder
};

// The process-wide drive map the station uses.
DriveMap& drive_map();

// to_local through the process-wide map.
QString local_path(const QString& path);

}  // namespace platform
