#include "sound/mci.h"

#include <unistd.h>

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QAudioSource>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMediaDevices>
#include <QPointer>
#include <QProcess>
#include <QStringList>
#include <algorithm>
#include <climits>
#include <optional>

#include "platform/paths.h"
#include "sound/pulse_context_lock.h"
#include "sound/wav_file_open.h"

namespace sound {

struct Mci::Device {
    QString alias;
    QString path;           // local path of the wave file
    QAudioFormat format;    // from the file's header
    qint64 sound_size = 0;  // bytes of sound the file holds after its header, whole sample frames
    QFile file;             // the wave file, open for writing from the first "record" or "save" on
    QByteArray part;        // recorded bytes short of a whole sample frame, written with the next ones
    qint64 received = 0;    // bytes the input gave since recording began
    bool write_failed = false;
    std::function<void()> on_write_failure;  // tells the interpreter, once, that a write failed
    QElapsedTimer since_sync;                // since the file was last put on the disk
    std::unique_ptr<QAudioSource> source;    // while recording or paused in recording
    QPointer<QIODevice> input;               // source's push device; Qt deletes it when the stream ends
    std::unique_ptr<QBuffer> output;         // what the sink plays; declared before the sink, which reads it
    std::unique_ptr<QAudioSink> sink;        // while playing or paused in playing

    qsizetype frame_size() const { return std::max(1, format.bytesPerFrame()); }

    // Opens the file for writing, cut to the header and the sound it holds, and brings its header up to
    // date. True when the file is open for writing.
    bool open_for_writing() {
        if (file.isOpen()) return true;
        file.setFileName(path);
        if (!file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly | QIODevice::Unbuffered)) return false;
        if (!file.resize(WaveHeader::kSize + sound_size) || !write_header()) {
            file.close();
            return false;
        }
        return true;
    }

    // The header with the sizes of the sound written; the next sound goes after that sound.
    bool write_header() {
        const WaveHeader header =
            WaveHeader::pcm(format.sampleRate(), format.bytesPerSample() * 8, format.channelCount(),
                            static_cast<int32_t>(std::min<qint64>(sound_size, INT32_MAX - 36)));
        return file.seek(0) && file.write(header.to_bytes()) == WaveHeader::kSize &&
               file.seek(WaveHeader::kSize + sound_size);
    }

    // Puts what was written on the disk, at most every two seconds unless `now`, so that a power cut costs
    // at most the last seconds of a take.
    void sync(bool now) {
        if (!file.isOpen() || (!now && since_sync.isValid() && since_sync.elapsed() < 2000)) return;
        ::fdatasync(file.handle());
        since_sync.start();
    }

    // The path still names the file being written: the folder or the file may have been taken away, and
    // a file with no name any more takes writes that nobody will ever read.
    bool still_named() const {
        const QFileInfo named(path);
        return named.isFile() && named.size() == file.size();
    }

    void fail() {
        if (write_failed) return;
        write_failed = true;
        // A failed write may have left part of a piece: the file keeps the whole frames written.
        sound_size -= sound_size % frame_size();
        file.resize(WaveHeader::kSize + sound_size);
        write_header();
        sync(true);
        if (on_write_failure) on_write_failure();
    }

    void take_input() {
        if (!input || write_failed) return;
        const QByteArray arrived = input->readAll();
        received += arrived.size();
        part += arrived;
        const qsizetype whole = part.size() - part.size() % frame_size();
        if (whole == 0) return;
        const qint64 written = still_named() ? file.write(part.constData(), whole) : -1;
        if (written > 0) sound_size += written;
        if (written != whole || !write_header()) {
            fail();
            return;
        }
        part.remove(0, whole);
        sync(false);
    }

    void stop_recording() {
        if (!source) return;
        take_input();  // what the input holds now would be dropped by stop()
        source->stop();
        input = nullptr;
        source.reset();
    }

    void stop_playing() {
        if (!sink) return;
        sink->stop();
        sink.reset();
        output.reset();
    }
};

