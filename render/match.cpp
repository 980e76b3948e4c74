#include "render/match.h"

#include "display/display.h"
#include "game/records.h"
#include "render/atlas.h"

namespace {

constexpr int32_t PIP_TOP = 10;
constexpr int32_t PLAYER_BAR_SPACING = 320;
constexpr int32_t HEALTH_LEFT = 135;
constexpr int32_t HEALTH_STEP = 10;  // 15-pixel pips overlapping into one bar
constexpr int32_t CAPACITY_LEFT = 270;
constexpr int32_t CAPACITY_STEP = 5;

bool drawSprite(int32_t x, int32_t y, const SpriteRect& rect) {
    return copyToBackBuffer(x, y, spriteSurface, rect, plat::DDBLTFAST_SRCCOLORKEY) == plat::DD_OK;
}

}  // namespace

void drawTanks() {
    for (int32_t index = 0; index < TANK_COUNT; ++index) {
        const Tank& tank = tanks[index];
        // A dropped copy gives up the rest for this tick: tank 1 is not drawn
        // when tank 0's copy fails.
        if (!drawSprite(tank.x, tank.y, SPR_TANK(index, tank.heading, tank.treadFrame))) return;
    }
}

void drawStatusBar() {
    for (int32_t player = 0; player < TANK_COUNT; ++player) {
        const Tank& tank = tanks[player];
        const int32_t barLeft = PLAYER_BAR_SPACING * player;
        // A dropped copy gives up the rest of the bar for this tick.
        for (int32_t pip = 0; pip < tank.health; ++pip) {
            if (!drawSprite(barLeft + HEALTH_LEFT + HEALTH_STEP * pip, PIP_TOP,
                            SPR_HEALTH(player))) {
                return;
            }
        }
        for (int32_t ball = 0; ball < tank.capacity; ++ball) {
            if (!drawSprite(barLeft + CAPACITY_LEFT + CAPACITY_STEP * ball, PIP_TOP,
                            SPR_CAPACITY(player))) {
                return;
            }
        }
    }
}
