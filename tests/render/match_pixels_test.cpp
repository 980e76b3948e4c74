// The match drawn through the real software display: colour-keyed copies
// from a sheet whose images are plain blocks.
#include <gtest/gtest.h>

#include "display/display.h"
#include "game/records.h"
#include "support/game_fixture.h"
#include "support/game_records.h"
#include "render/atlas.h"
#include "render/match.h"

namespace {

using testing_support::fillRect;
using testing_support::pixelAt;

// These are palette indices, all different, and none is 0 because the copies treat index 0 as
// transparent.
constexpr uint8_t YELLOW = 5;
constexpr uint8_t RED = 9;
constexpr uint8_t FLOOR = 40;

class MatchPixels : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::startDisplay();
        testing_support::resetGameRecords();
        fillRect(backBuffer, {0, 0, 640, 480}, FLOOR);
        // The third and seventh numbers, 3 and 0 here and 9 and 1 for tank 1, match the last two
        // arguments of SPR_TANK below, so the painted images are the ones drawn.
        tanks[0] = {300, 200, 3, 12, 1, 0, 0, 0};
        tanks[1] = {320, 210, 9, 12, 1, 0, 1, 0};
        // Tank 1's image has a transparent hole in its top-left corner.
        fillRect(spriteSurface, SPR_TANK(0, 3, 0), YELLOW);
        const SpriteRect red = SPR_TANK(1, 9, 1);
        fillRect(spriteSurface, red, RED);
        // This must follow the red fill, which would otherwise cover the hole. With tank 1 at
        // (320, 210), the hole shows at x 320 to 329, y 210 to 219.
        fillRect(spriteSurface, {red.left, red.top, red.left + 10, red.top + 10}, 0);
    }
    void TearDown() override { testing_support::stopDisplay(); }
};

TEST_F(MatchPixels, TankOneCoversTankZeroExceptWhereItIsTransparent) {
    drawTanks();
    struct PixelCase {
        int x, y;
        uint8_t index;
    };
    // The images are 39 pixels square, so tank 0 ends at (338, 238) and tank 1 at (358, 248); one
    // pixel further is floor again.
    const PixelCase cases[] = {
        {300, 200, YELLOW},  // tank 0 alone
        {338, 238, RED},     // overlap: tank 1 on top
        {325, 215, YELLOW},  // overlap under tank 1's transparent hole
        {358, 248, RED},     // tank 1's last pixel
        {359, 249, FLOOR},
        {299, 200, FLOOR},
    };
    for (const PixelCase& c : cases) {
        EXPECT_EQ(pixelAt(backBuffer, c.x, c.y), c.index) << c.x << "," << c.y;
    }
}

TEST_F(MatchPixels, StatusBarFormsOneBarOfTenPixelsPerPoint) {
    fillRect(spriteSurface, SPR_HEALTH(0), YELLOW);
    fillRect(spriteSurface, SPR_HEALTH(1), RED);
    fillRect(spriteSurface, SPR_CAPACITY(0), YELLOW);
    fillRect(spriteSurface, SPR_CAPACITY(1), RED);
    tanks[0].health = 12;
    tanks[1].health = 3;
    tanks[1].capacity = 5;
    drawStatusBar();
    struct PixelCase {
        int x, y;
        uint8_t index;
    };
    // Points sit on both sides of an edge, so a bar one pixel too long or too short fails. Health
    // 12 gives 10 * 12 + 5 = 125 pixels, x 135 to 259; capacity 5 gives 32 pixels, x 590 to 621.
    const PixelCase cases[] = {
        {134, 10, FLOOR}, {135, 10, YELLOW}, {259, 22, YELLOW}, {260, 10, FLOOR},
        {135, 9, FLOOR},  {135, 23, FLOOR},
        {270, 10, YELLOW}, {281, 21, YELLOW}, {282, 10, FLOOR},
        {455, 10, RED},   {489, 10, RED},    {490, 10, FLOOR},   // 10 * 3 + 5 pixels
        {590, 10, RED},   {621, 21, RED},    {622, 10, FLOOR},
    };
    for (const PixelCase& c : cases) {
        EXPECT_EQ(pixelAt(backBuffer, c.x, c.y), c.index) << c.x << "," << c.y;
    }
}

}  // namespace
