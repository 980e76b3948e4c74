#include <gtest/gtest.h>

#include "app/tick.h"
#include "display/display.h"
#include "game/maze.h"
#include "game/records.h"
#include "platform/soft/faults.h"
#include "platform/kernel.h"
#include "support/game_fixture.h"
#include "support/game_records.h"
#include "platform/soft/resources.h"

namespace {

using namespace plat;

class Tick : public ::testing::Test {
protected:
    void SetUp() override {
        backend = &testing_support::startDisplay();
        testing_support::resetGameRecords();
        // Restores must not bring the real artwork over the test's pixels.
        setResource("BACK", RT_BITMAP, nullptr, 0);
        setResource("SPRITES", RT_BITMAP, nullptr, 0);
    }
    void TearDown() override { testing_support::stopDisplay(); }
    headless::HeadlessBackend* backend = nullptr;
};

TEST_F(Tick, TheTickThatEndsTheTitleScreenFlipsTwiceAndRunsNoPlayStep) {
    gameState = STATE_TITLE;
    uint32_t before = mazesBuilt;
    runFrame();
    EXPECT_EQ(gameState, STATE_TITLE);  // no key down: stays
    uint64_t presents = backend->presents;
    keyIsDown = 1;
    runFrame();
    EXPECT_EQ(gameState, STATE_PLAYING);
    EXPECT_EQ(mazesBuilt, before + 1);
    // clearAndFlip's flip, the switch to the play palette, the tick's own flip.
    EXPECT_EQ(backend->presents, presents + 3);
    EXPECT_EQ(frameCounter, 2);
}

TEST_F(Tick, GameOverCountRunsTo499ThenCyclesFrom300) {
    gameState = STATE_GAME_OVER;
    std::vector<int> seen;
    for (int i = 0; i < 700; ++i) {
        runFrame();
        seen.push_back(gameOverTicks);
    }
    EXPECT_EQ(seen[0], 1);
    EXPECT_EQ(seen[498], 499);
    EXPECT_EQ(seen[499], 300);
    for (int v : seen) EXPECT_LT(v, 500);
}

TEST_F(Tick, PacingKeepsFifteenMillisecondsAcrossTheWrapOfTheCount) {
    gameState = STATE_PLAYING;
    struct Case {
        uint32_t clock, last, expectedEnd;
    };
    const Case cases[] = {
        {0, 0, 15},                      // the first tick waits only to 15
        {1000, 0, 1000},                 // long since: no wait
        {0xFFFFFFF8u, 0xFFFFFFF5u, 4},   // wraps past the maximum
        {3, 0xFFFFFFFEu, 13},
    };
    for (const Case& c : cases) {
        backend->clock = c.clock;
        lastTickTime = c.last;
        runFrame();
        EXPECT_EQ(backend->clock, c.expectedEnd) << c.clock;
        EXPECT_EQ(lastTickTime, c.expectedEnd);
    }
}

TEST_F(Tick, RetryBlitRepeatsWhileStillDrawingAndDropsAfterALoss) {
    int calls = 0;
    faults().stillDrawing = 3;
    EXPECT_EQ(retryBlit([&] {
                  ++calls;
                  return primarySurface->Flip(nullptr, 0);
              }),
              DD_OK);
    EXPECT_EQ(calls, 4);

    calls = 0;
    EXPECT_NE(retryBlit([&] {
                  ++calls;
                  return DDERR_SURFACELOST;
              }),
              DD_OK);
    EXPECT_EQ(calls, 1);  // never repeated after a loss, even though the restore worked

    calls = 0;
    EXPECT_NE(retryBlit([&] {
                  ++calls;
                  return DDERR_GENERIC;
              }),
              DD_OK);
    EXPECT_EQ(calls, 1);
}

TEST_F(Tick, ALostBackgroundCopyIsMissingFromThatFrameOnly) {
    gameState = STATE_PLAYING;
    testing_support::fillRect(backgroundSurface, {0, 0, 640, 480}, 9);
    testing_support::fillRect(backBuffer, {0, 0, 640, 480}, 1);
    faults().loseSurfacesAt = 1;  // the background copy itself meets the loss
    // Looked at in the status strip, which a repainted maze never covers.
    drawBackground();
    EXPECT_EQ(testing_support::pixelAt(backBuffer, 320, 10), 1);
    drawBackground();
    EXPECT_EQ(testing_support::pixelAt(backBuffer, 320, 10), 9);
}

}  // namespace
