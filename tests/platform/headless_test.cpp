/*
 * Checks that the headless backend passes its event looks, clock readings and idle waits to the
 * driver set on it, using a stub driver that counts looks and shifts the clock. The one test is a
 * single run in a fixed order: clock and sound counts build up from step to step, so a step added
 * or moved changes the later numbers.
 */
#include "platform/headless/headless.h"

#include <gtest/gtest.h>

#include "platform/soft/driver.h"

namespace {

using namespace plat;

// What the headless backend's driver sees of it, and gives it.
struct Clocked : Driver {
    bool look(bool, Backend& backend) override {
        seen = &backend;
        ++looks;
        return false;
    }
    uint32_t clock(uint32_t backendMilliseconds) override { return backendMilliseconds + 1000; }
    bool idle() override { return movesClock; }

    Backend* seen = nullptr;
    int looks = 0;
    bool movesClock = false;
};

TEST(HeadlessBackend, TakesItsLooksClockAndWaitsFromItsDriverAndHoldsSoundForIt) {
    headless::HeadlessBackend& backend = headless::install();
    Clocked driver;
    backend.setDriver(&driver);
    backend.pollEvents(false);
    EXPECT_EQ(driver.looks, 1);
    ASSERT_NE(driver.seen, nullptr);

    EXPECT_EQ(backend.tickCount(), 1000u);
    backend.idle();
    EXPECT_EQ(backend.clock, 1u) << "a driver that leaves the clock is waited for";
    driver.movesClock = true;
    backend.idle();
    EXPECT_EQ(backend.clock, 1u) << "a driver that moves the clock on is not";

    // The driver holds the game: time passes, and held sound is not mixed.
    ASSERT_EQ(backend.openAudio(), headless::HeadlessBackend::AUDIO_RATE);
    backend.captureAudio = true;
    driver.seen->holdSound(true);
    driver.seen->pump(100);
    // One millisecond from the idle wait plus the 100 pumped.
    EXPECT_EQ(driver.seen->backendMilliseconds(), 101u);
    EXPECT_TRUE(backend.audio.empty());
    EXPECT_EQ(backend.audioFramesRendered, uint64_t{headless::HeadlessBackend::AUDIO_RATE} * 101 / 1000);
    driver.seen->holdSound(false);
    driver.seen->pump(10);
    // Ten milliseconds of frames, two samples to a frame.
    EXPECT_EQ(backend.audio.size(), size_t{headless::HeadlessBackend::AUDIO_RATE} * 10 / 1000 * 2);
    // The driver is a local, so the backend must drop its pointer before the test returns.
    backend.setDriver(nullptr);
}

}  // namespace
