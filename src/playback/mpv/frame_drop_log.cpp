/*
 * Keeps the latest drop counts mpv reports and appends them as one line per finished media; an
 * empty file name turns both off. media_started() has to come before each media, since finishing
 * one does not reset the counts.
 */
#include "playback/mpv/frame_drop_log.h"

#include <QFile>
#include <QJsonValue>
#include <utility>

#include "playback/mpv/mpv_session.h"

namespace playback {

FrameDropLog::FrameDropLog() : FrameDropLog(qEnvironmentVariable("KARAOKE_PLAYBACK_STATS")) {}

FrameDropLog::FrameDropLog(QString file) : file_(std::move(file)) {}

void FrameDropLog::watch(MpvSession& session) {
    if (file_.isEmpty()) return;
    // The counts read as unset once the media is gone, so the last numbers seen are kept.
    session.observe(QStringLiteral("decoder-frame-drop-count"), [this](const QJsonValue& value) {
        if (value.isDouble()) decoder_drops_ = value.toInteger();
    });
    session.observe(QStringLiteral("frame-drop-count"), [this](const QJsonValue& value) {
        if (value.isDouble()) output_drops_ = value.toInteger();
    });
}

void FrameDropLog::media_started() {
    // Because unset values are ignored, the previous media's numbers would otherwise carry over.
    decoder_drops_ = 0;
    output_drops_ = 0;
}

void FrameDropLog::media_finished() const {
    if (file_.isEmpty()) return;
    QFile file(file_);
    // Append keeps earlier lines; if the file cannot be opened, this media's line is dropped
    // silently.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) return;
    file.write(QStringLiteral("dropped %1 %2\n").arg(decoder_drops_).arg(output_drops_).toUtf8());
}

}  // namespace playback
