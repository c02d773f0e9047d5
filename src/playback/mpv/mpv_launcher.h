// Starts the mpv of each media player: the system's `mpv` program, with the options that keep it to
// the one file it is given and the keys and the mouse to the station, the station's guard script
// (karaoke_guard.lua, compiled in) and the player's own settings.
//
// A launcher owns what the station makes once for all its players: the guard script's file, written on
// the first start into a private folder that lives as long as the launcher, and the one warning in the
// log that no mpv can start (once, not for every song). The application has one (of_application()), a
// child of the application object, which every player uses; a test may make its own.
//
// KARAOKE_VIDEO in the environment names the video output instead of the machine's choice (vo=gpu with
// hardware decoding where the machine has a graphics processor, vo=x11 elsewhere): "gpu" (or "opengl"),
// "x11" (or "software"), or another of mpv's video outputs by its name.
//
// Thread: GUI thread only.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <optional>

namespace playback {

class MpvSession;

// The name of the station's guard script in mpv, to which "script-message-to" speaks.
inline constexpr char kGuardScriptName[] = "karaoke_guard";

// The video output options for `wanted` (KARAOKE_VIDEO, trimmed and in any case; empty or not a name of
// letters, digits, "_" and "-": the machine's choice), on a machine with a graphics processor or not.
QStringList video_output_options(const QString& wanted, bool machine_has_gpu);

class MpvLauncher : public QObject {
    Q_OBJECT

  public:
    // What one player's mpv is started with.
    struct Settings {
        bool heard = false;             // its sound goes to the machine's output (else to none)
        std::optional<quint64> window;  // the native window it draws into; none: no picture at all
        int volume = 100;               // 0..100
        bool loop = false;              // each media starts again at its end
    };

    // The application's launcher, made on first use as a child of the application object.
    static MpvLauncher& of_application();

    explicit MpvLauncher(QObject* parent = nullptr);
    ~MpvLauncher() override;

    // Starts an mpv for a player, its session a child of `parent`. Null when none can start: no guard
    // script (no mpv may play without it: it could open what a playlist names) or no mpv program; the
    // first time, this launcher says why in the log.
    MpvSession* start(const Settings& settings, QObject* parent);

  private:
    // The guard script's file; empty when it cannot be written. Written on the first call.
    QString guard_path();

    std::unique_ptr<QTemporaryDir> folder_;  // the guard's folder; null until the first start
    QString guard_path_;
    bool said_no_guard_ = false;
    bool said_no_mpv_ = false;
};

}  // namespace playback