namespace {

struct Command {
    QString verb;  // lower case
    QString path;  // open only
    QString alias;
};

// Splits "verb [\"path\" | path] [alias] NAME". Answers nothing when the text has another shape.
std::optional<Command> parse(const QString& text) {
    QString rest = text.trimmed();
    auto next_word = [&rest]() {
        const qsizetype end = rest.indexOf(QLatin1Char(' '));
        QString word = end < 0 ? rest : rest.left(end);
        rest = end < 0 ? QString() : rest.mid(end + 1).trimmed();
        return word;
    };
    Command command;
    command.verb = next_word().toLower();
    if (command.verb == QLatin1String("open")) {
        if (rest.startsWith(QLatin1Char('"'))) {
            const qsizetype end = rest.indexOf(QLatin1Char('"'), 1);
            if (end < 0) return std::nullopt;
            command.path = rest.mid(1, end - 1);
            rest = rest.mid(end + 1).trimmed();
        } else {
            command.path = next_word();
        }
        if (command.path.isEmpty() || next_word().compare(QLatin1String("alias"), Qt::CaseInsensitive) != 0) {
            return std::nullopt;
        }
    }
    command.alias = next_word();
    if (command.alias.isEmpty() || !rest.isEmpty()) return std::nullopt;
    return command;
}

// The sample format a PCM header names, or nothing when Qt cannot carry it.
std::optional<QAudioFormat> format_of(const WaveHeader& header) {
    if (header.riff_tag != "RIFF" || header.wave_tag != "WAVE" || header.fmt_tag != "fmt " ||
        header.format_tag != 1 || header.channels <= 0 || header.samples_per_sec <= 0) {
        return std::nullopt;
    }
    QAudioFormat format;
    switch (header.bits_per_sample) {
        case 8:
            format.setSampleFormat(QAudioFormat::UInt8);
            break;
        case 16:
            format.setSampleFormat(QAudioFormat::Int16);
            break;
        case 32:
            format.setSampleFormat(QAudioFormat::Int32);
            break;
        default:
            return std::nullopt;
    }
    format.setSampleRate(header.samples_per_sec);
    format.setChannelCount(header.channels);
    return format;
}

// The source this client should record from: PULSE_SOURCE when set (PulseAudio's own per-client
// override), else the server's default source asked of pactl; empty when neither can be learned. Qt's own
// default input is the first one it lists, whatever the server's setting.
QByteArray default_source() {
    QByteArray chosen = qgetenv("PULSE_SOURCE");
    if (!chosen.isEmpty()) return chosen;
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"), {QStringLiteral("get-default-source")});
    if (!pactl.waitForFinished(2000) || pactl.exitStatus() != QProcess::NormalExit || pactl.exitCode() != 0) {
        return {};
    }
    return pactl.readAllStandardOutput().trimmed();
}

QAudioDevice choose_input() {
    const QList<QAudioDevice> inputs = QMediaDevices::audioInputs();
    if (inputs.isEmpty()) return {};  // no server or no input: not worth asking pactl
    const QByteArray wanted = default_source();
    for (const QAudioDevice& input : inputs) {
        if (!wanted.isEmpty() && input.id() == wanted) return input;
    }
    return QMediaDevices::defaultAudioInput();
}

// The sink this client should play into: the one PULSE_SINK names (PulseAudio's per-client override, as
// for recording), else Qt's default output. Qt names the sink itself when it plays, so the override would
// otherwise not reach the server.
QAudioDevice choose_output() {
    const QByteArray wanted = qgetenv("PULSE_SINK");
    if (!wanted.isEmpty()) {
        for (const QAudioDevice& output : QMediaDevices::audioOutputs()) {
            if (output.id() == wanted) return output;
        }
    }
    return QMediaDevices::defaultAudioOutput();
}

}  // namespace

Mci::Mci() {
    link_pulse_context_lock();
}

Mci::~Mci() {
    close();
}

int Mci::send_string(const QString& command_text, QString& reply) {
    reply.clear();
    const std::optional<Command> command = parse(command_text);
    if (!command) return kUnrecognizedCommand;
    if (command->verb == QLatin1String("open")) return open(command->path, command->alias, reply);

    using Handler = int (Mci::*)();
    static const std::pair<const char*, Handler> kHandlers[] = {
        {"record", &Mci::record}, {"save", &Mci::save},     {"play", &Mci::play},   {"stop", &Mci::stop},
        {"pause", &Mci::pause},   {"resume", &Mci::resume}, {"close", &Mci::close},
    };
    for (const auto& [verb, handler] : kHandlers) {
        if (command->verb != QLatin1String(verb)) continue;
        if (!device_ || device_->alias.compare(command->alias, Qt::CaseInsensitive) != 0)
            return kUnknownAlias;
        return (this->*handler)();
    }
    return kUnrecognizedCommand;
}

