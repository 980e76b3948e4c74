/*
 * Puts the game's global records into a known state for tests. One function clears them in place;
 * the other reads the loser's current position, so it belongs after the reset and after the tanks
 * are placed.
 */
#include "game_records.h"

#include "app/tick.h"
#include "game/maze.h"
#include "game/random.h"
#include "game/records.h"
#include "render/title.h"

namespace testing_support {

void resetGameRecords() {
    for (Tank& tank : tanks) tank = {};
    for (Shell& shell : shells) shell = {};
    for (auto& column : mazeGrid)
        for (int32_t& cell : column) cell = 0;
    bonus = {};
    for (SmokePuff& puff : smokePuffs) puff = {};
    inputMask = 0;
    gameState = GAME_STATE_AT_START;
    frameCounter = 0;
    gameOverTicks = 0;
    winner = 0;
    keyIsDown = 0;
    appActive = 0;
    soundEnabled = SOUND_ENABLED_AT_START;
    stereoSwap = STEREO_SWAP_AT_START;

    randomState = 0;
    mazesBuilt = 0;
    currentWallKind = 0;
    currentFloorKind = 0;
    lastTickTime = 0;
    for (plat::PALETTEENTRY& entry : cycleEntries) entry = {};
    wavePhase = 0;
    spinPhase = 0;
}

void lastPointNext(int loser) {
    Tank& target = tanks[loser];
    target.health = 1;
    for (Shell& s : shells) {
        // An age of 0 marks a free slot. When none is free, no shell is placed, though the
        // target's health is already down to 1.
        if (s.age != 0) continue;
        s = Shell{target.x + 19, target.y + 19, 0, 0, static_cast<uint8_t>(1 - loser), 1};
        ++tanks[1 - loser].inFlight;
        return;
    }
}

}  // namespace testing_support
