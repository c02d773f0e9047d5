#include "core/install_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace core {

namespace {

// The folder the running program's file is in. Read from the system, since the station folder is needed
// before the application object exists (--set-manager-pin).
QString program_folder() {
#ifdef Q_OS_LINUX
    const QString program = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    if (!program.isEmpty()) return QFileInfo(program).absolutePath();
#endif
    return {};
}

}  // namespace

QString data_folder() {
    static const QString folder = [] {
        const QString bin = program_folder();
        if (bin.isEmpty() || QFileInfo(bin).fileName() != QLatin1String("bin")) return QString();
        const QString share = QDir(bin).absoluteFilePath(QStringLiteral("../share/zintar-karaoke"));
        return QFileInfo(share).isDir() ? QDir::cleanPath(share) : QString();
    }();
    return folder;
}

QString data_file(const QString& name, const QString& resource) {
    const QString folder = data_folder();
    if (!folder.isEmpty() && QFileInfo::exists(QDir(folder).filePath(name)))
        return QDir(folder).filePath(name);
    return resource;
}

QString default_station_folder() {
#ifdef KARAOKE_SOURCE_DIR
    if (data_folder().isEmpty() && QFileInfo(QStringLiteral(KARAOKE_SOURCE_DIR)).isDir()) {
        return QDir(QStringLiteral(KARAOKE_SOURCE_DIR)).absoluteFilePath(QStringLiteral("station"));
    }
#endif
    // Honours XDG_DATA_HOME when it is an absolute path, else ~/.local/share.
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        .absoluteFilePath(QStringLiteral("zintar-karaoke"));
}

}  // namespace core
