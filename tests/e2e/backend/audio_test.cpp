// The volume on the way to the sound card (platform/sdl/audio.h): the
// card's callback gives the mixer's samples at the gain the volume asks
// for, and a change glides there without a click.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/sdl/audio.h"
#include "platform/soft/mixer.h"

namespace {

using plat::sdl::AudioOutput;
using plat::sdl::Volume;

constexpr uint32_t RATE = 44100;

// One looping 16-bit mono voice in the mixer, for as long as it lives.
class PlayingVoice {
public:
    explicit PlayingVoice(const std::vector<int16_t>& wave) {
        auto samples = std::make_shared<plat::MixSamples>();
        samples->bytes.resize(wave.size() * 2);
        std::memcpy(samples->bytes.data(), wave.data(), samples->bytes.size());
        samples->rate = RATE;
        samples->channels = 1;
        samples->bits = 16;
        samples->blockAlign = 2;
        voice_.samples = samples;
        voice_.playing = true;
        voice_.looping = true;
        rateBefore_ = plat::mixRate();
        plat::setMixRate(RATE);
        plat::mixVoices().push_back(&voice_);
    }
    ~PlayingVoice() {
        auto& voices = plat::mixVoices();
        voices.erase(std::remove(voices.begin(), voices.end(), &voice_), voices.end());
        plat::setMixRate(rateBefore_);
    }
    void rewind() { voice_.position = 0; }

private:
    plat::MixVoice voice_;
    uint32_t rateBefore_ = 0;
};

// What the card gets for `frames` frames, and what the mixer made for them.
struct Rendered {
    std::vector<int16_t> mixed, heard;
};

Rendered render(PlayingVoice& voice, AudioOutput& output, uint32_t frames) {
    Rendered out{std::vector<int16_t>(frames * 2), std::vector<int16_t>(frames * 2)};
    voice.rewind();
    plat::mixAudio(out.mixed.data(), frames);
    voice.rewind();
    output.render(reinterpret_cast<Uint8*>(out.heard.data()), static_cast<int>(frames * 4));
    return out;
}

TEST(SdlVolume, TheCardGetsTheMixersSamplesAtTheVolumesGain) {
    // A sawtooth over the whole range, so that every size of sample is scaled.
    std::vector<int16_t> wave(997);
    for (size_t i = 0; i < wave.size(); ++i)
        wave[i] = static_cast<int16_t>(-32768 + static_cast<int32_t>(i * 65535 / (wave.size() - 1)));
    PlayingVoice voice(wave);
    struct Case {
        int percent;
        double gain;
    };
    for (const Case& c : {Case{100, 1.0}, Case{50, 0.25}, Case{0, 0.0}, Case{130, 1.0},
                          Case{-4, 0.0}}) {
        AudioOutput output;
        output.setVolume(c.percent);
        const uint32_t frames = 4096;
        const Rendered r = render(voice, output, frames);
        if (c.gain == 1.0) {
            // Full volume is the mixer's output to the bit, from the first sample.
            EXPECT_EQ(r.heard, r.mixed) << c.percent;
            continue;
        }
        // From 100 % at the start, there once the glide is over.
        int wrong = 0;
        for (uint32_t i = Volume::GLIDE_FRAMES * 2; i < frames * 2; ++i)
            if (std::abs(r.heard[i] - std::lround(r.mixed[i] * c.gain)) > 1) ++wrong;
        EXPECT_EQ(wrong, 0) << c.percent << " %";
        if (c.gain == 0.0) {
            for (uint32_t i = Volume::GLIDE_FRAMES * 2; i < frames * 2; ++i)
                ASSERT_EQ(r.heard[i], 0) << "silent at 0 %, sample " << i;
        }
    }
    EXPECT_EQ(Volume::gainOf(100), Volume::UNITY);
    EXPECT_EQ(Volume::gainOf(50), Volume::UNITY / 4);
    EXPECT_EQ(Volume::gainOf(0), 0);
}

TEST(SdlVolume, AChangeGlidesWithoutAClick) {
    // A steady loud tone: any jump in the gain would be a jump in the samples.
    constexpr int16_t LEVEL = 30000;
    PlayingVoice voice(std::vector<int16_t>(100, LEVEL));
    AudioOutput output;
    const auto largestStep = [](const std::vector<int16_t>& samples) {
        int largest = 0;
        for (size_t i = 2; i < samples.size(); ++i)
            largest = std::max(largest, std::abs(samples[i] - samples[i - 2]));
        return largest;
    };
    // Per frame, no more than the glide's step of the level.
    const int smooth = LEVEL / static_cast<int>(Volume::GLIDE_FRAMES) + 2;
    for (int percent : {0, 100, 50, 60}) {
        const int before = static_cast<int>(std::lround(
            LEVEL * static_cast<double>(output.volumeGain()) / Volume::UNITY));
        output.setVolume(percent);
        const Rendered r = render(voice, output, 1024);
        ASSERT_EQ(r.mixed[0], LEVEL);
        EXPECT_LE(std::abs(r.heard[0] - before), smooth) << "to " << percent << " %";
        EXPECT_LE(largestStep(r.heard), smooth) << "to " << percent << " %";
        const double gain = percent * percent / 10000.0;
        EXPECT_NEAR(r.heard.back(), LEVEL * gain, 1) << "at " << percent << " % by the end";
        EXPECT_EQ(r.heard[2 * Volume::GLIDE_FRAMES], r.heard.back())
            << "there within " << Volume::GLIDE_FRAMES << " frames";
    }
}

}  // namespace
