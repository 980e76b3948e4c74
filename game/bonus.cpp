#include "game/bonus.h"

#include "display/display.h"
#include "game/distance.h"
#include "game/random.h"
#include "game/records.h"
#include "render/atlas.h"
#include "sound/effects.h"

namespace {

constexpr int32_t BONUS_SPAWN_PERIOD = 640;
// From the point 4 pixels inside the tank's corner to the item's corner.
constexpr int32_t PICK_UP_RANGE = 16;

// Counts the item's life down and draws it.
void drawBonus() {
    // Counted down before the pick-up test, so the item can still be taken
    // on the tick its timer reaches 0.
    bonus.timer -= 1;
    // A dropped copy only hides the item for this tick; it can still be taken.
    copyToBackBuffer(32 * bonus.column, 32 * (bonus.row + 1), spriteSurface, SPR_TILE(16),
                     plat::DDBLTFAST_SRCCOLORKEY);
}

}  // namespace

void updateBonus() {
    if (bonus.timer == 0 && frameCounter % BONUS_SPAWN_PERIOD == 1) {
        // Both draws are kept even when the cell is a wall; tanks are not
        // looked at, so the item may appear under one.
        bonus.column = static_cast<uint8_t>(nextRandom() % MAZE_COLUMNS);
        bonus.row = static_cast<uint8_t>(nextRandom() % MAZE_ROWS);
        if (mazeGrid[bonus.column][bonus.row] == 0) bonus.timer = BONUS_LIFE;
    }
    if (bonus.timer > 0) {
        drawBonus();
        checkBonusPickup();
    }
}

void checkBonusPickup() {
    // Both tanks are tested against the same cell, so both may collect in
    // one tick.
    for (Tank& tank : tanks) {
        if (!tankOverBonus(tank.x, tank.y)) continue;
        // Heard even with the sound switched off, and never cut off.
        playAt(sndBonus, tank.x);
        if (tank.capacity < MAX_CAPACITY) tank.capacity += 1;
        bonus.timer = 0;
    }
}

bool tankOverBonus(int32_t tankX, int32_t tankY) {
    return nearerThan(tankX + 4, tankY + 4, 32 * bonus.column, 32 * (bonus.row + 1), PICK_UP_RANGE);
}
