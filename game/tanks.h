// The tanks' steering: turning, driving forwards and backwards, stopped by
// the screen bounds, the maze walls and the other tank.
#pragma once

#include <cstdint>

void steerTanks();
// 1 when tank's proposed step (dx, dy) would bring the two tanks too close.
int32_t tanksTooClose(uint8_t tank, int32_t dx, int32_t dy);
