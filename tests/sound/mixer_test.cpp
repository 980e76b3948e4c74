// The sound device and its mixer, measured on the rendered output.
#include <gtest/gtest.h>

#include <cmath>

#include "sound_fixture.h"

using namespace sound_test;

namespace {

using MixerTest = SoundDeviceTest;

// Samples are interleaved, so starting at the channel number and stepping by 2 stays on one
// channel: 0 is left, 1 is right. Output with no frames gives 0 instead of dividing by zero.
double rms(const std::vector<int16_t>& out, int channel) {
    double sum = 0;
    size_t n = 0;
    for (size_t i = channel; i < out.size(); i += 2, ++n) sum += double(out[i]) * out[i];
    return n ? std::sqrt(sum / n) : 0.0;
}

// A 16-bit mono sine of `frames` frames.
Bytes sine16(uint32_t frames, double cyclesPerFrame, double amplitude) {
    std::vector<int16_t> v;
    // The phase advances by cyclesPerFrame turns a frame. At 0.01 a period takes 100 frames, so
    // 4400 frames hold 44 whole periods and the RMS is the amplitude over the square root of two.
    for (uint32_t i = 0; i < frames; ++i)
        v.push_back(static_cast<int16_t>(std::lround(amplitude * std::sin(6.283185307179586 * cyclesPerFrame * i))));
    return pcm16(v);
}

}  // namespace

TEST_F(MixerTest, PanAttenuatesTheOtherChannel) {
    // Pan counts hundredths of a decibel taken off the opposite channel; positive values quieten
    // the left. 600 is 6 dB, a gain of 10^(-6/20) = 0.501. The ends of the range are full silence,
    // not 100 dB down.
    struct Case {
        int32_t pan;
        double left, right;  // expected gains
    } cases[] = {
        {0, 1.0, 1.0},
        {10000, 0.0, 1.0},
        {-10000, 1.0, 0.0},
        {600, 0.501, 1.0},    // 6 dB down
        {-2000, 1.0, 0.1},    // 20 dB down
        {9999, 0.00001, 1.0},
    };
    plat::SoundBuffer* buffer = makeBuffer(44100, 16, 1, sine16(4400, 0.01, 20000));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pan);
        ASSERT_EQ(buffer->SetPan(c.pan), plat::DS_OK);
        // Each case must measure the same 4400 frames from the start, or the levels could not be
        // compared.
        buffer->SetCurrentPosition(0);
        buffer->Play(0, 0, 0);
        const auto out = render(4400);
        const double full = 20000 / std::sqrt(2.0);
        EXPECT_NEAR(rms(out, 0) / full, c.left, 0.002);
        EXPECT_NEAR(rms(out, 1) / full, c.right, 0.002);
        if (c.pan == 0) {
            for (size_t i = 0; i < out.size(); i += 2) ASSERT_EQ(out[i], out[i + 1]);
        }
        // The tolerance of 0.002 would let a faint leak through, as it does for pan 9999, so full
        // pan is checked sample by sample.
        if (c.left == 0.0) {
            for (size_t i = 0; i < out.size(); i += 2) ASSERT_EQ(out[i], 0);
        }
    }
    // Both ends of the range, 10000 and -10000, are valid; one step beyond is refused.
    EXPECT_EQ(buffer->SetPan(10001), plat::DSERR_INVALIDPARAM);
    EXPECT_EQ(buffer->SetPan(-10001), plat::DSERR_INVALIDPARAM);
    buffer->Release();
}

TEST_F(MixerTest, A11025HzSoundLastsItsDurationAt44100Hz) {
    // One second: 11025 frames, and 44100 rendered frames.
    plat::SoundBuffer* buffer = makeBuffer(11025, 8, 1, Bytes(11025, 200));
    buffer->Play(0, 0, 0);
    // 999 ms is just short of the 44100 output frames that use up the source, so the voice must
    // still be playing. The last millisecond ends it.
    headless->advanceClock(999);
    EXPECT_TRUE(playing(buffer));
    headless->advanceClock(1);
    EXPECT_FALSE(playing(buffer));
    buffer->Release();
}

TEST_F(MixerTest, ResamplingInterpolatesLinearly) {
    // Source steps of 4096 at a quarter of the device rate: three frames in
    // between, evenly spaced; no sudden jump anywhere.
    std::vector<int16_t> ramp;
    for (int i = 0; i < 8; ++i) ramp.push_back(static_cast<int16_t>(i * 4096));
    plat::SoundBuffer* buffer = makeBuffer(11025, 16, 1, pcm16(ramp));
    buffer->Play(0, 0, 0);
    const auto out = render(32);
    // Each source frame covers four output frames, so a step of 4096 becomes 1024. Output frame 5
    // lies a quarter of the way from 4096 to 8192, which is 5120.
    for (int k = 0; k < 28; ++k) ASSERT_EQ(out[2 * k], k * 1024) << k;
    // The last source frame fades into silence instead of stopping dead.
    for (int k = 28; k < 32; ++k) ASSERT_EQ(out[2 * k], 28672 - (k - 28) * 7168) << k;
    EXPECT_FALSE(playing(buffer));
    buffer->Release();
}

