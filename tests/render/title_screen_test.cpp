// The title effects on the real display, and the title block of the frame
// tick: what the turning emblem leaves in the back buffer, and on which ticks
// the gold turns.
#include <gtest/gtest.h>

#include "app/tick.h"
#include "display/display.h"
#include "game/records.h"
#include "render/title.h"
#include "support/game_fixture.h"
#include "support/game_records.h"
#include "support/recording_display.h"

using namespace plat;
using testing_support::fillRect;
using testing_support::pixelAt;

namespace {

constexpr RECT EMBLEM = {440, 300, 560, 400};
constexpr uint8_t UNTOUCHED = 200;

class TitleScreen : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::startDisplay();
        testing_support::resetGameRecords();
        // Each emblem column has its own index: 10 at the left to 129.
        for (int32_t i = 0; i < 120; ++i)
            fillRect(titleSurface, {440 + i, 300, 441 + i, 400}, static_cast<uint8_t>(10 + i));
        fillRect(backBuffer, {0, 0, 640, 480}, UNTOUCHED);
    }
    void TearDown() override { testing_support::stopDisplay(); }
    // The emblem's row 350 as the back buffer holds it, x 438 to 561.
    std::vector<uint8_t> row() {
        std::vector<uint8_t> pixels;
        for (int x = 438; x < 562; ++x) pixels.push_back(pixelAt(backBuffer, x, 350));
        return pixels;
    }
};

TEST_F(TitleScreen, EmblemFacesFrontThenTurnsEdgeOnThenShowsItsBack) {
    // Front at 254: every column where it belongs.
    spinPhase = 252;
    spinBlit(titleSurface, EMBLEM, 440, 300, 10);
    std::vector<uint8_t> front = row();
    EXPECT_EQ(front[0], UNTOUCHED);
    EXPECT_EQ(front[1], UNTOUCHED);
    for (int i = 0; i < 120; ++i) ASSERT_EQ(front[2 + i], 10 + i) << i;
    EXPECT_EQ(front[122], UNTOUCHED);

    // 506: four columns wide around the centre line, taken right to left.
    fillRect(backBuffer, {0, 0, 640, 480}, UNTOUCHED);
    spinPhase = 496;
    spinBlit(titleSurface, EMBLEM, 440, 300, 10);
    std::vector<uint8_t> back = row();
    for (int x = 438; x < 562; ++x) {
        uint8_t v = back[x - 438];
        if (x >= 498 && x < 502) {
            EXPECT_GE(v, 10);
            EXPECT_LE(v, 129);
        } else {
            EXPECT_EQ(v, UNTOUCHED) << x;
        }
    }
    EXPECT_GT(back[498 - 438], back[501 - 438]);

    // 996 then 0: edge-on, nothing at all is drawn.
    spinPhase = 986;
    for (int call = 0; call < 2; ++call) {
        fillRect(backBuffer, {0, 0, 640, 480}, UNTOUCHED);
        spinBlit(titleSurface, EMBLEM, 440, 300, 10);
        std::vector<uint8_t> edge = row();
        int drawn = 0;
        for (uint8_t v : edge) drawn += v != UNTOUCHED;
        EXPECT_EQ(drawn, call == 0 ? 2 : 0) << "phase " << spinPhase;
    }
}

TEST_F(TitleScreen, GoldTurnsOnOddTicksOnlyAndAlsoOnTheTickThatLeaves) {
    recording::Palette palette;
    titlePalette = &palette;
    gameState = STATE_TITLE;
    const size_t writesAfter[] = {0, 1, 1, 2, 2, 3};
    for (size_t tick = 0; tick < 6; ++tick) {
        runFrame();
        EXPECT_EQ(palette.writes.size(), writesAfter[tick]) << "tick " << tick;
    }
    // Each of those ticks drew a title frame, advancing both effects.
    EXPECT_EQ(spinPhase, 60u);
    EXPECT_EQ(wavePhase, 18u);
    frameCounter = 7;
    keyIsDown = 1;
    runFrame();
    EXPECT_EQ(palette.writes.size(), 4u);
    EXPECT_EQ(gameState, STATE_PLAYING);
    EXPECT_EQ(spinPhase, 60u);  // no title frame in the tick that leaves
    titlePalette = nullptr;
}

}  // namespace
