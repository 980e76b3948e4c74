// The records and counters every part of the game shares. They live for the
// whole run, zero at program start but for the three start values below;
// resetMatch gives them their match start values. Nothing is ever allocated
// for them. The rest of the game's state (the random generator, the maze's
// bookkeeping, the title effects, the pacing) lives beside the code that
// owns it; app/snapshot.h gathers all of it.
#pragma once

#include <cstdint>

constexpr int TANK_COUNT = 2;
constexpr int SHELL_COUNT = 10;
constexpr int SMOKE_COUNT = 10;
constexpr int MAZE_COLUMNS = 20;
constexpr int MAZE_ROWS = 14;

constexpr uint8_t STATE_PLAYING = 0;
constexpr uint8_t STATE_TITLE = 1;
constexpr uint8_t STATE_GAME_OVER = 2;

// What the state and the two switches hold when the program starts.
constexpr uint8_t GAME_STATE_AT_START = STATE_TITLE;
constexpr int32_t SOUND_ENABLED_AT_START = 1;
constexpr int32_t STEREO_SWAP_AT_START = 1;  // swapped on purpose: see playAt

// Index 0 is player 1 (yellow, starts top left), 1 is player 2 (red, bottom
// right). x and y are the top-left corner of the tank's 39 x 39 image.
struct Tank {
    int32_t x;
    int32_t y;
    uint8_t heading;
    uint8_t health;
    uint8_t capacity;
    uint8_t inFlight;
    uint8_t treadFrame;
    uint8_t fireCooldown;
};

// age 0 marks a free slot.
struct Shell {
    int32_t x;
    int32_t y;
    int32_t dx;
    int32_t dy;
    uint8_t owner;
    uint8_t age;
};

// timer 0 means no item on the field.
struct Bonus {
    uint8_t column;
    uint8_t row;
    int32_t timer;
};

// y 0 marks a free record.
struct SmokePuff {
    int32_t x;
    int32_t y;
};

// [column][row]; 0 floor, 1 wall. Cell (c, r) covers x 32c to 32c + 31 and
// y 32 + 32r to 63 + 32r, below the 32-pixel status strip.
using MazeGrid = int32_t[MAZE_COLUMNS][MAZE_ROWS];

extern Tank tanks[TANK_COUNT];
extern Shell shells[SHELL_COUNT];
extern MazeGrid mazeGrid;
extern Bonus bonus;
extern SmokePuff smokePuffs[SMOKE_COUNT];

// The bits of inputMask: each is set while its game key is held.
constexpr uint32_t INPUT_P1_TURN_RIGHT = 0x001;
constexpr uint32_t INPUT_P1_BACKWARD = 0x002;
constexpr uint32_t INPUT_P1_TURN_LEFT = 0x004;
constexpr uint32_t INPUT_P1_FORWARD = 0x008;
constexpr uint32_t INPUT_P1_FIRE = 0x010;
constexpr uint32_t INPUT_P2_TURN_RIGHT = 0x020;
constexpr uint32_t INPUT_P2_BACKWARD = 0x040;
constexpr uint32_t INPUT_P2_TURN_LEFT = 0x080;
constexpr uint32_t INPUT_P2_FORWARD = 0x100;
constexpr uint32_t INPUT_P2_FIRE = 0x200;

extern uint32_t inputMask;
extern uint8_t gameState;
extern int32_t frameCounter;
extern int32_t gameOverTicks;
extern uint8_t winner;
extern int32_t keyIsDown;
extern int32_t appActive;
extern int32_t soundEnabled;
extern int32_t stereoSwap;
