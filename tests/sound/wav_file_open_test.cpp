// The wave header as WavFileOpen writes, reads, checks and repairs it, read back from the real file bytes.
#include "sound/wav_file_open.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include "platform/paths.h"

namespace sound {
namespace {

QByteArray read_all(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void write_all(const QString& path, const QByteArray& bytes,
               QIODevice::OpenMode mode = QIODevice::WriteOnly) {
    QFile file(path);
    ASSERT_TRUE(file.open(mode)) << path.toStdString();
    file.write(bytes);
}

// Overwrites bytes at `offset` of the file.
void patch(const QString& path, qint64 offset, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    file.seek(offset);
    file.write(bytes);
}

int32_t le32(const QByteArray& bytes, int offset) {
    return qFromLittleEndian<int32_t>(bytes.constData() + offset);
}
int16_t le16(const QByteArray& bytes, int offset) {
    return qFromLittleEndian<int16_t>(bytes.constData() + offset);
}

QByteArray as_le32(int32_t value) {
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

QByteArray as_le16(int16_t value) {
    QByteArray bytes(2, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

// Sound bytes that are not all alike, so a rewrite that touches them shows.
QByteArray pattern(int size) {
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i) bytes[i] = char(i * 7 + 3);
    return bytes;
}

class WavFileOpenTest : public ::testing::Test {
  protected:
    QString path(const QString& name) const { return QDir(dir_.path()).filePath(name); }

    // A file made by sNew with `data` appended after the header (sizes left as sNew wrote them).
    QString new_file_with_data(const QByteArray& data, int32_t rate = 44100, int32_t bits = 16,
                               int32_t channels = 2) {
        QString file = path(QStringLiteral("take.wav"));
        WavFileOpen maker;
        maker.sNew(file, rate, bits, channels);
        write_all(file, data, QIODevice::Append);
        return file;
    }

    QTemporaryDir dir_;
};

TEST_F(WavFileOpenTest, NewFileIsTheCanonicalEmptyPcmHeader) {
    const QString file = path(QStringLiteral("new.wav"));
    WavFileOpen wav;
    wav.sNew(file, 44100, 16, 2);

    const QByteArray expected = QByteArray::fromHex(
        "52494646"
        "24000000"
        "57415645"
        "666d7420"
        "10000000"
        "0100"
        "0200"
        "44ac0000"
        "10b10200"
        "0400"
        "1000"
        "64617461"
        "00000000");
    EXPECT_EQ(read_all(file).toHex(), expected.toHex());

    EXPECT_EQ(wav.sRiffFormatTag(), "RIFF");
    EXPECT_EQ(wav.sfdataSize(), 36);
    EXPECT_EQ(wav.sFormatTag(), "WAVE");
    EXPECT_EQ(wav.sFormatName(), "fmt ");
    EXPECT_EQ(wav.sCsize(), 16);
    EXPECT_EQ(wav.sWavefmt(), 1);
    EXPECT_EQ(wav.sChannels(), 2);
    EXPECT_EQ(wav.sSamplesPerSec(), 44100);
    EXPECT_EQ(wav.sBytePerSec(), 4 * 44100);
    EXPECT_EQ(wav.sBytePerSample(), 4);
    EXPECT_EQ(wav.sBitsPerSample(), 16);
    EXPECT_EQ(wav.sData(), "data");
    EXPECT_EQ(wav.sDataSize(), 0);
    EXPECT_EQ(wav.sFile(), file);
    EXPECT_EQ(wav.sFileSize(), 44);
    EXPECT_EQ(wav.sPlayTime(), 0.0);
    EXPECT_EQ(wav.pcm_ok(), -1);
    EXPECT_EQ(wav.CheckPCM(), -1);
    EXPECT_EQ(wav.check_text(), "");
    EXPECT_EQ(wav.error_flags(), 0);
}

struct FormatCase {
    int32_t rate, bits, channels;
    int32_t bytes_per_sec, block_align;  // as the header must hold them: whole-number division
};

void PrintTo(const FormatCase& c, std::ostream* os) {
    *os << c.rate << "Hz_" << c.bits << "bit_" << c.channels << "ch";
}

class WavNewFormatTest : public WavFileOpenTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(WavNewFormatTest, HeaderFieldsFollowTheFormat) {
    const FormatCase& c = GetParam();
    const QString file = path(QStringLiteral("f.wav"));
    WavFileOpen wav;
    wav.sNew(file, c.rate, c.bits, c.channels);
    const QByteArray bytes = read_all(file);
    ASSERT_EQ(bytes.size(), 44);
    EXPECT_EQ(le16(bytes, 22), c.channels);
    EXPECT_EQ(le32(bytes, 24), c.rate);
    EXPECT_EQ(le32(bytes, 28), c.bytes_per_sec);
    EXPECT_EQ(le16(bytes, 32), c.block_align);
    EXPECT_EQ(le16(bytes, 34), c.bits);
    EXPECT_EQ(wav.sBytePerSec(), c.bytes_per_sec);
    EXPECT_EQ(wav.sBytePerSample(), c.block_align);
    EXPECT_EQ(wav.pcm_ok(), -1);
}

INSTANTIATE_TEST_SUITE_P(Formats, WavNewFormatTest,
                         ::testing::Values(FormatCase{44100, 16, 2, 176400, 4},
                                           FormatCase{8000, 8, 1, 8000, 1},
                                           FormatCase{22050, 16, 1, 44100, 2},
                                           FormatCase{7, 4, 1, 3, 0}));  // 28 / 8 cut to 3, 4 / 8 to 0

TEST_F(WavFileOpenTest, NewReplacesAnExistingFile) {
    const QString file = path(QStringLiteral("old.wav"));
    write_all(file, QByteArray(1000, 'x'));
    WavFileOpen wav;
    wav.sNew(file, 44100, 16, 2);
    const QByteArray bytes = read_all(file);
    EXPECT_EQ(bytes.size(), 44);
    EXPECT_EQ(bytes.left(4), "RIFF");
    EXPECT_EQ(wav.sFileSize(), 44);
    EXPECT_EQ(wav.pcm_ok(), -1);
}

TEST_F(WavFileOpenTest, MissingFileSetsTheErrorBit) {
    WavFileOpen wav;
    wav.sNew(path(QStringLiteral("earlier.wav")), 44100, 16, 2);  // leaves results a reset must clear
    wav.sFile(path(QStringLiteral("missing.wav")));
    EXPECT_EQ(wav.error_flags() & 1, 1);
    EXPECT_EQ(wav.pcm_ok(), 0);
    EXPECT_EQ(wav.sFileSize(), 0);
    EXPECT_EQ(wav.sPlayTime(), 0.0);
    const uint8_t flags = wav.error_flags();
    EXPECT_EQ(wav.GetError(flags), "檔案不存在");
    EXPECT_EQ(wav.GetError(uint8_t{0}), "");

    wav.sFile(path(QStringLiteral("earlier.wav")));
    EXPECT_EQ(wav.error_flags(), 0);
    EXPECT_EQ(wav.GetError(wav.error_flags()), "");
}

struct CorruptCase {
    const char* name;
    qint64 offset;  // where `bytes` overwrite the file made by sNew (44100/16/2, 100 bytes of sound)
    QByteArray bytes;
    bool fix_sizes;      // cwHandle first, so that only the patch is wrong
    QString check_text;  // exactly what CheckPCM must report
};

void PrintTo(const CorruptCase& c, std::ostream* os) {
    *os << c.name;
}

class WavCorruptTest : public WavFileOpenTest, public ::testing::WithParamInterface<CorruptCase> {};

TEST_P(WavCorruptTest, CheckReportsEachFailedTestInOrder) {
    const CorruptCase& c = GetParam();
    const QString file = new_file_with_data(pattern(100));
    if (c.fix_sizes) {
        WavFileOpen fixer;
        fixer.sFile(file);
        fixer.cwHandle();
    }
    if (!c.bytes.isEmpty()) patch(file, c.offset, c.bytes);

    WavFileOpen wav;
    wav.sFile(file);
    EXPECT_EQ(wav.check_text(), c.check_text);
    EXPECT_EQ(wav.pcm_ok(), c.check_text.isEmpty() ? -1 : 0);
    EXPECT_EQ(wav.error_flags(), 0);
    EXPECT_EQ(wav.sFileSize(), 144);
}

INSTANTIATE_TEST_SUITE_P(
    Fields, WavCorruptTest,
    ::testing::Values(CorruptCase{"RiffSizeDisagreesWithLength", 0, {}, false, "0x0005 -0x0008 RIFF錯誤\n"},
                      CorruptCase{"SizesRepaired", 0, {}, true, ""},
                      CorruptCase{"RiffTag", 0, "RIFX", true, "0x0001 -0x0004 RIFF錯誤\n"},
                      CorruptCase{"RiffSize", 4, as_le32(200), true, "0x0005 -0x0008 RIFF錯誤\n"},
                      CorruptCase{"WaveTag", 8, "WAVX", true, "0x0009-0x000C WAVE錯誤\n"},
                      CorruptCase{"FmtTag", 12, "fmt_", true, "0x000D-0x0010 fmt 錯誤\n"},
                      CorruptCase{"FmtSize", 16, as_le32(18), true, "0x0011-0x0014 區塊大小錯誤\n"},
                      CorruptCase{"FormatTag", 20, as_le16(3), true, "0x0015-0x0018 非PCM\n"},
                      CorruptCase{"DataSizeIsNotTested", 40, as_le32(7), true, ""},
                      CorruptCase{"TwoFaults", 8, QByteArray("WAVXfmt ") + as_le32(18), true,
                                  "0x0009-0x000C WAVE錯誤\n0x0011-0x0014 區塊大小錯誤\n"},
                      CorruptCase{"AllTagsWrong", 0, QByteArray("riff\x90\0\0\0wavefmt!", 16), false,
                                  "0x0001 -0x0004 RIFF錯誤\n0x0005 -0x0008 RIFF錯誤\n0x0009-0x000C WAVE錯誤\n"
                                  "0x000D-0x0010 fmt 錯誤\n"}),
    [](const ::testing::TestParamInfo<CorruptCase>& info) { return std::string(info.param.name); });

TEST_F(WavFileOpenTest, ShortFilesFailTheCheckWithoutHarm) {
    const QString empty = path(QStringLiteral("empty.wav"));
    write_all(empty, {});
    WavFileOpen wav;
    wav.sFile(empty);
    EXPECT_EQ(wav.pcm_ok(), 0);
    EXPECT_EQ(wav.sFileSize(), 0);
    EXPECT_EQ(wav.sPlayTime(), 0.0);
    EXPECT_EQ(wav.check_text().count(QLatin1Char('\n')), 6) << wav.check_text().toStdString();

    const QString cut = path(QStringLiteral("cut.wav"));
    write_all(cut, QByteArray("RIFF\x02\0\0\0WA", 10));  // RIFF size agrees; the rest is missing
    wav.sFile(cut);
    EXPECT_EQ(wav.sFileSize(), 10);
    EXPECT_EQ(wav.pcm_ok(), 0);
    EXPECT_TRUE(wav.check_text().startsWith("0x0009-0x000C WAVE錯誤\n")) << wav.check_text().toStdString();
    EXPECT_EQ(wav.sPlayTime(), 0.0);
}

TEST_F(WavFileOpenTest, PlayTimeIsZeroWhenBytesPerSecondIsZero) {
    const QString file = new_file_with_data(pattern(400));
    patch(file, 28, as_le32(0));
    WavFileOpen wav;
    wav.sFile(file);
    EXPECT_EQ(wav.sPlayTime(), 0.0);
}

TEST_F(WavFileOpenTest, CwHandleRewritesSizesFromTheLength) {
    const QByteArray sound = pattern(88200);  // half a second of 44100 Hz, 16-bit stereo
    const QString file = new_file_with_data(sound);
    WavFileOpen wav;
    wav.sFile(file);
    EXPECT_EQ(wav.pcm_ok(), 0);  // sizes still those of the empty file
    wav.cwHandle();
    EXPECT_EQ(wav.sFileSize(), 88244);
    EXPECT_EQ(wav.sfdataSize(), 88236);
    EXPECT_EQ(wav.sDataSize(), 88200);

    const QByteArray bytes = read_all(file);
    EXPECT_EQ(le32(bytes, 4), 88236);
    EXPECT_EQ(le32(bytes, 40), 88200);
    EXPECT_EQ(bytes.mid(44), sound);

    wav.sFile(file);
    EXPECT_EQ(wav.pcm_ok(), -1);
    EXPECT_DOUBLE_EQ(wav.sPlayTime(), 0.5);
}

struct RateCase {
    int32_t channels, bits, rate;
    int32_t bytes_per_sec;  // channels x rate x bits / 8, to nearest, halves to even
};

void PrintTo(const RateCase& c, std::ostream* os) {
    *os << c.channels << "ch_" << c.bits << "bit_" << c.rate << "Hz";
}

class WavRateTest : public WavFileOpenTest, public ::testing::WithParamInterface<RateCase> {};

TEST_P(WavRateTest, NewRateRewritesHeaderAndSizesButNotTheSound) {
    const RateCase& c = GetParam();
    const QByteArray sound = pattern(1000);
    const QString file = new_file_with_data(sound, 44100, c.bits, c.channels);
    {
        WavFileOpen fixer;
        fixer.sFile(file);
        fixer.cwHandle();
    }
    patch(file, 40, as_le32(0));  // a wrong data size that the check does not notice

    WavFileOpen wav;
    wav.sFile(file);
    ASSERT_EQ(wav.pcm_ok(), -1);
    wav.sSamplesPerSec(c.rate);
    EXPECT_EQ(wav.sSamplesPerSec(), c.rate);
    EXPECT_EQ(wav.sBytePerSec(), c.bytes_per_sec);

    const QByteArray bytes = read_all(file);
    EXPECT_EQ(le32(bytes, 24), c.rate);
    EXPECT_EQ(le32(bytes, 28), c.bytes_per_sec);
    EXPECT_EQ(le32(bytes, 4), 1036);
    EXPECT_EQ(le32(bytes, 40), 1000);
    EXPECT_EQ(le16(bytes, 22), c.channels);
    EXPECT_EQ(le16(bytes, 34), c.bits);
    EXPECT_EQ(bytes.mid(44), sound);
}

INSTANTIATE_TEST_SUITE_P(Rates, WavRateTest,
                         ::testing::Values(RateCase{2, 16, 22050, 88200}, RateCase{1, 4, 3, 2},  // 1.5 -> 2
                                           RateCase{1, 4, 5, 2},                                 // 2.5 -> 2
                                           RateCase{1, 4, 7, 4}));                               // 3.5 -> 4

TEST_F(WavFileOpenTest, NewRateIgnoresAFileThatFailedTheCheck) {
    const QString file = new_file_with_data({});
    patch(file, 0, "RIFX");
    const QByteArray before = read_all(file);
    WavFileOpen wav;
    wav.sFile(file);
    wav.sSamplesPerSec(22050);
    EXPECT_EQ(wav.sSamplesPerSec(), 44100);
    EXPECT_EQ(read_all(file), before);
}

TEST_F(WavFileOpenTest, WindowsFormPathIsMappedToTheLocalFolder) {
    ASSERT_TRUE(QDir(dir_.path()).mkpath(QStringLiteral("Record")));
    platform::drive_map().map_drive(u'C', dir_.path());
    WavFileOpen wav;
    wav.sNew(QStringLiteral("C:\\Record\\song.wav"), 44100, 16, 2);
    platform::drive_map().map_drive(u'C', QString());
    EXPECT_EQ(read_all(path(QStringLiteral("Record/song.wav"))).size(), 44);
    EXPECT_EQ(wav.sFile(), "C:\\Record\\song.wav");
    EXPECT_EQ(wav.error_flags(), 0);
}

TEST_F(WavFileOpenTest, PathTheFileSystemRefusesLeavesNothingBehind) {
    write_all(path(QStringLiteral("plain.txt")), "not a folder");
    for (const QString& refused :
         {path(QStringLiteral("no-such-folder/take.wav")), path(QStringLiteral("plain.txt/take.wav"))}) {
        SCOPED_TRACE(refused.toStdString());
        WavFileOpen wav;
        wav.sClose();
        wav.sNew(refused, 44100, 16, 2);
        EXPECT_EQ(wav.error_flags() & 1, 1);
        EXPECT_EQ(wav.pcm_ok(), 0);
        wav.sRecord();
        wav.sSave();
        wav.sPlay();
        wav.sClose();
        EXPECT_FALSE(QFile::exists(refused));
        EXPECT_EQ(wav.sErrorMessage().size(), 20);  // the reply buffer keeps its size
    }
    EXPECT_EQ(read_all(path(QStringLiteral("plain.txt"))), "not a folder");
}

}  // namespace
}  // namespace sound