TEST_F(MixerTest, EightBitSilenceRendersAsSilence) {
    // Eight-bit samples are unsigned with silence at 128; a buffer of zeros would be the lowest
    // level. At half the device rate 5000 frames last 10000, so the 20000 rendered also cross the
    // loop point.
    plat::SoundBuffer* buffer = makeBuffer(22050, 8, 1, Bytes(5000, 128));
    buffer->Play(0, 0, plat::DSBPLAY_LOOPING);
    for (int16_t v : render(20000)) ASSERT_EQ(v, 0);
    buffer->Release();
}

TEST_F(MixerTest, LoopingWrapsSeamlessly) {
    std::vector<int16_t> values;
    for (int i = 0; i < 50; ++i) values.push_back(static_cast<int16_t>(100 * i - 2500));
    plat::SoundBuffer* buffer = makeBuffer(44100, 16, 1, pcm16(values));
    buffer->SetCurrentPosition(60);  // bytes: frame 30
    buffer->Play(0, 0, plat::DSBPLAY_LOOPING);
    const auto out = render(175);
    // Source and device rates match, so samples come out unchanged. Starting at frame 30 of 50,
    // the wraps fall at i = 20, 70, 120 and 170.
    for (int i = 0; i < 175; ++i) ASSERT_EQ(out[2 * i], values[(30 + i) % 50]) << i;
    plat::DWORD status = 0;
    buffer->GetStatus(&status);
    EXPECT_EQ(status, plat::DSBSTATUS_PLAYING | plat::DSBSTATUS_LOOPING);
    buffer->Release();
}

TEST_F(MixerTest, OneShotStopsAtItsEndAndStartsAgainFromTheFirstSample) {
    std::vector<int16_t> values(40, 1000);
    // A distinct first sample shows whether the second Play really starts at frame 0.
    values[0] = 5000;
    plat::SoundBuffer* buffer = makeBuffer(44100, 16, 1, pcm16(values));
    buffer->Play(0, 0, 0);
    auto out = render(50);
    EXPECT_EQ(out[0], 5000);
    EXPECT_EQ(out[2 * 39], 1000);
    // A one-shot that reaches its end at the device rate goes silent on the very next frame,
    // without the tail that Stop() leaves.
    EXPECT_EQ(out[2 * 40], 0);
    EXPECT_FALSE(playing(buffer));
    // No SetCurrentPosition here: reaching the end must itself have put the position back to the
    // start.
    buffer->Play(0, 0, 0);
    EXPECT_EQ(render(1)[0], 5000);
    buffer->Release();
}

TEST_F(MixerTest, StoppedVoiceFadesOutInsteadOfStoppingDead) {
    plat::SoundBuffer* buffer = makeBuffer(44100, 16, 1, pcm16(std::vector<int16_t>(1000, 10000)));
    buffer->Play(0, 0, 0);
    EXPECT_EQ(render(10)[18], 10000);
    buffer->Stop();
    EXPECT_FALSE(playing(buffer));  // stopped at once; only the sound trails off
    // Ten frames more than the fade, so that the silence after it is rendered too.
    const auto out = render(plat::MIX_FADE_FRAMES + 10);
    EXPECT_LT(out[0], 10000);
    // The tail has to begin near the level that was playing; a large first drop would be the click
    // the fade is there to avoid.
    EXPECT_GT(out[0], 9000);
    for (uint32_t i = 1; i < plat::MIX_FADE_FRAMES; ++i) ASSERT_LT(out[2 * i], out[2 * i - 2]) << i;
    for (uint32_t i = plat::MIX_FADE_FRAMES; i < plat::MIX_FADE_FRAMES + 10; ++i) ASSERT_EQ(out[2 * i], 0) << i;
    // Started again, it plays from where it was stopped while the tail fades.
    buffer->Play(0, 0, 0);
    EXPECT_TRUE(playing(buffer));
    EXPECT_EQ(render(1)[0], 10000);
    buffer->Release();
}

