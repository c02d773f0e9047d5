// Text files in the station's ANSI code page (Big5), as the settings file and the batch files are kept.
//
// Writing always produces Big5 with CR LF line ends. Reading accepts what a manager's editor may save:
// a file with a UTF-8 byte-order mark, or one that is strictly valid UTF-8, is read as UTF-8; anything
// else as Big5. The whole file is decoded before it is split into lines, since a Big5 second byte may
// be 0x5C (a backslash) or another ASCII value.
//
// "Big5" is the ICU converter of that name, which holds the Windows code page 950 (with its euro sign
// and the ETEN additions such as "碁"). Paths may be in Windows form; they go through local_path().
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace platform {

// The lines of the file at `path`, without their line ends ("\r\n", "\n" or "\r"). A final line end
// does not make an extra empty line. nullopt when the file cannot be opened.
std::optional<QStringList> read_text_lines(const QString& path);

// Decodes raw file contents by the rule above.
QString decode_text(const QByteArray& bytes);

// Writes `lines` to `path` in Big5, each followed by CR LF, replacing the file. Characters Big5 cannot
// hold become "?". Answers false when the file cannot be written; the old content then stays whole, as
// the new one is written beside it and put in its place when complete.
bool write_text_lines(const QString& path, const QStringList& lines);

// Big5 bytes of a text (no line end), "?" for what Big5 cannot hold.
QByteArray encode_big5(const QString& text);

}  // namespace platform
