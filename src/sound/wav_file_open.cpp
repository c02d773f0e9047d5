#include "sound/wav_file_open.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/paths.h"

namespace sound {

namespace {

template <typename T>
void put(QByteArray& bytes, int offset, T value) {
    qToLittleEndian(value, bytes.data() + offset);
}

template <typename T>
T get(const QByteArray& bytes, int offset) {
    return qFromLittleEndian<T>(bytes.constData() + offset);
}

int32_t clamp_to_int32(qint64 value) {
    return static_cast<int32_t>(
        std::clamp<qint64>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

}  // namespace

WaveHeader WaveHeader::pcm(int32_t samples_per_sec, int32_t bits_per_sample, int32_t channels,
                           int32_t data_size) {
    WaveHeader header;
    header.riff_tag = "RIFF";
    header.riff_size = data_size + 36;
    header.wave_tag = "WAVE";
    header.fmt_tag = "fmt ";
    header.fmt_size = 16;
    header.format_tag = 1;
    header.channels = static_cast<int16_t>(channels);
    header.samples_per_sec = samples_per_sec;
    header.bytes_per_sec = clamp_to_int32(qint64{samples_per_sec} * bits_per_sample * channels / 8);
    header.block_align = static_cast<int16_t>(channels * bits_per_sample / 8);
    header.bits_per_sample = static_cast<int16_t>(bits_per_sample);
    header.data_tag = "data";
    header.data_size = data_size;
    return header;
}

WaveHeader WaveHeader::from_bytes(const QByteArray& input) {
    QByteArray bytes = input.left(kSize);
    bytes.append(QByteArray(kSize - bytes.size(), '\0'));
    WaveHeader header;
    header.riff_tag = bytes.mid(0, 4);
    header.riff_size = get<int32_t>(bytes, 4);
    header.wave_tag = bytes.mid(8, 4);
    header.fmt_tag = bytes.mid(12, 4);
    header.fmt_size = get<int32_t>(bytes, 16);
    header.format_tag = get<int16_t>(bytes, 20);
    header.channels = get<int16_t>(bytes, 22);
    header.samples_per_sec = get<int32_t>(bytes, 24);
    header.bytes_per_sec = get<int32_t>(bytes, 28);
    header.block_align = get<int16_t>(bytes, 32);
    header.bits_per_sample = get<int16_t>(bytes, 34);
    header.data_tag = bytes.mid(36, 4);
    header.data_size = get<int32_t>(bytes, 40);
    return header;
}

QByteArray WaveHeader::to_bytes() const {
    QByteArray bytes(kSize, '\0');
    auto tag = [&bytes](int offset, const QByteArray& text) {
        std::copy_n(text.leftJustified(4, '\0', true).constData(), 4, bytes.data() + offset);
    };
    tag(0, riff_tag);
    put(bytes, 4, riff_size);
    tag(8, wave_tag);
    tag(12, fmt_tag);
    put(bytes, 16, fmt_size);
    put(bytes, 20, format_tag);
    put(bytes, 22, channels);
    put(bytes, 24, samples_per_sec);
    put(bytes, 28, bytes_per_sec);
    put(bytes, 32, block_align);
    put(bytes, 34, bits_per_sample);
    tag(36, data_tag);
    put(bytes, 40, data_size);
    return bytes;
}

WavFileOpen::~WavFileOpen() {
    send(QStringLiteral("close po"));
}

void WavFileOpen::sSamplesPerSec(int32_t rate) {
    if (pcm_ok_ == 0) return;
    header_.samples_per_sec = rate;
    // Rounded to nearest, halves to even (the default floating-point rounding mode).
    header_.bytes_per_sec = clamp_to_int32(
        std::llrint(double(header_.channels) * double(rate) * double(header_.bits_per_sample) / 8.0));
    WrHandle();
    cwHandle();
}

void WavFileOpen::WrHandle() {
    QFile file(platform::local_path(file_));
    if (!file.open(QIODevice::ReadWrite)) return;
    file.write(header_.to_bytes());
}

void WavFileOpen::sFile(const QString& path) {
    file_ = path;
    Initialize();
}

int16_t WavFileOpen::CheckPCM() {
    struct Test {
        bool failed;
        const char16_t* message;
    };
    const Test tests[] = {
        {header_.riff_tag != "RIFF", u"0x0001 -0x0004 RIFF錯誤"},
        {qint64{file_size_} != qint64{header_.riff_size} + 8, u"0x0005 -0x0008 RIFF錯誤"},
        {header_.wave_tag != "WAVE", u"0x0009-0x000C WAVE錯誤"},
        {header_.fmt_tag != "fmt ", u"0x000D-0x0010 fmt 錯誤"},
        {header_.fmt_size != 16, u"0x0011-0x0014 區塊大小錯誤"},
        {header_.format_tag != 1, u"0x0015-0x0018 非PCM"},
    };
    bool ok = true;
    for (const Test& test : tests) {
        if (!test.failed) continue;
        check_text_ += QString::fromUtf16(test.message) + QLatin1Char('\n');
        ok = false;
    }
    pcm_ok_ = ok ? -1 : 0;
    return pcm_ok_;
}

void WavFileOpen::cwHandle() {
    QFile file(platform::local_path(file_));
    if (!file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly)) return;
    const qint64 length = file.size();
    file_size_ = clamp_to_int32(length);
    header_.riff_size = clamp_to_int32(length - 8);
    header_.data_size = clamp_to_int32(length - WaveHeader::kSize);
    QByteArray field(4, '\0');
    put(field, 0, header_.riff_size);
    file.seek(4);
    file.write(field);
    put(field, 0, header_.data_size);
    file.seek(40);
    file.write(field);
}

void WavFileOpen::Initialize() {
    play_time_ = 0.0;
    check_text_.clear();
    pcm_ok_ = 0;
    file_size_ = 0;
    error_flags_ = 0;
    if (CheckFile()) {
        GetFileInfo();
        CheckPCM();
    } else {
        error_flags_ |= 1;
    }
}

QString WavFileOpen::GetError(const uint8_t& error_bits) const {
    return (error_bits & 1) ? QStringLiteral("檔案不存在") : QString();
}

void WavFileOpen::GetFileInfo() {
    const QString local = platform::local_path(file_);
    QFile file(local);
    // An unreadable file reads as an all-zero header, which fails every test of CheckPCM.
    header_ =
        WaveHeader::from_bytes(file.open(QIODevice::ReadOnly) ? file.read(WaveHeader::kSize) : QByteArray());
    file_size_ = clamp_to_int32(QFileInfo(local).size());
    play_time_ = header_.bytes_per_sec != 0 ? double(header_.data_size) / header_.bytes_per_sec : 0.0;
}

void WavFileOpen::sNew(const QString& path, int32_t samples_per_sec, int32_t bits_per_sample,
                       int32_t channels) {
    header_ = WaveHeader::pcm(samples_per_sec, bits_per_sample, channels, 0);
    file_ = path;
    const QString local = platform::local_path(file_);
    if (CheckFile()) QFile::remove(local);
    QFile file(local);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(header_.to_bytes());
    file.close();
    Initialize();
}

void WavFileOpen::sPlay() {
    send(QStringLiteral("close po"));
    send_open();
    send(QStringLiteral("play po"));
}

void WavFileOpen::sStop() {
    send(QStringLiteral("stop po"));
}

void WavFileOpen::sPause() {
    send(QStringLiteral("pause po"));
}

void WavFileOpen::sResume() {
    send(QStringLiteral("resume po"));
}

void WavFileOpen::sRecord() {
    mci_reply_ = QString(20, QLatin1Char(' '));
    send(QStringLiteral("close po"));
    send_open();
    send(QStringLiteral("record po"));
}

void WavFileOpen::sSave() {
    const int saved = send(QStringLiteral("save po"));
    send(QStringLiteral("close po"));
    mci_answer_ = saved;
}

void WavFileOpen::sClose() {
    send(QStringLiteral("close po"));
}

bool WavFileOpen::CheckFile() const {
    return !file_.isEmpty() && QFileInfo(platform::local_path(file_)).isFile();
}

int WavFileOpen::send(const QString& command) {
    QString reply;
    mci_answer_ = mci_.send_string(command, reply);
    // The reply lands in a fixed buffer the size of mci_reply_, ended by a NUL the way the system writes
    // it; an empty buffer takes nothing.
    if (!mci_reply_.isEmpty()) {
        const qsizetype length = std::min(reply.size(), mci_reply_.size() - 1);
        mci_reply_.replace(0, length, reply.left(length));
        mci_reply_[length] = QChar(0);
    }
    return mci_answer_;
}

void WavFileOpen::send_open() {
    send(QStringLiteral("open \"") + file_ + QStringLiteral("\" alias po"));
}

}  // namespace sound
