// Sound objects on the headless sound device: which buffer a request takes,
// looping, stopping, restoring lost buffers, and objects that failed to load.
#include <gtest/gtest.h>

#include "sound/wave.h"
#include "sound_fixture.h"
#include "platform/soft/resources.h"

using namespace sound_test;

namespace {

// One call of the log, short: "P0" a play on buffer 0, "S2" a stop on buffer 2,
// "L0" a looping play.
std::vector<std::string> calls() {
    std::vector<std::string> out;
    for (const plat::SoundCall& c : plat::headless::current().soundCalls)
        out.push_back((c.play ? (c.loop ? "L" : "P") : "S") + std::to_string(c.id));
    return out;
}

class SoundObjectTest : public SoundDeviceTest {
protected:
    void SetUp() override {
        SoundDeviceTest::SetUp();
        // 100 frames at the device rate: a ramp, so a rendered frame shows its position.
        for (int i = 0; i < 100; ++i) samples.push_back(static_cast<uint8_t>(130 + i));
        wave = simpleWave(44100, 8, samples);
        plat::setResource("TESTWAVE", "WAV", wave.data(), static_cast<uint32_t>(wave.size()));
    }
    // The left sample rendered once a cut-off voice has faded away, as a
    // sample byte: the byte MIX_FADE_FRAMES behind the play position.
    static int byteAfterFade() { return render(plat::MIX_FADE_FRAMES + 1)[2 * plat::MIX_FADE_FRAMES] / 256 + 128; }

    Bytes samples;
    Bytes wave;
};

}  // namespace

TEST_F(SoundObjectTest, FourOverlappingRequestsOnThreeBuffers) {
    SoundObject* object = createSoundObject(device, "TESTWAVE", 3);
    ASSERT_NE(object, nullptr);
    ASSERT_EQ(object->bufferCount, 3);
    EXPECT_EQ(object->waveSize, 100u);
    plat::headless::current().soundCalls.clear();
    std::vector<int32_t> taken;
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(playSound(object, 0), 1);
        taken.push_back(object->currentBuffer);
    }
    EXPECT_EQ(taken, (std::vector<int32_t>{0, 1, 2, 0}));
    // The fourth cuts off the first: buffer 0 is stopped (and rewound) before it plays again.
    EXPECT_EQ(calls(), (std::vector<std::string>{"P0", "P1", "P2", "S0", "P0"}));
    destroySoundObject(object);
}

TEST_F(SoundObjectTest, RequestFindsThePreviousBufferWhenItIsFree) {
    SoundObject* object = createSoundObject(device, "TESTWAVE", 2);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(playSound(object, 0), 1);
    EXPECT_EQ(playSound(object, 0), 1);
    EXPECT_EQ(object->currentBuffer, 1);
    render(200);  // both have played to their ends
    EXPECT_EQ(playSound(object, 0), 1);
    EXPECT_EQ(object->currentBuffer, 1);  // it moves only when its buffer is busy
    destroySoundObject(object);
}

TEST_F(SoundObjectTest, SingleBufferPlayingIsNeitherStoppedNorRestarted) {
    SoundObject* object = createSoundObject(device, "TESTWAVE", 1);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(playSound(object, 0), 1);
    render(20);
    static_assert(plat::MIX_FADE_FRAMES == 64);
    plat::headless::current().soundCalls.clear();
    EXPECT_EQ(getFreeBuffer(object), nullptr);
    EXPECT_EQ(playSound(object, 0), 0);
    EXPECT_TRUE(calls().empty());
    EXPECT_EQ(byteAfterFade(), 130 + 20 + 64);  // it went on where it was
    // After stopSound the next play starts from the beginning.
    EXPECT_EQ(stopSound(object), 1);
    EXPECT_EQ(playSound(object, 0), 1);
    EXPECT_EQ(byteAfterFade(), 130 + 64);
    // A play that ran to its end also starts again from the first sample.
    render(200);
    EXPECT_EQ(playSound(object, 0), 1);
    EXPECT_EQ(byteAfterFade(), 130 + 64);
    destroySoundObject(object);
}

