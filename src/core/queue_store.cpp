#include "core/queue_store.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <filesystem>
#include <system_error>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

#include "core/lookups.h"

namespace core {

namespace {

struct Keeping {
    QString folder;        // the station folder; empty while keeping is off
    bool singing = false;  // the player sings the head of the queue
};

Keeping& keeping() {
    static Keeping state;
    return state;
}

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

void keep_queue_in(const QString& folder) {
    keeping() = Keeping{folder, false};
}

void queue_changed() {
    const Keeping& state = keeping();
    if (state.folder.isEmpty()) return;
    const auto& queue = m1().order_queue;
    KeptQueue kept;
    const int length = queue_length();
    kept.songs.assign(queue.begin(), queue.begin() + length);
    kept.playing = state.singing && length > 0;
    write_kept_queue(state.folder, kept);
}

void set_queue_singing(bool singing) {
    if (keeping().singing == singing) return;
    keeping().singing = singing;
    queue_changed();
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

KeptQueue restore_kept_queue(const QString& folder) {
    KeptQueue kept = read_kept_queue(folder);
    if (kept.songs.empty()) return kept;
    auto& queue = m1().order_queue;
    const int ordered = queue_length();
    std::vector<QueueSlot> joined(kept.songs);
    joined.insert(joined.end(), queue.begin(), queue.begin() + ordered);
    joined.resize(kQueueSlots);
    queue = std::move(joined);
    return kept;  // the file already holds these songs, and whether the head was playing
}

void drop_restored_songs(int count) {
    auto& queue = m1().order_queue;
    count = std::clamp(count, 0, queue_length());
    queue.erase(queue.begin(), queue.begin() + count);
    queue.resize(kQueueSlots);
    queue_changed();
}

void forget_kept_queue() {
    const QString& folder = keeping().folder;
    if (folder.isEmpty()) return;
    QFile::remove(kept_path(folder));
    QFile::remove(kept_path(folder) + QStringLiteral(".tmp"));
    sync_folder(folder);
}

}  // namespace core
