// Whether a tank's next step in a direction runs into a maze wall.
#pragma once

#include <cstdint>

// 0 when the way is free, 1 when a wall (or anything outside the grid) blocks
// the step of tank `tank` in direction `heading`.
int32_t probeWalls(uint8_t tank, uint8_t heading);
// The same test for a tank whose image has its top-left corner at (x, y).
int32_t probeWallsAt(int32_t x, int32_t y, uint8_t heading);
