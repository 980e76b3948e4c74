/*
 * Defines the game's shared state in static storage, whose zeroing leaves shell and smoke slots
 * free.
 */
#include "game/records.h"

Tank tanks[TANK_COUNT];
Shell shells[SHELL_COUNT];
MazeGrid mazeGrid;
Bonus bonus;
SmokePuff smokePuffs[SMOKE_COUNT];

uint32_t inputMask = 0;
// Needs its explicit start value, since zero would mean playing.
uint8_t gameState = GAME_STATE_AT_START;
int32_t frameCounter = 0;
int32_t gameOverTicks = 0;
uint8_t winner = 0;
int32_t keyIsDown = 0;
int32_t appActive = 0;
int32_t soundEnabled = SOUND_ENABLED_AT_START;
int32_t stereoSwap = STEREO_SWAP_AT_START;