TEST_F(MixerTest, SumsSaturateAndStereoKeepsItsChannels) {
    plat::SoundBuffer* a = makeBuffer(44100, 16, 1, pcm16(std::vector<int16_t>(10, 30000)));
    plat::SoundBuffer* b = makeBuffer(44100, 16, 1, pcm16(std::vector<int16_t>(10, 30000)));
    plat::SoundBuffer* c = makeBuffer(44100, 16, 1, pcm16(std::vector<int16_t>(10, -30000)));
    a->Play(0, 0, 0);
    b->Play(0, 0, 0);
    EXPECT_EQ(render(1)[0], 32767);
    c->Play(0, 0, 0);  // a, b and c: 30000 again, no wrap-around on the way
    // Clamping must come after the whole sum: 30000 + 30000 - 30000 is 30000, whereas clamping
    // after each addition would give 32767 - 30000 = 2767. Index 1 is the right channel, which a
    // centred mono sound reaches as well.
    EXPECT_EQ(render(1)[1], 30000);
    a->Release();
    b->Release();
    c->Release();

    plat::SoundBuffer* stereo = makeBuffer(44100, 16, 2, pcm16({1000, -2000, 1000, -2000}));
    // Panning a stereo sound only attenuates the right channel; its samples are not moved into the
    // left, which stays at 1000.
    stereo->SetPan(-10000);
    stereo->Play(0, 0, 0);
    auto out = render(2);
    EXPECT_EQ(out[0], 1000);
    EXPECT_EQ(out[1], 0);
    stereo->SetPan(0);
    // The two frames rendered above were the whole buffer, so it is rewound and played again for
    // the centred check.
    stereo->SetCurrentPosition(0);
    stereo->Play(0, 0, 0);
    out = render(1);
    EXPECT_EQ(out[0], 1000);
    EXPECT_EQ(out[1], -2000);
    stereo->Release();
}

TEST_F(MixerTest, DuplicatesShareSamplesButNotState) {
    plat::SoundBuffer* original = makeBuffer(44100, 16, 1, pcm16(std::vector<int16_t>(100, 4000)));
    plat::SoundBuffer* copy = nullptr;
    ASSERT_EQ(device->DuplicateSoundBuffer(original, &copy), plat::DS_OK);
    original->SetPan(-10000);  // the copy keeps its own pan
    copy->Play(0, 0, 0);
    auto out = render(10);
    EXPECT_EQ(out[0], 4000);
    EXPECT_EQ(out[1], 4000);
    EXPECT_FALSE(playing(original));
    // Samples written through the original are heard on the copy.
    void *p1, *p2;
    plat::DWORD n1, n2;
    // 200 bytes are all 100 frames. Starting at offset 0 the range does not wrap, so filling the
    // first region is enough.
    ASSERT_EQ(original->Lock(0, 200, &p1, &n1, &p2, &n2, 0), plat::DS_OK);
    std::fill(static_cast<uint8_t*>(p1), static_cast<uint8_t*>(p1) + n1, 0);
    original->Unlock(p1, n1, p2, n2);
    // The copy was already playing when the samples changed, and its next frame is 0: the mixer
    // reads the shared memory as it renders, not a snapshot taken at Play.
    EXPECT_EQ(render(1)[0], 0);
    EXPECT_TRUE(playing(copy));
    copy->Release();
    // Release returns the references left; 0 shows that the duplicate leaves none behind on the
    // original.
    EXPECT_EQ(original->Release(), 0u);
}

TEST_F(MixerTest, LockGivesTwoRegionsWhenItRunsPastTheEnd) {
    plat::SoundBuffer* buffer = makeBuffer(44100, 8, 1, Bytes(100, 128));
    void *p1 = nullptr, *p2 = nullptr;
    plat::DWORD n1 = 0, n2 = 0;
    // From offset 90 only 10 of the 30 bytes fit before the end at 100; the other 20 continue at
    // the start of the buffer.
    ASSERT_EQ(buffer->Lock(90, 30, &p1, &n1, &p2, &n2, 0), plat::DS_OK);
    EXPECT_EQ(n1, 10u);
    EXPECT_EQ(n2, 20u);
    std::fill(static_cast<uint8_t*>(p1), static_cast<uint8_t*>(p1) + n1, 228);
    std::fill(static_cast<uint8_t*>(p2), static_cast<uint8_t*>(p2) + n2, 28);
    ASSERT_EQ(buffer->Unlock(p1, n1, p2, n2), plat::DS_OK);
    buffer->Play(0, 0, 0);
    auto out = render(100);
    // Eight-bit samples are centred on 128 and scaled by 256: 28 becomes -25600 and 228 becomes
    // 25600. Frames 0 to 19 hold the second region, 90 to 99 the first, and the frames between
    // stay silent.
    EXPECT_EQ(out[0], -100 * 256);
    EXPECT_EQ(out[2 * 19], -100 * 256);
    EXPECT_EQ(out[2 * 20], 0);
    EXPECT_EQ(out[2 * 90], 100 * 256);
    // Refused are an empty range, one longer than the buffer, and one that starts at its end.
    // Running past the end is fine as long as the length fits.
    struct Bad {
        plat::DWORD offset, bytes;
    } bad[] = {{0, 0}, {0, 101}, {100, 1}};
    for (const Bad& b : bad) EXPECT_EQ(buffer->Lock(b.offset, b.bytes, &p1, &n1, &p2, &n2, 0), plat::DSERR_INVALIDPARAM);
    buffer->Release();
}

