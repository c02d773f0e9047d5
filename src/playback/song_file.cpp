#include "playback/song_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <filesystem>
#include <system_error>
#include <utility>

#include "platform/paths.h"

namespace playback {

namespace {

// Names under which a list of other files usually comes.
bool has_playlist_extension(const QString& path) {
    static const QStringList extensions = {"m3u", "m3u8", "pls", "cue", "txt",  "edl", "xspf", "asx",
                                           "wax", "wvx",  "wpl", "ram", "smil", "nsc", "qtl"};
    return extensions.contains(QFileInfo(path).suffix().toLower());
}

// Whether the file begins as text. Media files carry control bytes (most of them zeros) within their
// first few kilobytes; playlists, cue sheets, EDL files and ffconcat lists are text, in any encoding
// that keeps ASCII as it is (Big5 and UTF-8 among them).
bool begins_as_text(QFile& file) {
    const QByteArray head = file.read(4096);
    for (const char c : head) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r' && byte != '\f') || byte == 0x7f)
            return false;
    }
    return true;
}

SongFileCheck problem(SongFileProblem kind, QString why) {
    return {kind, std::move(why)};
}

}  // namespace

QString given_path_of(const QString& url) {
    const QLatin1String scheme("file://");
    return url.startsWith(scheme, Qt::CaseInsensitive) ? url.mid(scheme.size()) : url;
}

QString local_path_of(const QString& url) {
    return platform::local_path(given_path_of(url));
}

SongFileCheck check_song_file(const QString& path) {
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        return problem(SongFileProblem::kMissing, QStringLiteral("not the full path of a local file"));
    // Through a link: a link to a song is a song.
    std::error_code error;
    const std::filesystem::file_status status =
        std::filesystem::status(std::filesystem::path(QFile::encodeName(path).toStdString()), error);
    if (status.type() == std::filesystem::file_type::not_found)
        return problem(SongFileProblem::kMissing, QStringLiteral("no such file"));
    if (error)  // a folder on the way that may not be entered, say
        return problem(SongFileProblem::kUnreadable, QString::fromStdString(error.message()));
    if (has_playlist_extension(path))
        return problem(SongFileProblem::kNotASong, QStringLiteral("named as a list of other files"));
    if (status.type() != std::filesystem::file_type::regular)
        return problem(SongFileProblem::kNotASong, QStringLiteral("not a regular file"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return problem(SongFileProblem::kUnreadable, QStringLiteral("cannot be read: ") + file.errorString());
    if (begins_as_text(file))
        return problem(SongFileProblem::kNotASong,
                       QStringLiteral("text, not media (a list of other files?)"));
    return {};
}

}  // namespace playback
