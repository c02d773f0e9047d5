#include "platform/paths.h"

#include <QDir>
#include <utility>

namespace platform {

namespace {

bool is_ascii_letter(QChar c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

bool has_drive(const QString& path) {
    return path.size() >= 2 && is_ascii_letter(path[0]) && path[1] == u':';
}

QString join(const QString& folder, const QString& name) {
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

}  // namespace

DriveMap::DriveMap(QString station_dir) : station_dir_(std::move(station_dir)) {}

void DriveMap::map_drive(QChar drive, const QString& folder) {
    if (folder.isEmpty()) {
        drives_.remove(drive.toUpper());
    } else {
        drives_.insert(drive.toUpper(), folder);
    }
}

void DriveMap::clear() {
    drives_.clear();
}

QString DriveMap::to_local(const QString& path) const {
    QString local = path;
    local.replace(u'\\', u'/');
    if (!has_drive(local)) return local;

    const QChar drive = local[0].toUpper();
    QString folder = drives_.value(drive);
    if (folder.isEmpty()) {
        const QString station = station_dir_.isEmpty() ? QDir::currentPath() : station_dir_;
        folder = join(station, QStringLiteral("drive_") + drive.toLower());
    }
    QString rest = local.mid(2);
    if (rest.startsWith(u'/')) rest.remove(0, 1);
    if (rest.isEmpty()) return folder;
    return join(folder, rest);
}

DriveMap& drive_map() {
    static DriveMap map;
    return map;
}

QString local_path(const QString& path) {
    return drive_map().to_local(path);
}

}  // namespace platform
