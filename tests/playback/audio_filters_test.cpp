// The audio filter chain a song plays through, as mpv is told it: what a media opens with, and what
// each change of the channel or the key while it plays sends. That mpv takes these filters and the
// guests hear them is audio_choice_test's (the real mpv on the sound server).
#include "playback/mpv/audio_filters.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <vector>

namespace playback {

void PrintTo(const AudioFilterChain::Change& change, std::ostream* out) {
    *out << "{filters ";
    if (change.filters) {
        *out << '"' << change.filters->constData() << '"';
    } else {
        *out << "unchanged";
    }
    *out << ", pitch " << (change.pitch ? change.pitch->constData() : "unchanged") << "}";
}

namespace {

using Channel = StereoChannel;

// The channel filters mpv is given, as the lavfi graphs they are.
const QByteArray kLeftOnBoth = "@channel:lavfi=[pan=stereo|c0=c0|c1=c0]";
const QByteArray kRightOnBoth = "@channel:lavfi=[pan=stereo|c0=c1|c1=c1]";
const QByteArray kFadeBothToLeft =
    "@channel:lavfi=[aeval=exprs='val(0)|val(1)+(val(0)-val(1))*min(n/s/0.03,1)',"
    "aformat=channel_layouts=stereo]";
const QByteArray kFadeLeftToRight =
    "@channel:lavfi=[aeval=exprs='val(0)+(val(1)-val(0))*min(n/s/0.03,1)|"
    "val(0)+(val(1)-val(0))*min(n/s/0.03,1)',aformat=channel_layouts=stereo]";
const QByteArray kFadeLeftToBoth =
    "@channel:lavfi=[aeval=exprs='val(0)|val(0)+(val(1)-val(0))*min(n/s/0.03,1)',"
    "aformat=channel_layouts=stereo]";

QByteArray key(const char* pitch) {
    return QByteArray("@key:rubberband=pitch-scale=") + pitch;
}

TEST(AudioFiltersTest, AMediaOpensWithItsChannelFilterOnlyWhenItIsOneStereoTrackAndTheKeysAfterIt) {
    const struct {
        AudioChoice choice;
        bool single_stereo;
        QByteArray filters;
    } cases[] = {
        {{Channel::kBoth, 0}, true, ""},
        {{Channel::kLeft, 0}, true, kLeftOnBoth},
        {{Channel::kRight, -2}, true, kRightOnBoth + "," + key("0.890899")},
        {{Channel::kRight, -2}, false, key("0.890899")},
        {{Channel::kLeft, 0}, false, ""},
        {{Channel::kBoth, 6}, false, key("1.414214")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.choice.channel) << " key " << c.choice.key_shift
                                        << " stereo " << c.single_stereo);
        EXPECT_EQ(opening_audio_filters(c.choice, c.single_stereo), c.filters);
    }
}

TEST(AudioFiltersTest, PitchScaleIsTwoToTheSemitonesOverTwelve) {
    const struct {
        int semitones;
        const char* scale;
    } cases[] = {{0, "1.000000"}, {1, "1.059463"}, {-1, "0.943874"}, {12, "2.000000"}, {-6, "0.707107"}};
    for (const auto& c : cases) EXPECT_EQ(pitch_scale_of(c.semitones), c.scale) << c.semitones;
}

// Each case opens a media and then makes changes while it plays; each change sends what mpv must hear
// and nothing more (every "af" set is heard as a new chain; a pitch alone is retuned in place).
TEST(AudioFiltersTest, ChangesWhileASongPlaysSendOnlyWhatChanged) {
    using Change = AudioFilterChain::Change;
    struct Step {
        AudioChoice wanted;
        bool single_stereo;
        Change sent;
    };
    const struct Case {
        const char* name;
        std::optional<AudioChoice> opened;  // none: mpv opened it with filters no one reported
        bool opened_stereo;
        std::vector<Step> steps;
    } cases[] = {
        {"the key filter, once there, stays and is retuned, back to the recorded key too",
         AudioChoice{Channel::kBoth, 0},
         true,
         {{{Channel::kBoth, 2}, true, {key("1.122462"), std::nullopt}},
          {{Channel::kBoth, -1}, true, {std::nullopt, "0.943874"}},
          {{Channel::kBoth, 0}, true, {std::nullopt, "1.000000"}},
          {{Channel::kBoth, 0}, true, {}}}},
        {"a new channel fades over from the one heard, and the same channel again sends nothing",
         AudioChoice{Channel::kBoth, 0},
         true,
         {{{Channel::kLeft, 0}, true, {kFadeBothToLeft, std::nullopt}},
          {{Channel::kLeft, 0}, true, {}},
          {{Channel::kRight, 0}, true, {kFadeLeftToRight, std::nullopt}}}},
        {"the channel changes ahead of a key the media opened with, which stays as it is",
         AudioChoice{Channel::kLeft, 3},
         true,
         {{{Channel::kBoth, 3}, true, {kFadeLeftToBoth + "," + key("1.189207"), std::nullopt}},
          {{Channel::kBoth, 1}, true, {std::nullopt, "1.059463"}}}},
        {"a media that is not one stereo track has no channel filter, whatever the channel",
         AudioChoice{Channel::kLeft, 0},
         false,
         {{{Channel::kRight, 0}, false, {}}, {{Channel::kRight, 1}, false, {key("1.059463"), std::nullopt}}}},
        {"a chain no one reported is set whole, even to no filter at all",
         std::nullopt,
         false,
         {{{Channel::kBoth, 0}, true, {QByteArray(""), std::nullopt}}, {{Channel::kBoth, 0}, true, {}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AudioFilterChain chain;
        const AudioChoice now = c.steps.front().wanted;
        if (c.opened) {
            chain.opened_with(*c.opened, c.opened_stereo, now);
            EXPECT_EQ(chain.filters(), opening_audio_filters(*c.opened, c.opened_stereo));
        } else {
            chain.opened_unknown(now);
        }
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const Step& step = c.steps[i];
            EXPECT_EQ(chain.follow(step.wanted, step.single_stereo), step.sent) << "step " << i;
        }
    }
}

TEST(AudioFiltersTest, NothingIsSentForAMediaThatHasNotOpenedYet) {
    AudioFilterChain chain;
    EXPECT_EQ(chain.follow({Channel::kLeft, 2}, true), AudioFilterChain::Change{});
    chain.opened_with({Channel::kBoth, 0}, true, {Channel::kBoth, 0});
    chain.forget();  // the next media
    EXPECT_FALSE(chain.known());
    EXPECT_EQ(chain.follow({Channel::kLeft, 2}, true), AudioFilterChain::Change{});
}

}  // namespace

}  // namespace playback