int Mci::open(const QString& path, const QString& alias, QString& reply) {
    if (device_) return kAliasInUse;  // one device at a time
    const QString local = platform::local_path(path);
    QFile file(local);
    if (!QFileInfo(local).isFile() || !file.open(QIODevice::ReadOnly)) return kFileNotFound;
    const qint64 length = file.size();
    if (length < WaveHeader::kSize) return kInvalidFile;
    const WaveHeader header = WaveHeader::from_bytes(file.read(WaveHeader::kSize));
    const std::optional<QAudioFormat> format = format_of(header);
    if (!format) return kInvalidFile;

    auto device = std::make_unique<Device>();
    device->alias = alias;
    device->path = local;
    device->format = *format;
    device->sound_size = std::clamp<qint64>(header.data_size, 0, length - WaveHeader::kSize);
    device->sound_size -= device->sound_size % device->frame_size();
    device->on_write_failure = [this] {
        QMetaObject::invokeMethod(
            &calls_, [this] { recording_failed(); }, Qt::QueuedConnection);
    };
    device_ = std::move(device);
    reply = QStringLiteral("1");
    return kNoError;
}

int Mci::record() {
    Device& device = *device_;
    device.stop_playing();
    if (device.source) {
        if (device.source->state() == QAudio::SuspendedState) device.source->resume();
        return kNoError;
    }
    if (device.write_failed || !device.open_for_writing()) return kCannotSave;
    auto source = std::make_unique<QAudioSource>(choose_input(), device.format);
    QIODevice* input = source->start();
    if (!input || source->error() != QAudio::NoError) return kNoInputDevice;
    // The connection ends with `input`, which the source (owned by the device) outlives or deletes.
    QObject::connect(input, &QIODevice::readyRead, input, [target = &device] { target->take_input(); });
    device.source = std::move(source);
    device.input = input;
    device.received = 0;
    return kNoError;
}

bool Mci::sound_received() {
    if (!device_) return false;
    device_->take_input();
    return device_->received > 0;
}

int Mci::save() {
    Device& device = *device_;
    device.take_input();
    if (device.write_failed) return kCannotSave;
    if (!device.open_for_writing() || !device.still_named() || !device.write_header()) return kCannotSave;
    device.sync(true);
    return kNoError;
}

int Mci::play() {
    Device& device = *device_;
    device.stop_recording();
    if (device.sink && device.sink->state() == QAudio::SuspendedState) {
        device.sink->resume();
        return kNoError;
    }
    device.stop_playing();
    QFile file(device.path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(WaveHeader::kSize)) return kFileNotFound;
    device.output = std::make_unique<QBuffer>();
    device.output->setData(file.read(device.sound_size));
    device.output->open(QIODevice::ReadOnly);
    device.sink = std::make_unique<QAudioSink>(choose_output(), device.format);
    device.sink->start(device.output.get());
    if (device.sink->error() != QAudio::NoError) {
        device.stop_playing();
        return kNoOutputDevice;
    }
    return kNoError;
}

int Mci::stop() {
    device_->stop_recording();
    device_->stop_playing();
    return kNoError;
}

int Mci::pause() {
    Device& device = *device_;
    if (device.source) {
        device.take_input();
        device.source->suspend();
    }
    if (device.sink) device.sink->suspend();
    return kNoError;
}

int Mci::resume() {
    Device& device = *device_;
    if (device.source) device.source->resume();
    if (device.sink) device.sink->resume();
    return kNoError;
}

int Mci::close() {
    if (device_) {
        device_->stop_recording();
        device_->stop_playing();
        if (device_->file.isOpen() && !device_->write_failed && device_->write_header()) device_->sync(true);
        device_.reset();
    }
    return kNoError;
}

void Mci::recording_failed() {
    if (!device_ || !device_->write_failed) return;
    device_->stop_recording();
    if (failure_handler_) failure_handler_();  // may close the device
}

QAudioDevice recording_input() {
    return choose_input();
}

}  // namespace sound
