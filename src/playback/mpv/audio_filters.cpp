/*
 * Turns a channel and key choice into mpv filter text, then tracks what a playing media's chain
 * holds so that later choices send the least change. Each media goes through forget(), then one of
 * the opened_ calls, then follow() for each new choice; follow() returns nothing until the chain
 * is known. It updates its own record as it builds a Change, so the caller has to pass each one on
 * to mpv or the two drift apart.
 */
#include "playback/mpv/audio_filters.h"

#include <QByteArrayList>
#include <cmath>
#include <utility>

namespace playback {

namespace {

// What each speaker plays (input channel 0 left, 1 right) for a stereo channel choice.
std::pair<char, char> speakers_of(StereoChannel channel) {
    switch (channel) {
        case StereoChannel::kLeft:
            return {'0', '0'};
        case StereoChannel::kRight:
            return {'1', '1'};
        default:
            return {'0', '1'};
    }
}

// The channel filter that plays `to` from its first sound.
QByteArray channel_filter(StereoChannel to) {
    if (to == StereoChannel::kBoth) return {};
    const auto [left, right] = speakers_of(to);
    return QByteArray("@channel:lavfi=[pan=stereo|c0=c") + left + "|c1=c" + right + "]";
}

// The channel filter that fades from `from` to `to` over its first 30 ms and then plays `to`.
QByteArray channel_fade(StereoChannel from, StereoChannel to) {
    // n/s is the filter's own time in seconds, so at 48000 Hz sample 720 is 0.015 s in and mixes
    // old and new half and half. From kBoth to kLeft the left speaker stays plain val(0), while
    // the right moves from val(1) to val(0). The quotes keep the comma inside min() from ending
    // the filter.
    const auto old_speakers = speakers_of(from);
    const auto new_speakers = speakers_of(to);
    auto speaker = [](char before, char after) {
        QByteArray old_value = QByteArray("val(") + before + ")";
        if (before == after) return old_value;
        return old_value + "+(val(" + after + ")-" + old_value + ")*min(n/s/0.03,1)";
    };
    return "@channel:lavfi=[aeval=exprs='" + speaker(old_speakers.first, new_speakers.first) + "|" +
           speaker(old_speakers.second, new_speakers.second) + "',aformat=channel_layouts=stereo]";
}

QByteArray key_filter_of(int semitones) {
    return semitones == 0 ? QByteArray() : "@key:rubberband=pitch-scale=" + pitch_scale_of(semitones);
}

QByteArray joined(const QByteArray& channel, const QByteArray& key) {
    QByteArrayList filters;
    if (!channel.isEmpty()) filters += channel;
    if (!key.isEmpty()) filters += key;
    return filters.join(',');
}

}  // namespace

QByteArray pitch_scale_of(int semitones) {
    // 12.0 keeps the division from truncating: 3 semitones give 1.189207, -12 give 0.500000.
    return QByteArray::number(std::exp2(semitones / 12.0), 'f', 6);
}

QByteArray opening_audio_filters(const AudioChoice& choice, bool single_stereo) {
    return joined(single_stereo ? channel_filter(choice.channel) : QByteArray(),
                  key_filter_of(choice.key_shift));
}

void AudioFilterChain::forget() {
    known_ = false;
}

void AudioFilterChain::opened_with(const AudioChoice& opened, bool single_stereo, const AudioChoice& now) {
    channel_filter_ = single_stereo ? channel_filter(opened.channel) : QByteArray();
    // If the choice moved on while the media opened, the next follow() fades from the opened
    // channel.
    heard_channel_ = single_stereo ? opened.channel : now.channel;
    key_filter_ = key_filter_of(opened.key_shift);
    key_pitch_ = pitch_scale_of(opened.key_shift);
    filters_ = joined(channel_filter_, key_filter_);
    filters_set_ = true;
    known_ = true;
}

void AudioFilterChain::opened_unknown(const AudioChoice& now) {
    channel_filter_.clear();
    key_filter_.clear();
    heard_channel_ = now.channel;
    // filters_ may still hold the previous media's chain; this flag makes follow() send even an
    // empty one.
    filters_set_ = false;
    known_ = true;
}

AudioFilterChain::Change AudioFilterChain::follow(const AudioChoice& wanted, bool single_stereo) {
    Change change;
    if (!known_) return change;  // the media opens with the filters chosen until it has
    if (!single_stereo) {
        channel_filter_.clear();
        heard_channel_ = wanted.channel;
    } else if (heard_channel_ != wanted.channel) {
        channel_filter_ = channel_fade(heard_channel_, wanted.channel);
        heard_channel_ = wanted.channel;
    }
    const QByteArray pitch = pitch_scale_of(wanted.key_shift);
    // The entry keeps its first pitch scale for good, so a later key leaves the chain text
    // unchanged and goes out as a pitch alone. Going back to key 0 sends 1.000000 and keeps the
    // filter. Setting key_pitch_ here avoids a redundant pitch for a filter just made.
    if (key_filter_.isEmpty() && wanted.key_shift != 0) {
        key_filter_ = key_filter_of(wanted.key_shift);
        key_pitch_ = pitch;
    }
    const QByteArray chain = joined(channel_filter_, key_filter_);
    if (chain != filters_ || !filters_set_) {
        change.filters = chain;
        filters_ = chain;
        filters_set_ = true;
    }
    if (pitch != key_pitch_ && !key_filter_.isEmpty()) {
        change.pitch = pitch;
        key_pitch_ = pitch;
    }
    return change;
}

}  // namespace playback