TEST_F(MixerTest, FormatsAreReadWhereTheyLie) {
    // Accepted is PCM (tag 1) with align equal to channels * bits / 8, such as 2 * 16 / 8 = 4.
    // Each refused row breaks a rule: another tag, three channels, 12 bits, an align of 2 for
    // 8-bit mono, a rate of 0.
    struct Case {
        uint16_t tag, channels;
        uint32_t rate;
        uint16_t align, bits;
        plat::HRESULT result;
    } cases[] = {
        {1, 1, 11025, 1, 8, plat::DS_OK},   {1, 2, 48000, 4, 16, plat::DS_OK},
        {2, 1, 11025, 1, 8, plat::DSERR_BADFORMAT}, {1, 3, 11025, 3, 8, plat::DSERR_BADFORMAT},
        {1, 1, 11025, 2, 12, plat::DSERR_BADFORMAT}, {1, 1, 11025, 2, 8, plat::DSERR_BADFORMAT},
        {1, 1, 0, 1, 8, plat::DSERR_BADFORMAT},
    };
    for (const Case& c : cases) {
        // At an odd address, as a "fmt " body may lie in a resource.
        Bytes block = {0};
        putU16(block, c.tag);
        putU16(block, c.channels);
        putU32(block, c.rate);
        putU32(block, c.rate * c.align);
        putU16(block, c.align);
        putU16(block, c.bits);
        // The format pointer skips the padding byte put in first, so the device must not assume
        // that the 16 and 32-bit fields are aligned.
        plat::DSBUFFERDESC desc{plat::DSBUFFERDESC_SIZE, plat::DSBCAPS_CTRLPAN, 400, 0, block.data() + 1};
        plat::SoundBuffer* buffer = nullptr;
        EXPECT_EQ(device->CreateSoundBuffer(&desc, &buffer, nullptr), c.result) << c.tag << " " << c.channels;
        // A refused format must leave the output pointer null, which is also what the release
        // below relies on.
        EXPECT_EQ(buffer != nullptr, c.result == plat::DS_OK);
        if (buffer) buffer->Release();
    }
}

TEST_F(MixerTest, EveryPlayAndStopIsLogged) {
    // Ids follow the order of creation, not of playing: first is 0 and second is 1, though second
    // plays first.
    plat::SoundBuffer* first = makeBuffer(44100, 8, 1, Bytes(10, 128));
    plat::SoundBuffer* second = makeBuffer(44100, 8, 1, Bytes(10, 128));
    plat::headless::current().soundCalls.clear();
    second->SetPan(-1234);
    second->Play(0, 0, plat::DSBPLAY_LOOPING);
    first->Play(0, 0, 0);
    second->Stop();
    const auto& log = plat::headless::current().soundCalls;
    // Four calls but three entries: SetPan is not logged itself, its value appears with the next
    // Play.
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].buffer, second);
    EXPECT_EQ(log[0].id, 1u);
    EXPECT_TRUE(log[0].play);
    EXPECT_EQ(log[0].pan, -1234);
    EXPECT_TRUE(log[0].loop);
    EXPECT_EQ(log[1].id, 0u);
    EXPECT_FALSE(log[1].loop);
    EXPECT_FALSE(log[2].play);
    first->Release();
    second->Release();
}

TEST(SoundDevice, OpensOnlyWithAnAudioDevice) {
    auto& headless = plat::headless::install();
    plat::SoundDevice* device = nullptr;
    // The two causes of failure are tried one at a time, each undone before the next, so that
    // neither can hide the other.
    plat::faults().soundDevice = true;
    EXPECT_LT(plat::DirectSoundCreate(nullptr, &device, nullptr), 0);
    EXPECT_EQ(device, nullptr);
    plat::faults().soundDevice = false;
    headless.audioAvailable = false;
    EXPECT_LT(plat::DirectSoundCreate(nullptr, &device, nullptr), 0);
    EXPECT_EQ(device, nullptr);
    headless.audioAvailable = true;
    ASSERT_EQ(plat::DirectSoundCreate(nullptr, &device, nullptr), plat::DS_OK);
    EXPECT_TRUE(headless.audioOpen);
    EXPECT_EQ(plat::mixRate(), 44100u);
    device->Release();
    EXPECT_FALSE(headless.audioOpen);
    // No device open: the mixer gives silence.
    std::vector<int16_t> out(64, 7);
    plat::mixAudio(out.data(), 32);
    for (int16_t v : out) EXPECT_EQ(v, 0);
}
