// What a process holds: the files mapped into its memory and open, and the processes it started.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QSet>
#include <QString>

namespace testsupport {

// The paths of the files a process (this one by default) has mapped, as /proc/<pid>/maps lists them.
inline QSet<QString> mapped_files(pid_t pid = 0) {
    QSet<QString> files;
    QFile maps(pid ? QStringLiteral("/proc/%1/maps").arg(pid) : QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly)) return files;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const qsizetype path = line.indexOf('/');
        if (path >= 0) files.insert(QFile::decodeName(line.mid(path)));
    }
    return files;
}

// The running children of this process whose program file is named `program`.
inline QList<pid_t> child_processes(const QString& program) {
    QList<pid_t> children;
    const QString me = QString::number(getpid());
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const pid_t pid = entry.toInt(&number);
        if (!number) continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly)) continue;
        // "pid (name) state ppid ...": the name may hold spaces and parentheses, the last ')' ends it.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> rest = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (rest.size() < 2 || rest[0] == "Z" || QString::fromLatin1(rest[1]) != me) continue;
        if (QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget().endsWith('/' + program))
            children.append(pid);
    }
    return children;
}

// Whether a process (this one by default) has the file at path open.
inline bool has_open(const QString& path, pid_t pid = 0) {
    const QString target = QFileInfo(path).canonicalFilePath();
    const QDir fds(pid ? QStringLiteral("/proc/%1/fd").arg(pid) : QStringLiteral("/proc/self/fd"));
    for (const QFileInfo& fd : fds.entryInfoList(QDir::Files | QDir::System)) {
        if (fd.symLinkTarget() == target) return true;
    }
    return false;
}

}  // namespace testsupport
