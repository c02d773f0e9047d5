// What the test process itself holds: the files mapped into its memory.
#pragma once

#include <QFile>
#include <QSet>
#include <QString>

namespace testsupport {

// The paths of the files this process has mapped, as /proc/self/maps lists them.
inline QSet<QString> mapped_files() {
    QSet<QString> files;
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly)) return files;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const int path = line.indexOf('/');
        if (path >= 0) files.insert(QFile::decodeName(line.mid(path)));
    }
    return files;
}

}  // namespace testsupport
