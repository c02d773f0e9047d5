#include "core/queue_store.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <filesystem>
#include <system_error>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace core {

namespace {

QString kept_path(const QString& folder) {
    return QDir(folder).filePath(QString::fromLatin1(kQueueFile));
}

// Puts what was written through the open file `descriptor` onto the disk.
void sync_to_disk([[maybe_unused]] int descriptor) {
#ifdef Q_OS_UNIX
    if (descriptor >= 0) ::fsync(descriptor);
#endif
}

// Puts the folder's entries (a rename, a removal) onto the disk.
void sync_folder([[maybe_unused]] const QString& folder) {
#ifdef Q_OS_UNIX
    const int descriptor = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (descriptor < 0) return;
    ::fsync(descriptor);
    ::close(descriptor);
#endif
}

}  // namespace

QueueKeeper::QueueKeeper(const OrderQueue& queue, QString folder)
    : queue_(queue), folder_(std::move(folder)) {
    connect(&queue_, &OrderQueue::changed, this, &QueueKeeper::write);
}

void QueueKeeper::write() {
    write_kept_queue(folder_, KeptQueue{queue_.songs(), queue_.singing() && !queue_.empty()});
}

void QueueKeeper::forget() {
    QFile::remove(kept_path(folder_));
    QFile::remove(kept_path(folder_) + QStringLiteral(".tmp"));
    sync_folder(folder_);
}

bool write_kept_queue(const QString& folder, const KeptQueue& queue) {
    QJsonArray songs;
    for (const QueueSlot& slot : queue.songs) {
        songs.append(
            QJsonObject{{QStringLiteral("number"), slot.number}, {QStringLiteral("label"), slot.label}});
    }
    const QByteArray text = QJsonDocument(QJsonObject{{QStringLiteral("playing"), queue.playing},
                                                      {QStringLiteral("songs"), songs}})
                                .toJson(QJsonDocument::Compact);

    const QString target = kept_path(folder);
    const QString partial = target + QStringLiteral(".tmp");
    QFile file(partial);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    const bool written = file.write(text) == text.size() && file.flush();
    sync_to_disk(file.handle());
    file.close();
    std::error_code error;
    if (written)
        std::filesystem::rename(QFile::encodeName(partial).toStdString(),
                                QFile::encodeName(target).toStdString(), error);
    if (!written || error) {
        QFile::remove(partial);
        return false;
    }
    sync_folder(folder);
    return true;
}

KeptQueue read_kept_queue(const QString& folder) {
    QFile file(kept_path(folder));
    KeptQueue kept;
    if (!file.open(QIODevice::ReadOnly)) return kept;
    const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    for (const QJsonValue song : root.value(QStringLiteral("songs")).toArray()) {
        const QString number = song.toObject().value(QStringLiteral("number")).toString();
        if (number.isEmpty()) break;  // an empty number ends a queue
        kept.songs.push_back({number, song.toObject().value(QStringLiteral("label")).toString()});
        if (static_cast<int>(kept.songs.size()) == kQueueSlots) break;
    }
    kept.playing = !kept.songs.empty() && root.value(QStringLiteral("playing")).toBool();
    return kept;
}

KeptQueue restore_kept_queue(OrderQueue& queue, const QString& folder) {
    KeptQueue kept = read_kept_queue(folder);
    queue.prepend(kept.songs);
    return kept;  // the file already holds these songs, and whether the head was playing
}

}  // namespace core
