#include "sound/recording_control.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <algorithm>
#include <memory>

#include "core/module1.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "sound/mci.h"
#include "sound/wav_file_open.h"

using core::m1;

namespace sound {

namespace {

// The longest file name a component may hold on the file systems the station writes to, in bytes of the
// encoding file names take (UTF-8 here).
constexpr qsizetype kNameBytes = 255;

qsizetype name_bytes(const QString& text) {
    return QFile::encodeName(text).size();
}

// The longest start of `text` whose file-name encoding takes at most `bytes`, in whole characters.
QString cut_to(const QString& text, qsizetype bytes) {
    qsizetype used = 0;
    qsizetype end = 0;
    while (end < text.size()) {
        const qsizetype length =
            text[end].isHighSurrogate() && end + 1 < text.size() && text[end + 1].isLowSurrogate() ? 2 : 1;
        used += name_bytes(text.mid(end, length));
        if (used > bytes) break;
        end += length;
    }
    return text.left(end);
}

// The label cut to `bytes`: title and singer share the room, a short one leaving the rest to the other,
// so the name still says which song and who sang it.
QString shorten_label(const QString& label, qsizetype bytes) {
    const QString separator = QStringLiteral("--");
    const qsizetype at = label.lastIndexOf(separator);
    if (at < 0) return cut_to(label, bytes);
    const QString singer = label.mid(at + separator.size());
    const qsizetype room = std::max<qsizetype>(0, bytes - name_bytes(separator));
    const QString title = cut_to(label.left(at), std::max(room / 2, room - name_bytes(singer)));
    return title + separator + cut_to(singer, room - name_bytes(title));
}

bool same_bytes(const QString& one, const QString& other) {
    QFile a(one);
    QFile b(other);
    if (!a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly) || a.size() != b.size()) return false;
    constexpr qint64 kBlock = 1 << 20;
    while (!a.atEnd()) {
        const QByteArray block = a.read(kBlock);
        if (block.isEmpty() || block != b.read(kBlock)) return false;
    }
    return true;
}

}  // namespace

RecordingControl::RecordingControl(QObject* parent) : QObject(parent) {
    first_sound_check_.setSingleShot(true);
}

RecordingControl::~RecordingControl() {
    // The recorder's last words (closing its device) must not reach a control that is going.
    if (recorder_) recorder_->set_failure_handler({});
}

void RecordingControl::set_recording_on(bool on) {
    if (recording_on_ == on) return;
    recording_on_ = on;
    emit state_changed();
}

WavFileOpen& RecordingControl::recorder() {
    if (!recorder_) {
        recorder_ = std::make_unique<WavFileOpen>();
        recorder_->set_failure_handler([this] { take_stopped_writing(); });
    }
    return *recorder_;
}

void RecordingControl::drop_take_without_sound(const QString& file) {
    first_sound_check_.stop();
    microphone_missing_ = true;
    recording_on_ = false;
    recorder().sClose();
    QFile::remove(platform::local_path(file));
    emit state_changed();
}

void RecordingControl::take_stopped_writing() {
    first_sound_check_.stop();
    failed_ = true;
    recording_on_ = false;
    recorder().sSave();
    emit state_changed();
}

bool RecordingControl::start_recording(const QString& file) {
    failed_ = false;
    microphone_missing_ = false;
    first_sound_check_.stop();
    WavFileOpen& wav = recorder();
    wav.sClose();
    wav.sNew(file, 44100, 16, 2);
    wav.sRecord();
    const int answer = wav.mci_answer();
    if (answer == Mci::kNoInputDevice) {
        drop_take_without_sound(file);
        return false;
    }
    if (answer != Mci::kNoError) {
        failed_ = true;
        emit state_changed();
        return false;
    }
    first_sound_check_.disconnect();
    connect(&first_sound_check_, &QTimer::timeout, this, [this, file] {
        if (!recording_on_ || record_file_ != file || recorder().sound_received()) return;
        drop_take_without_sound(file);
    });
    first_sound_check_.start(kFirstSoundMs);
    return true;
}

void RecordingControl::recording_end(int new_state) {
    if (new_state == 3 || !recording_on_) return;
    first_sound_check_.stop();
    recording_on_ = false;
    emit state_changed();
    WavFileOpen& wav = recorder();
    wav.sSave();
    if (wav.mci_answer() != Mci::kNoError) {
        failed_ = true;
        emit state_changed();
        return;
    }
    platform::FileSystem* fso = m1().fso.get();
    if (fso && fso->file_system_type(record_file_).toUpper() == u"NTFS")
        refresh_directory_entry(*fso, record_file_);
}

void RecordingControl::discard_recording(bool was_recording) {
    if (!was_recording || record_file_.isEmpty()) return;
    if (m1().fso) m1().fso->delete_file(record_file_, false);
}

void RecordingControl::close_recording() {
    first_sound_check_.stop();
    failed_ = false;
    microphone_missing_ = false;
    if (!recording_on_) return;
    recording_on_ = false;
    emit state_changed();
    recorder().sSave();
}

QString recording_file_name(const QString& record_path, const QDateTime& start, const QString& label,
                            int take) {
    QString name = label.trimmed();
    for (const QChar bad : QStringLiteral("?:/\\*\"<>|")) name.replace(bad, QLatin1Char('_'));
    const QString stamp = start.toString(QStringLiteral("yyyyMMddhhmm"));
    const QString ending =
        (take > 1 ? QStringLiteral(" (%1)").arg(take) : QString()) + QStringLiteral(".wav");
    const qsizetype room = kNameBytes - name_bytes(stamp + ending);
    if (name_bytes(name) > room) name = shorten_label(name, room);
    QString folder = record_path;
    if (!folder.endsWith(u'\\')) folder += u'\\';
    return folder + stamp + name + ending;
}

QString free_recording_file_name(const QString& record_path, const QDateTime& start, const QString& label) {
    for (int take = 1;; ++take) {
        QString name = recording_file_name(record_path, start, label, take);
        if (!QFileInfo::exists(platform::local_path(name))) return name;
    }
}

bool refresh_directory_entry(const platform::FileSystem& fso, const QString& file) {
    const QString local = platform::local_path(file);
    const QString working = QDir::current().filePath(QFileInfo(local).fileName());
    if (!fso.move_file(file, working)) return false;  // nothing moved: the recording stays as it was
    if (fso.copy_file(working, file, true) && same_bytes(working, local)) {
        fso.delete_file(working, false);
        return true;
    }
    // What lies under the recording's name, if anything, is a failed copy; the working copy is the take.
    fso.delete_file(file, true);
    fso.move_file(working, file);
    return false;
}

}  // namespace sound