TEST_F(SoundObjectTest, OnlySingleBufferObjectsLoop) {
    SoundObject* three = createSoundObject(device, "TESTWAVE", 3);
    SoundObject* one = createSoundObject(device, "TESTWAVE", 1);
    ASSERT_NE(three, nullptr);
    ASSERT_NE(one, nullptr);
    plat::headless::current().soundCalls.clear();
    EXPECT_EQ(playSound(three, plat::DSBPLAY_LOOPING), 0);
    EXPECT_TRUE(calls().empty());
    EXPECT_EQ(playSound(one, plat::DSBPLAY_LOOPING), 1);
    EXPECT_EQ(calls(), (std::vector<std::string>{"L3"}));
    render(1000);  // ten times its length
    EXPECT_TRUE(playing(one->buffers[0]));
    stopSound(one);
    EXPECT_FALSE(playing(one->buffers[0]));
    destroySoundObject(three);
    destroySoundObject(one);
}

TEST_F(SoundObjectTest, LostBufferIsRestoredAndRefilled) {
    SoundObject* object = createSoundObject(device, "TESTWAVE", 1);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(playSound(object, 0), 1);
    plat::loseAllSoundBuffers();
    plat::DWORD status = 0;
    object->buffers[0]->GetStatus(&status);
    EXPECT_EQ(status, plat::DSBSTATUS_BUFFERLOST);  // stopped, memory gone
    EXPECT_EQ(object->buffers[0]->Play(0, 0, 0), plat::DSERR_BUFFERLOST);
    stopSound(object);
    // The next request restores the buffer and writes the samples again.
    EXPECT_EQ(playSound(object, 0), 1);
    object->buffers[0]->GetStatus(&status);
    EXPECT_EQ(status, plat::DSBSTATUS_PLAYING);
    const auto out = render(100);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(out[2 * i], i * 256 + 2 * 256) << i;
    destroySoundObject(object);
}

TEST_F(SoundObjectTest, BufferCountsBelowOneMakeOneBuffer) {
    for (int32_t count : {0, -5}) {
        SoundObject* object = createSoundObject(device, "TESTWAVE", count);
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->bufferCount, 1);
        EXPECT_EQ(object->currentBuffer, 0);
        EXPECT_NE(object->buffers[0], nullptr);
        destroySoundObject(object);
    }
}

TEST_F(SoundObjectTest, FailuresGiveSilentOrNoObjects) {
    const Bytes badFormat = riffImage({{"fmt ", Bytes(12, 1)}, {"data", samples}});
    plat::setResource("BADFMT", "WAV", badFormat.data(), static_cast<uint32_t>(badFormat.size()));
    EXPECT_EQ(createSoundObject(device, "MISSING", 1), nullptr);
    EXPECT_EQ(createSoundObject(device, "BADFMT", 1), nullptr);
    EXPECT_EQ(createWaveBuffer(device, "BADFMT"), nullptr);

    // Without a device the object is there, with an empty first buffer, and stays silent.
    for (int32_t count : {1, 3}) {
        SoundObject* silent = createSoundObject(nullptr, "TESTWAVE", count);
        if (count > 1) {
            EXPECT_EQ(silent, nullptr);  // no duplicate and no buffer of its own either
            continue;
        }
        ASSERT_NE(silent, nullptr);
        EXPECT_EQ(silent->buffers[0], nullptr);
        EXPECT_EQ(getFreeBuffer(silent), nullptr);
        EXPECT_EQ(playSound(silent, 0), 0);
        EXPECT_EQ(stopSound(silent), 1);
        destroySoundObject(silent);
    }

    // An absent object: nothing happens.
    EXPECT_EQ(getFreeBuffer(nullptr), nullptr);
    EXPECT_EQ(playSound(nullptr, 0), 0);
    EXPECT_EQ(stopSound(nullptr), 0);
    destroySoundObject(nullptr);
}

TEST_F(SoundObjectTest, FillWaveBufferRejectsWhatItCannotCopy) {
    plat::SoundBuffer* buffer = createWaveBuffer(device, "TESTWAVE");
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(fillWaveBuffer(nullptr, samples.data(), 100), 0);
    EXPECT_EQ(fillWaveBuffer(buffer, nullptr, 100), 0);
    EXPECT_EQ(fillWaveBuffer(buffer, samples.data(), 0), 0);
    EXPECT_EQ(fillWaveBuffer(buffer, samples.data(), 101), 0);  // more than the buffer holds
    const Bytes loud(100, 255);
    EXPECT_EQ(fillWaveBuffer(buffer, loud.data(), 100), 1);
    buffer->Play(0, 0, 0);
    EXPECT_EQ(render(1)[0], 127 * 256);
    buffer->Release();
}
