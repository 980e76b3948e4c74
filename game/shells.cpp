#include "game/shells.h"

#include "display/display.h"
#include "game/distance.h"
#include "game/records.h"
#include "render/atlas.h"
#include "sound/effects.h"

namespace {

struct Muzzle {
    int32_t offsetX;
    int32_t offsetY;
    int32_t dx;  // three times the tank's step for the heading
    int32_t dy;
};

constexpr Muzzle MUZZLES[16] = {
    {14, -7, 0, -6},  {22, -6, 3, -6},  {28, -2, 6, -6},  {31, 4, 6, -3},
    {33, 12, 6, 0},   {33, 20, 6, 3},   {30, 29, 6, 6},   {24, 32, 3, 6},
    {14, 33, 0, 6},   {4, 30, -3, 6},   {-2, 27, -6, 6},  {-6, 20, -6, 3},
    {-7, 12, -6, 0},  {-4, 2, -6, -3},  {0, -2, -6, -6},  {6, -6, -3, -6},
};

constexpr int32_t SHELL_SIZE = 12;
// From the shell's corner to the point 14 pixels inside the tank's corner.
constexpr int32_t HIT_RANGE = 19;

constexpr uint32_t FIRE_KEYS[TANK_COUNT] = {INPUT_P1_FIRE, INPUT_P2_FIRE};

// A grid cell as the shell tests see it; the moves keep every tested point
// inside the grid, and anything outside would count as wall.
bool wallAt(int32_t column, int32_t row) {
    if (column < 0 || column >= MAZE_COLUMNS || row < 0 || row >= MAZE_ROWS) return true;
    return mazeGrid[column][row] == 1;
}

SoundObject* bounceSound(uint8_t owner) { return owner == 0 ? sndBounce : sndBounce2; }

void playBounce(const Shell& shell) {
    if (!soundEnabled) return;
    SoundObject* sound = bounceSound(shell.owner);
    stopSound(sound);
    playAt(sound, shell.x);
}

int32_t freeSlot() {
    for (int32_t slot = 0; slot < SHELL_COUNT; ++slot) {
        if (shells[slot].age == 0) return slot;
    }
    return -1;
}

void fire(uint8_t index) {
    Tank& tank = tanks[index];
    if ((inputMask & FIRE_KEYS[index]) == 0) return;
    if (tank.fireCooldown != 0 || tank.inFlight >= tank.capacity) return;
    // Within capacity a slot is always free; should one ever not be, the
    // shot is not taken at all rather than counted without a shell.
    const int32_t slot = freeSlot();
    if (slot < 0) return;
    if (soundEnabled) {
        stopSound(sndShoot);
        playAt(sndShoot, tank.x);
    }
    tank.fireCooldown = 1;
    tank.inFlight += 1;
    spawnShell(static_cast<uint8_t>(slot), index);
}

// Whether the shell bounced.
bool moveHorizontally(Shell& shell) {
    shell.x += shell.dx;
    // The middle of the leading edge, at the height from before this tick's
    // vertical move.
    const int32_t row = (shell.y - 26) / 32;
    // 639 rather than 640: no shell ever covers the last column, on purpose.
    const bool bounce = shell.x < 0 || shell.x + SHELL_SIZE > 639 ||
                        (shell.dx > 0 && wallAt((shell.x + SHELL_SIZE) / 32, row)) ||
                        (shell.dx < 0 && wallAt(shell.x / 32, row));
    if (!bounce) return false;
    shell.dx = -shell.dx;
    shell.x += shell.dx;
    return true;
}

bool moveVertically(Shell& shell) {
    shell.y += shell.dy;
    const int32_t column = (shell.x + 6) / 32;
    // The top edge is the playfield's, at y 32: a shell fired from a tank at
    // the top wall starts above it and bounces in place until it expires.
    // Kept on purpose.
    // 479 rather than 480: no shell ever covers the last row, on purpose.
    const bool bounce = shell.y < 32 || shell.y + SHELL_SIZE > 479 ||
                        (shell.dy > 0 && wallAt(column, (shell.y - 20) / 32)) ||
                        (shell.dy < 0 && wallAt(column, (shell.y - 32) / 32));
    if (!bounce) return false;
    shell.dy = -shell.dy;
    shell.y += shell.dy;
    return true;
}

}  // namespace

void checkHits() {
    for (int32_t index = 0; index < TANK_COUNT; ++index) {
        Tank& tank = tanks[index];
        for (Shell& shell : shells) {
            if (shell.age == 0) continue;
            // The owner is not spared: a tank can be hit by its own shell.
            if (!shellOverTank(shell, tank.x, tank.y)) continue;
            if (soundEnabled) {
                stopSound(sndHit);
                playAt(sndHit, tank.x);
            }
            shell.age = 0;
            const bool lastPoint = tank.health == 1;
            if (tank.health > 0) tank.health -= 1;
            tanks[shell.owner].inFlight -= 1;
            if (lastPoint) {
                if (soundEnabled) playAt(sndExplode, tank.x);
                gameState = STATE_GAME_OVER;
                // Tank 1 is tested last, so a double knock-out goes to player 1.
                winner = static_cast<uint8_t>(1 - index);
            }
        }
    }
}

void handleFire() {
    for (Tank& tank : tanks) {
        if (tank.fireCooldown != 0) {
            tank.fireCooldown += 1;
            if (tank.fireCooldown > FIRE_COOLDOWN_TICKS) tank.fireCooldown = 0;
        }
    }
    // Player 1's new shell already holds its slot when player 2 looks for one.
    fire(0);
    fire(1);
}

void spawnShell(uint8_t slot, uint8_t tank) { shells[slot] = shellFiredBy(tanks[tank], tank); }

Shell shellFiredBy(const Tank& firer, uint8_t owner) {
    Shell shell{};
    const Muzzle& muzzle = MUZZLES[firer.heading & 15];
    shell.age = 1;
    shell.owner = owner;
    shell.x = firer.x + muzzle.offsetX;
    shell.y = firer.y + muzzle.offsetY;
    shell.dx = muzzle.dx;
    shell.dy = muzzle.dy;
    if (shell.x < 0) shell.x = 0;
    if (shell.x > 627) shell.x = 627;
    // The top clamp is the screen's, not the playfield's: a shell may start
    // in the status strip.
    if (shell.y < 0) shell.y = 0;
    if (shell.y > 467) shell.y = 467;
    return shell;
}

int32_t moveShell(Shell& shell) {
    const int32_t across = moveHorizontally(shell) ? 1 : 0;
    return across + (moveVertically(shell) ? 1 : 0);
}

bool shellOverTank(const Shell& shell, int32_t tankX, int32_t tankY) {
    return nearerThan(shell.x, shell.y, tankX + 14, tankY + 14, HIT_RANGE);
}

void updateShells() {
    for (Shell& shell : shells) {
        if (shell.age == 0) continue;
        // The 255th tick is the last: the count wraps to 0, freeing the slot,
        // but the shell still moves and shows in this pass.
        if (shell.age == 255) tanks[shell.owner].inFlight -= 1;
        shell.age += 1;
        // Each bounce is heard where the shell ends up: a vertical bounce
        // leaves x as the horizontal move put it.
        for (int32_t bounces = moveShell(shell); bounces > 0; --bounces) playBounce(shell);
        // A copy that is dropped leaves just this shell out of the frame.
        copyToBackBuffer(shell.x, shell.y, spriteSurface, SPR_SHELL, plat::DDBLTFAST_SRCCOLORKEY);
    }
}
