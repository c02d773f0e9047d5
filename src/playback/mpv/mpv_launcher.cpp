#include "playback/mpv/mpv_launcher.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include "playback/mpv/mpv_session.h"

namespace playback {

namespace {

// Whether the machine has a graphics processor mpv can draw and decode with: a render node under
// /dev/dri, and Mesa not told to draw in software.
bool machine_has_gpu() {
    const QByteArray forced = qgetenv("LIBGL_ALWAYS_SOFTWARE");
    if (!forced.isEmpty() && forced != "0" && forced != "false") return false;
    return !QDir(QStringLiteral("/dev/dri")).entryList({QStringLiteral("renderD*")}, QDir::System).isEmpty();
}

QStringList arguments_for(const MpvLauncher::Settings& settings, const QString& guard) {
    QStringList arguments = {
        QStringLiteral("--no-config"),  // the user's mpv.conf and scripts stay out of the station
        QStringLiteral("--idle=yes"),
        QStringLiteral("--terminal=no"),
        QStringLiteral("--load-scripts=no"),
        QStringLiteral("--load-stats-overlay=no"),
        QStringLiteral("--load-osd-console=no"),
        QStringLiteral("--load-auto-profiles=no"),
        QStringLiteral("--osc=no"),
        QStringLiteral("--resume-playback=no"),
        QStringLiteral("--save-position-on-quit=no"),
        // One file is one song: mpv opens no other file or address because of it (playlists, archives,
        // cue sheets, linked segments, reference movies, subtitles or sound beside it).
        QStringLiteral("--ytdl=no"),
        QStringLiteral("--load-unsafe-playlists=no"),
        QStringLiteral("--access-references=no"),
        QStringLiteral("--ordered-chapters=no"),
        QStringLiteral("--prefetch-playlist=no"),
        QStringLiteral("--sub-auto=no"),
        QStringLiteral("--audio-file-auto=no"),
        QStringLiteral("--cover-art-auto=no"),
        QStringLiteral("--demuxer-lavf-o=protocol_whitelist=file"),
        QStringLiteral("--keep-open=no"),
        // Keys and the mouse stay with the station: mpv's window takes neither.
        QStringLiteral("--input-default-bindings=no"),
        QStringLiteral("--input-vo-keyboard=no"),
        QStringLiteral("--input-cursor=no"),
        QStringLiteral("--input-terminal=no"),
        QStringLiteral("--cursor-autohide=no"),
        QStringLiteral("--osd-level=0"),
        QStringLiteral("--audio-display=no"),  // cover art of an audio file is not a video
        // libavcodec's default is a thread per core plus one, each holding its own frames: on a large
        // machine that costs about 80 MB more for a 1080p song than four threads, which decode it in
        // real time with room to spare and no more processor time.
        QStringLiteral("--vd-lavc-threads=4"),
        // PulseAudio, else ALSA, else the first other output mpv knows (the trailing comma keeps mpv's
        // own list after the two).
        settings.heard ? QStringLiteral("--ao=pulse,alsa,") : QStringLiteral("--ao=null"),
        QStringLiteral("--volume=%1").arg(settings.volume),
        QStringLiteral("--loop-file=%1").arg(settings.loop ? QStringLiteral("inf") : QStringLiteral("no")),
        QStringLiteral("--script=") + guard,
    };
    // The sound server lists the stream under the program's name, not mpv's.
    const QString program = QCoreApplication::applicationName();
    if (!program.isEmpty()) arguments << QStringLiteral("--audio-client-name=") + program;
    if (settings.window) {
        arguments << video_output_options(qEnvironmentVariable("KARAOKE_VIDEO"), machine_has_gpu());
        arguments << QStringLiteral("--wid=%1").arg(*settings.window);
    } else {
        arguments << QStringLiteral("--vo=null");
    }
    return arguments;
}

}  // namespace

QStringList video_output_options(const QString& wanted_output, bool machine_has_gpu) {
    QString wanted = wanted_output.trimmed().toLower();
    if (wanted == QLatin1String("opengl")) wanted = QStringLiteral("gpu");
    if (wanted == QLatin1String("software")) wanted = QStringLiteral("x11");
    static const QRegularExpression name(QStringLiteral("^[a-z0-9_-]+$"));
    if (wanted.isEmpty() || !name.match(wanted).hasMatch())
        wanted = machine_has_gpu ? QStringLiteral("gpu") : QStringLiteral("x11");
    if (wanted == QLatin1String("gpu"))
        return {QStringLiteral("--vo=gpu"), QStringLiteral("--hwdec=auto-safe")};
    return {QStringLiteral("--vo=") + wanted, QStringLiteral("--hwdec=no")};
}

MpvLauncher& MpvLauncher::of_application() {
    QCoreApplication* app = QCoreApplication::instance();
    Q_ASSERT(app);  // a player is a widget: there is an application
    auto* launcher = app->findChild<MpvLauncher*>(QString(), Qt::FindDirectChildrenOnly);
    return launcher ? *launcher : *new MpvLauncher(app);
}

MpvLauncher::MpvLauncher(QObject* parent) : QObject(parent) {}

MpvLauncher::~MpvLauncher() = default;

QString MpvLauncher::guard_path() {
    if (folder_) return guard_path_;
    folder_ = std::make_unique<QTemporaryDir>(QDir::temp().filePath(QStringLiteral("karaoke-mpv-XXXXXX")));
    if (!folder_->isValid()) return guard_path_;
    QFile script(QStringLiteral(":/playback/karaoke_guard.lua"));
    const QString path = folder_->filePath(QString::fromLatin1(kGuardScriptName) + QStringLiteral(".lua"));
    QFile file(path);
    if (!script.open(QIODevice::ReadOnly)) return guard_path_;
    const QByteArray text = script.readAll();
    if (text.isEmpty() || !file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(text) != text.size())
        return guard_path_;
    guard_path_ = path;
    return guard_path_;
}

MpvSession* MpvLauncher::start(const Settings& settings, QObject* parent) {
    const QString guard = guard_path();
    if (guard.isEmpty()) {
        if (!said_no_guard_) qWarning("no media player: the guard script for mpv cannot be written");
        said_no_guard_ = true;
        return nullptr;
    }
    QString why;
    MpvSession* session =
        MpvSession::start(QStringLiteral("mpv"), arguments_for(settings, guard), parent, &why);
    if (!session) {
        if (!said_no_mpv_) {
            qWarning("no media player: %s; songs cannot play (the mpv program is in the Debian package mpv)",
                     qUtf8Printable(why));
        }
        said_no_mpv_ = true;
    }
    return session;
}

}  // namespace playback
