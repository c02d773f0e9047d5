#include "sound/recording_control.h"

#include <QDir>
#include <QFileInfo>
#include <memory>

#include "core/module1.h"
#include "platform/paths.h"
#include "sound/wav_file_open.h"

using core::m1;

namespace sound {

namespace {

std::unique_ptr<WavFileOpen>& instance() {
    static std::unique_ptr<WavFileOpen> recorder;
    return recorder;
}

std::function<void()>& listener() {
    static std::function<void()> on_change;
    return on_change;
}

void notify() {
    if (listener()) listener()();
}

// On NTFS the saved file is moved into the working folder and copied back, which leaves it with a
// fresh directory entry that Windows' file listing shows at once.
void refresh_on_ntfs(const QString& file) {
    platform::FileSystem& fso = *m1().fso;
    if (fso.file_system_type(file).toUpper() != u"NTFS") return;
    const QString bare = QDir::current().filePath(QFileInfo(platform::local_path(file)).fileName());
    if (fso.move_file(file, bare)) {
        fso.copy_file(bare, file, true);
        fso.delete_file(bare, false);
    }
}

}  // namespace

WavFileOpen& recorder() {
    if (!instance()) instance() = std::make_unique<WavFileOpen>();
    return *instance();
}

void release_recorder() {
    instance().reset();
}

void set_recording_listener(std::function<void()> on_change) {
    listener() = std::move(on_change);
}

void recording_end(int new_state) {
    if (new_state == 3 || m1().recording_on == core::kFalse) return;
    m1().recording_on = core::kFalse;
    notify();
    recorder().sSave();
    if (m1().fso) refresh_on_ntfs(m1().record_file);
}

void discard_recording(bool was_recording) {
    if (!was_recording || m1().record_file.isEmpty()) return;
    if (m1().fso) m1().fso->delete_file(m1().record_file, false);
}

void close_recording() {
    if (m1().recording_on == core::kFalse) return;
    m1().recording_on = core::kFalse;
    notify();
    recorder().sSave();
}

QString recording_file_name(const QString& record_path, const QDateTime& start, const QString& label) {
    QString name = label.trimmed();
    for (const QChar bad : QStringLiteral("?:/\\*\"<>|")) name.replace(bad, QLatin1Char('_'));
    QString folder = record_path;
    if (!folder.endsWith(u'\\')) folder += u'\\';
    return folder + start.toString(QStringLiteral("yyyyMMddhhmm")) + name + QStringLiteral(".wav");
}

}  // namespace sound
