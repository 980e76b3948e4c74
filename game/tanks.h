// The tanks' steering: turning, driving forwards and backwards, stopped by
// the screen bounds, the maze walls and the other tank.
#pragma once

#include <cstdint>

struct TankStep {
    int32_t dx;
    int32_t dy;
};

// One whole-pixel step per heading, deliberately not normalised: the
// diagonals cover more ground per tick.
constexpr TankStep TANK_STEPS[16] = {
    {0, -2}, {1, -2}, {2, -2}, {2, -1}, {2, 0},  {2, 1},  {2, 2},  {1, 2},
    {0, 2},  {-1, 2}, {-2, 2}, {-2, 1}, {-2, 0}, {-2, -1}, {-2, -2}, {-1, -2},
};

// Where a tank's corner may be.
constexpr int32_t TANK_MIN_X = 0;
constexpr int32_t TANK_MAX_X = 601;  // 601 + 39 = 640
constexpr int32_t TANK_MIN_Y = 32;   // below the status strip
constexpr int32_t TANK_MAX_Y = 441;  // 441 + 39 = 480

// Closer than this on both axes is too close: the 39-pixel images may
// overlap by up to 14.
constexpr int32_t TANK_SPACING = 25;

void steerTanks();
// 1 when tank's proposed step (dx, dy) would bring the two tanks too close.
int32_t tanksTooClose(uint8_t tank, int32_t dx, int32_t dy);
// Whether a tank at (x, y) may take its step in `heading` as far as the
// screen bounds and the maze walls go (the other tank is tanksTooClose's).
bool stepClear(int32_t x, int32_t y, uint8_t heading);
