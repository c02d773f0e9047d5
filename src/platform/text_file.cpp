#include "platform/text_file.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

#include "platform/paths.h"

namespace platform {

namespace {

constexpr char kBig5[] = "Big5";

// Stateless, so that a sequence cut off at the end of the bytes counts as an error.
constexpr auto kWhole = QStringConverter::Flag::Stateless;

QStringList split_lines(const QString& text) {
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != u'\r' && c != u'\n') continue;
        lines.append(text.mid(start, i - start));
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
        start = i + 1;
    }
    if (start < text.size()) lines.append(text.mid(start));
    return lines;
}

}  // namespace

QString decode_text(const QByteArray& bytes) {
    // The UTF-8 decoder drops a leading byte-order mark.
    QStringDecoder utf8(QStringConverter::Utf8, kWhole);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError() || bytes.startsWith("\xEF\xBB\xBF")) return text;
    QStringDecoder big5(kBig5, kWhole);
    return big5.decode(bytes);
}

std::optional<QStringList> read_text_lines(const QString& path) {
    QFile file(local_path(path));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return split_lines(decode_text(file.readAll()));
}

QByteArray encode_big5(const QString& text) {
    QStringEncoder big5(kBig5, kWhole);
    return big5.encode(text);
}

bool write_text_lines(const QString& path, const QStringList& lines) {
    QByteArray bytes;
    for (const QString& line : lines) bytes += encode_big5(line) + "\r\n";
    QSaveFile file(local_path(path));
    file.setDirectWriteFallback(true);  // a writable file in a read-only folder
    if (!file.open(QIODevice::WriteOnly)) return false;
    return file.write(bytes) == bytes.size() && file.commit();
}

}  // namespace platform
