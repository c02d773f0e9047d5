#include "platform/file_system.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStorageInfo>

#include "platform/paths.h"

namespace platform {

namespace {

// Ordinary files and links to them; hidden ones too, since Windows lists hidden files as well.
constexpr QDir::Filters kFiles = QDir::Files | QDir::Hidden;

bool is_read_only(const QFileInfo& info) {
    return !(info.permissions() & QFileDevice::WriteOwner);
}

// A Windows wildcard (* and ?, nothing else special) as a whole-name, case-blind expression.
QRegularExpression wildcard_expression(QString pattern) {
    QString tail;
    if (pattern.endsWith(QStringLiteral(".*"))) {  // "name.*" also matches "name"
        pattern.chop(2);
        tail = QStringLiteral("(\\..*)?");
    }
    QString expression;
    for (const QChar c : pattern) {
        if (c == u'*') {
            expression += QStringLiteral(".*");
        } else if (c == u'?') {
            expression += u'.';
        } else {
            expression += QRegularExpression::escape(QString(c));
        }
    }
    return QRegularExpression(
        QRegularExpression::anchoredPattern(expression + tail),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
}

}  // namespace

bool FileSystem::file_exists(const QString& path) const {
    return QFileInfo(local_path(path)).isFile();
}

bool FileSystem::folder_exists(const QString& path) const {
    return QFileInfo(local_path(path)).isDir();
}

bool FileSystem::create_folder(const QString& path) const {
    const QString local = local_path(path);
    if (local.isEmpty()) return false;
    QDir().mkpath(local);
    return QFileInfo(local).isDir();
}

QVector<FileEntry> FileSystem::files_in(const QString& folder) const {
    QVector<FileEntry> entries;
    const QString local = local_path(folder);
    if (local.isEmpty()) return entries;
    for (const QFileInfo& info : QDir(local).entryInfoList(kFiles, QDir::Unsorted)) {
        const QDateTime born = info.birthTime();
        entries.append({info.fileName(), born.isValid() ? born : info.lastModified()});
    }
    return entries;
}

QStringList FileSystem::find_files(const QString& pattern) const {
    const QString local = local_path(pattern);
    const qsizetype slash = local.lastIndexOf(u'/');
    const QString folder = slash < 0    ? QStringLiteral(".")
                           : slash == 0 ? QStringLiteral("/")
                                        : local.left(slash);
    const QString name = local.mid(slash + 1);
    QStringList found;
    if (name.isEmpty()) return found;
    const QRegularExpression matcher = wildcard_expression(name);
    for (const QFileInfo& info : QDir(folder).entryInfoList(kFiles, QDir::Name | QDir::IgnoreCase)) {
        if (matcher.match(info.fileName()).hasMatch()) found.append(info.absoluteFilePath());
    }
    return found;
}

bool FileSystem::delete_file(const QString& path, bool force) const {
    const QString local = local_path(path);
    const QFileInfo info(local);
    if (!info.isFile()) return false;
    if (!is_read_only(info)) return QFile::remove(local);
    if (!force) return false;
    // Linux unlinks regardless of the mode, but Windows refuses a read-only file until it is writable.
    const QFileDevice::Permissions before = info.permissions();
    QFile::setPermissions(local, before | QFileDevice::WriteOwner);
    if (QFile::remove(local)) return true;
    QFile::setPermissions(local, before);
    return false;
}

bool FileSystem::move_file(const QString& from, const QString& to) const {
    const QString source = local_path(from);
    if (!QFileInfo(source).isFile()) return false;
    return QFile::rename(source, local_path(to));  // Qt copies and deletes where a rename cannot
}

bool FileSystem::copy_file(const QString& from, const QString& to, bool overwrite) const {
    const QString source = local_path(from);
    const QString target = local_path(to);
    const QFileInfo source_info(source);
    const QFileInfo target_info(target);
    if (!source_info.isFile()) return false;
    if (target_info.exists() || target_info.isSymLink()) {
        if (!overwrite || !target_info.isFile() || is_read_only(target_info)) return false;
        if (target_info.canonicalFilePath() == source_info.canonicalFilePath()) return false;
        if (!QFile::remove(target)) return false;
    }
    return QFile::copy(source, target);
}

QString FileSystem::file_system_type(const QString& path) const {
    QFileInfo existing(QFileInfo(local_path(path)).absoluteFilePath());
    while (!existing.exists() && !existing.isRoot()) existing = QFileInfo(existing.absolutePath());
    const QStorageInfo storage(existing.absoluteFilePath());
    return storage.isValid() ? QString::fromUtf8(storage.fileSystemType()) : QString();
}

}  // namespace platform
