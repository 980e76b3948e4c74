// The game-over block of the frame tick on the software display: the fire
// seen before the count step, the banner and prompt after it, from the first
// game-over tick through the wrap back to 300.
#include <gtest/gtest.h>

#include "app/tick.h"
#include "display/display.h"
#include "game/records.h"
#include "render/atlas.h"
#include "support/game_fixture.h"
#include "support/game_records.h"

using namespace plat;
using testing_support::fillRect;
using testing_support::pixelAt;

namespace {

constexpr uint8_t BANNER_INK = 7;
constexpr uint8_t PROMPT_INK = 9;
constexpr uint8_t FLAME_INK = 20;  // frame f is 20 + f

class GameOverTick : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::startDisplay();
        testing_support::resetGameRecords();
        fillRect(spriteSurface, SPR_BANNER(1), BANNER_INK);
        fillRect(spriteSurface, SPR_PROMPT, PROMPT_INK);
        for (int32_t f = 0; f < 4; ++f)
            fillRect(spriteSurface, SPR_EXPLOSION(f), static_cast<uint8_t>(FLAME_INK + f));
        tanks[0] = {300, 300, 0, 0, 1, 0, 0, 0};  // the loser
        tanks[1] = {500, 60, 0, 12, 1, 0, 0, 0};
        winner = 1;
        gameState = STATE_GAME_OVER;
    }
    void TearDown() override { testing_support::stopDisplay(); }
};

TEST_F(GameOverTick, FireComesBeforeTheCountAndTheBannerAfterIt) {
    struct Case {
        int32_t before, after, fireFrame;
        bool banner;
        int32_t bannerTop;
    };
    const Case cases[] = {
        {0, 1, 0, false, 0},     {99, 100, 0, false, 0},  {100, 101, 1, true, 450},
        {160, 161, 0, true, 210}, {161, 162, 0, true, 213}, {499, 300, 0, true, 213},
        {300, 301, 3, true, 213},
    };
    for (const Case& c : cases) {
        gameOverTicks = c.before;
        runFrame();
        EXPECT_EQ(gameOverTicks, c.after);
        // The flip put the finished frame on the primary.
        EXPECT_EQ(pixelAt(primarySurface, 300 + 8 + 12, 300 + 12), FLAME_INK + c.fireFrame)
            << c.before;
        int bannerSeen = 0, promptSeen = 0;
        for (int y = 0; y < 480; ++y) {
            bannerSeen += pixelAt(primarySurface, 124, y) == BANNER_INK;
            promptSeen += pixelAt(primarySurface, 216, y) == PROMPT_INK;
        }
        EXPECT_EQ(bannerSeen, c.banner ? 25 : 0) << c.before;
        EXPECT_EQ(promptSeen, c.banner ? 16 : 0) << c.before;
        if (c.banner) {
            EXPECT_EQ(pixelAt(primarySurface, 124, c.bannerTop), BANNER_INK) << c.before;
            EXPECT_EQ(pixelAt(primarySurface, 216, 479 - c.bannerTop), PROMPT_INK) << c.before;
        }
    }
}

}  // namespace
