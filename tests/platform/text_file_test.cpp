/*
 * Checks reading and writing of text files as lists of lines: writing always gives Big5 with CR
 * LF, while reading takes UTF-8 or Big5 and any line end. The fixture puts raw bytes into a
 * temporary folder and reads raw bytes back, so each direction is tested without the other before
 * the round trip joins them. A file that cannot be read gives nullopt, which differs from the
 * empty list of an empty file.
 */
#include "platform/text_file.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace platform {
namespace {

// Big5 bytes of the texts the cases use, as a Windows machine with code page 950 writes them.
const QByteArray kXuGongGai("\xB3\x5C\xA5\x5C\xBB\x5C");  // 許功蓋: every second byte is "\"
const QByteArray kRecordingFolder("\xBF\xFD\xAD\xB5\xC0\xC9\xA6\xEC\xB8\x6D");  // 錄音檔位置
const QByteArray kHalfUtf8("\xE8\xA8");  // 閮 in Big5, and the first two bytes of UTF-8 "許"

class TextFileTest : public ::testing::Test {
  protected:
    QString path(const QString& name) const { return dir_.filePath(name); }

    // Each call overwrites the same in.txt. The QFile closes as the function returns, so the bytes
    // are on file before the caller reads them.
    QString file_with(const QByteArray& bytes) const {
        QFile file(path(QStringLiteral("in.txt")));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    }

    QByteArray bytes_of(const QString& file_path) const {
        QFile file(file_path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }

    QTemporaryDir dir_;
};

TEST_F(TextFileTest, WritesBig5LinesEachEndedByCrLf) {
    const QString out = path(QStringLiteral("Setting.ini"));
    ASSERT_TRUE(
        write_text_lines(out, {QStringLiteral("# 錄音檔位置"), QStringLiteral("RecordPath = C:\\Record"),
                               QStringLiteral("許功蓋"), QString(), QStringLiteral("é😀!")}));
    EXPECT_EQ(bytes_of(out),
              "# " + kRecordingFolder + "\r\nRecordPath = C:\\Record\r\n" + kXuGongGai + "\r\n\r\n\?\?!\r\n");

    // Writing again replaces the longer content.
    ASSERT_TRUE(write_text_lines(out, {QStringLiteral("x")}));
    EXPECT_EQ(bytes_of(out), "x\r\n");
    // No lines means a file of zero bytes, not one empty line.
    ASSERT_TRUE(write_text_lines(out, {}));
    EXPECT_TRUE(QFile::exists(out));
    EXPECT_EQ(bytes_of(out), QByteArray());
}

// A BOM settles on UTF-8, and a stray byte then reads as U+FFFD. Without one, the whole file must
// be valid UTF-8, or all of it is read as Big5: C3 A9 alone would be é, but the Big5 line after it
// makes it 矇. A line end closes a line and opens none after it, so "a\r\n\nb\r\rc" gives a, empty,
// b, empty, c, and "\r\n\r\n" gives two empty lines.
TEST_F(TextFileTest, ReadsUtf8OrBig5WithAnyLineEnd) {
    const QByteArray utf8_xu = QStringLiteral("許功蓋").toUtf8();
    struct Case {
        const char* what;
        QByteArray bytes;
        QStringList lines;
    } cases[] = {
        {"Big5 with 0x5C second bytes, CR LF",
         kXuGongGai + "\r\nRecordPath = C:\\" + kRecordingFolder + "\r\n",
         {QStringLiteral("許功蓋"), QStringLiteral("RecordPath = C:\\錄音檔位置")}},
        {"Big5, LF, last line without end",
         "a\n" + kXuGongGai,
         {QStringLiteral("a"), QStringLiteral("許功蓋")}},
        {"Big5 whose bytes are valid UTF-8 but for a cut-off end",
         "abc" + kHalfUtf8,
         {QStringLiteral("abc閮")}},
        {"Big5 after a line that is valid UTF-8",
         "\xC3\xA9\r\n" + kXuGongGai,  // é in UTF-8, 矇 in Big5
         {QStringLiteral("矇"), QStringLiteral("許功蓋")}},
        {"UTF-8 without BOM, LF",
         utf8_xu + "\nC:\\KTV\n",
         {QStringLiteral("許功蓋"), QStringLiteral("C:\\KTV")}},
        {"UTF-8 with BOM, CR",
         "\xEF\xBB\xBF" + utf8_xu + "\rb\r",
         {QStringLiteral("許功蓋"), QStringLiteral("b")}},
        {"UTF-8 with BOM and a stray byte",
         "\xEF\xBB\xBF" + utf8_xu + "\xFF",
         {QStringLiteral("許功蓋\uFFFD")}},
        {"mixed line ends and empty lines", "a\r\n\nb\r\rc", {"a", "", "b", "", "c"}},
        {"only line ends", "\r\n\r\n", {"", ""}},
        {"empty file", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<QStringList> lines = read_text_lines(file_with(c.bytes));
        // Stops here on nullopt, since the next line dereferences the result.
        ASSERT_TRUE(lines.has_value());
        EXPECT_EQ(*lines, c.lines);
    }
}

TEST_F(TextFileTest, WrittenLinesReadBackAndMissingFilesAnswerNothing) {
    // The null string reads back as an empty one, which compares equal in Qt.
    const QStringList lines = {QStringLiteral("許功蓋"), QStringLiteral("D:\\KTV\\閮.mpg"), QString(), "x"};
    const QString out = path(QStringLiteral("batch.txt"));
    ASSERT_TRUE(write_text_lines(out, lines));
    EXPECT_EQ(read_text_lines(out), lines);

    EXPECT_EQ(read_text_lines(path(QStringLiteral("missing.txt"))), std::nullopt);
    // A folder in place of a file fails both ways, and writing does not create missing parent
    // folders.
    EXPECT_EQ(read_text_lines(dir_.path()), std::nullopt);
    EXPECT_FALSE(write_text_lines(path(QStringLiteral("no/such/folder.txt")), lines));
    EXPECT_FALSE(write_text_lines(dir_.path(), lines));
}

}  // namespace
}  // namespace platform
