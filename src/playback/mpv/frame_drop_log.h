// The frames mpv dropped of each media, for the playback benchmark (bench/playback_bench.sh): with the
// environment variable KARAOKE_PLAYBACK_STATS naming a file, each media that mpv played to its end or
// failed on appends one line to it, "dropped <frames the decoder dropped> <frames the video output
// dropped>". Without it nothing is observed or written.
//
// Thread: GUI thread only.
#pragma once

#include <QString>
#include <cstdint>

namespace playback {

class MpvSession;

class FrameDropLog {
  public:
    // The file KARAOKE_PLAYBACK_STATS names, read once.
    FrameDropLog();
    // Lines go to `file`; empty: nothing is kept.
    explicit FrameDropLog(QString file);
    FrameDropLog(const FrameDropLog&) = delete;
    FrameDropLog& operator=(const FrameDropLog&) = delete;

    // Has `session` report its drop counts to this log, which must outlive the session's messages.
    void watch(MpvSession& session);
    // A new media: its counts start from 0.
    void media_started();
    // The media played to its end or failed: its line.
    void media_finished() const;

  private:
    QString file_;
    int64_t decoder_drops_ = 0;  // as mpv last reported them for the media
    int64_t output_drops_ = 0;
};

}  // namespace playback
