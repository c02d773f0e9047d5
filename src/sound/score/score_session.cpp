/*
 * Turns the recording input into pitch frames laid out on the song's own timeline, and hands them
 * with the guide's frames to the scorer when the song leaves. song_started() clears the last
 * song's state, starts the analysis on another thread and opens the input. Each readyRead then
 * runs read_input(), which fills frames_ by song position. song_left() drains the input, waits
 * briefly for the analysis and builds the score, so song_ended() has to come before it to have
 * effect.
 */
#include "sound/score/score_session.h"

#include <QAudioFormat>
#include <chrono>
#include <cmath>

#include "core/module1.h"
#include "sound/mci.h"

using core::m1;

namespace sound::score {

bool ScoreSession::scoring_on() const {
    return available_ && on_;
}

// on_ copies available_, which works because available_ is declared first.
ScoreSession::ScoreSession(Song song, QObject* parent)
    : QObject(parent), song_(std::move(song)), available_(score_setting()), on_(available_) {}

ScoreSession::~ScoreSession() {
    stop_input();
}

void ScoreSession::song_started(const QString& media_path) {
    stop_input();
    frames_.clear();
    running_ = false;
    ended_ = false;
    was_playing_ = false;
    // Only finished analyses are dropped, since destroying a running one would block this thread.
    std::erase_if(unfinished_, [](const std::future<GuideReference>& analysis) {
        return analysis.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    });
    if (!scoring_on()) return;
    running_ = true;
    const QString cache = m1().app_dir + QStringLiteral("score");
    const int named = named_guide_side();
    if (reference_.valid()) unfinished_.push_back(std::move(reference_));  // sung again before it ended
    reference_ = std::async(std::launch::async,
                            [media_path, cache, named] { return analyse_guide(media_path, cache, named); });
    tracker_ = std::make_unique<PitchTracker>();
    QAudioFormat format;
    format.setSampleRate(kRate);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    const QAudioDevice device = recording_input();
    if (device.isNull()) return;  // no input: the singer is not heard, and the score says so
    source_ = std::make_unique<QAudioSource>(device, format);
    source_->setBufferSize(kRate / 10 * 2);  // 100 ms
    input_ = source_->start();
    clock_.start();
    tracked_ = 0;
    if (input_) connect(input_, &QIODevice::readyRead, this, &ScoreSession::read_input);
}

void ScoreSession::read_input() {
    if (!input_) return;
    const QByteArray block = input_->readAll();
    const auto count = static_cast<std::size_t>(block.size()) / sizeof(int16_t);
    std::vector<float> samples(count);
    const auto* pcm = reinterpret_cast<const int16_t*>(block.constData());
    for (std::size_t i = 0; i < count; ++i) samples[i] = static_cast<float>(pcm[i]) / 32768.0F;
    pitches_.clear();
    tracker_->push(samples.data(), samples.size(), pitches_);
    // The count advances even while the song is paused, because clock_ keeps running too and the
    // two must stay in step.
    const std::size_t first = tracked_;
    tracked_ += pitches_.size();
    if (!song_.playing()) {
        was_playing_ = false;
        return;
    }
    // Taken once per start or resume. If the song is at 2.0 s when the clock shows 5.0 s, the
    // offset is -3.0, and input frame 520 (5.2 s) lands at 2.2 s, index 220.
    if (!was_playing_) {
        was_playing_ = true;
        offset_ = song_.position() - static_cast<double>(clock_.nsecsElapsed()) / 1e9;
    }
    const auto key = static_cast<int8_t>(song_.key());
    const auto choice = static_cast<int8_t>(song_.choice());
    for (std::size_t j = 0; j < pitches_.size(); ++j) {
        const double at = static_cast<double>(first + j) * kFrameSeconds + offset_;
        const long index = std::lround(at / kFrameSeconds);
        if (index < 0) continue;
        const auto i = static_cast<std::size_t>(index);
        // Skipped positions become unvoiced with choice 0, so they never count. A position reached
        // twice keeps the later frame.
        if (frames_.size() <= i) frames_.resize(i + 1, Frame{kUnvoiced, 0, 0});
        frames_[i] = {pitches_[j], key, choice};
    }
}

void ScoreSession::stop_input() {
    if (source_) source_->stop();
    source_.reset();
    input_ = nullptr;
}

ScoreResult ScoreSession::song_left() {
    if (!running_) return {};
    // Sound still buffered is read before stop_input() discards the device.
    if (input_) read_input();
    stop_input();
    running_ = false;
    if (!ended_ && frames_.empty()) return {};  // never played: a file that could not be read
    if (reference_.wait_for(std::chrono::milliseconds(kReferenceWaitMs)) != std::future_status::ready) {
        unfinished_.push_back(std::move(reference_));
        return {};
    }
    const GuideReference reference = reference_.get();
    if (!scoring_on()) return {};  // the guests turned it off while the song played
    if (!reference.has_guide()) return score_singing({}, {}, ended_);
    std::vector<SungFrame> sung;
    sung.reserve(frames_.size());
    for (const Frame& frame : frames_) {
        // Choice 0 sets neither flag; otherwise exactly one of counted and guide_heard is true.
        const bool heard = frame.choice != 0 && reference.layout.guide_heard(frame.choice);
        sung.push_back({frame.pitch, frame.key, frame.choice != 0 && !heard, heard});
    }
    // A song whose time reached its last second played to its end, however its end was noticed (the
    // end of the stream, or the poll finding the media stopped).
    const bool ended =
        ended_ || frames_.size() + static_cast<std::size_t>(1.0 / kFrameSeconds) >= reference.frames.size();
    // With a guide of 24000 frames, 23900 sung frames already count as ended.
    return score_singing(reference.frames, sung, ended);
}

}  // namespace sound::score
