// The game's sounds: opening the device, the seven objects, and the pan
// that follows the event's screen x.
#include <gtest/gtest.h>

#include "game/records.h"
#include "sound/effects.h"
#include "sound_fixture.h"
#include "support/game_records.h"

namespace {

// Holds the addresses of the global pointers, not their values, so the same loop sees them filled
// after initSound and null again after releaseSound.
SoundObject** const OBJECTS[] = {&sndShoot, &sndHit, &sndBounce, &sndBounce2, &sndExplode, &sndBonus, &sndIntro};

class EffectsTest : public ::testing::Test {
protected:
    void SetUp() override {
        headless = &plat::headless::install();
        headless->echoToStderr = false;
        testing_support::resetGameRecords();
    }
    // Runs after tests that have already released the sound themselves, so releaseSound must
    // accept a second call.
    void TearDown() override { releaseSound(); }
    plat::headless::HeadlessBackend* headless = nullptr;
};

}  // namespace

TEST_F(EffectsTest, InitSoundMakesSevenSingleBufferObjects) {
    initSound(nullptr);
    ASSERT_NE(soundDevice, nullptr);
    for (SoundObject** object : OBJECTS) {
        ASSERT_NE(*object, nullptr);
        EXPECT_EQ((*object)->bufferCount, 1);
        EXPECT_NE((*object)->buffers[0], nullptr);
    }
    // The two bounce sounds are separate objects of the same resource.
    EXPECT_NE(sndBounce, sndBounce2);
    // The sample data is shared while the objects stay apart. Since playAt drops a request for an
    // object that is still playing, two objects let two bounces overlap.
    EXPECT_EQ(sndBounce->waveData, sndBounce2->waveData);
    releaseSound();
    EXPECT_EQ(soundDevice, nullptr);
    for (SoundObject** object : OBJECTS) EXPECT_EQ(*object, nullptr);
    EXPECT_FALSE(headless->audioOpen);
}

TEST_F(EffectsTest, WithoutADeviceEverythingStaysSilent) {
    // Two ways to have no sound: creating the device fails, or there is no audio to open. Each
    // round installs the backend anew, which is why the checks go through current() and not the
    // fixture's pointer.
    for (bool fault : {true, false}) {
        SCOPED_TRACE(fault);
        plat::headless::install().echoToStderr = false;
        if (fault)
            plat::faults().soundDevice = true;
        else
            plat::headless::current().audioAvailable = false;
        initSound(nullptr);
        EXPECT_EQ(soundDevice, nullptr);
        for (SoundObject** object : OBJECTS) EXPECT_EQ(*object, nullptr);
        EXPECT_EQ(playAt(sndShoot, 100), 0);
        EXPECT_EQ(playSound(sndIntro, plat::DSBPLAY_LOOPING), 0);
        EXPECT_EQ(stopSound(sndIntro), 0);
        releaseSound();  // nothing to do, nothing breaks
        EXPECT_TRUE(plat::headless::current().soundCalls.empty());
    }
}

TEST_F(EffectsTest, PanFollowsScreenX) {
    // The straight pan is (x - 320) * 10000 / 320, cut towards zero: x 1 gives -9968.75, so -9968,
    // and x 601 gives 8781.25, so 8781. Swapping only changes the sign.
    struct Case {
        int32_t x;
        int32_t swapped, straight;  // pan with stereoSwap set and cleared
    } cases[] = {
        {0, 10000, -10000}, {1, 9968, -9968},  {100, 6875, -6875},
        {320, 0, 0},        {601, -8781, 8781}, {640, -10000, 10000},
    };
    initSound(nullptr);
    ASSERT_NE(sndShoot, nullptr);
    for (const Case& c : cases) {
        for (int32_t swap : {1, 0}) {
            SCOPED_TRACE(testing::Message() << "x " << c.x << " swap " << swap);
            stereoSwap = swap;
            // Without the stop, the sound of the previous case would still be playing and playAt
            // would drop the request. The log is cleared afterwards because stops are logged too.
            stopSound(sndShoot);
            plat::headless::current().soundCalls.clear();
            EXPECT_EQ(playAt(sndShoot, c.x), plat::DS_OK);
            ASSERT_EQ(plat::headless::current().soundCalls.size(), 1u);
            EXPECT_TRUE(plat::headless::current().soundCalls[0].play);
            EXPECT_FALSE(plat::headless::current().soundCalls[0].loop);
            EXPECT_EQ(plat::headless::current().soundCalls[0].pan, swap ? c.swapped : c.straight);
        }
    }
}

TEST_F(EffectsTest, PlayAtDropsARequestWhileTheSoundIsPlaying) {
    initSound(nullptr);
    EXPECT_EQ(playAt(sndBonus, 0), plat::DS_OK);
    plat::headless::current().soundCalls.clear();
    // DS_OK is 0 in DirectSound as well, so the result alone can't tell a dropped request from a
    // played one; the empty log does.
    EXPECT_EQ(playAt(sndBonus, 640), 0);
    EXPECT_TRUE(plat::headless::current().soundCalls.empty());
    // Far off the screen the pan does not fit: the buffer keeps its previous pan.
    stopSound(sndBonus);
    EXPECT_EQ(playAt(sndBonus, 2000000000), plat::DS_OK);
    // 10000 is the pan the first playAt left at x 0 with the stereo swapped.
    EXPECT_EQ(plat::headless::current().soundCalls.back().pan, 10000);
}

TEST_F(EffectsTest, EventOnTheLeftIsHeardOnTheRightWhileSwapped) {
    initSound(nullptr);
    headless->captureAudio = true;
    ASSERT_EQ(playAt(sndShoot, 0), plat::DS_OK);
    headless->advanceClock(200);
    double left = 0, right = 0;
    // Samples are interleaved, left first, so each step of 2 is one frame.
    for (size_t i = 0; i < headless->audio.size(); i += 2) {
        left += std::abs(headless->audio[i]);
        right += std::abs(headless->audio[i + 1]);
    }
    // Exactly 0, not merely quiet: a pan of 10000 mutes the left channel completely.
    EXPECT_EQ(left, 0);
    EXPECT_GT(right, 0);
}
