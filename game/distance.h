// The game's one test of nearness, used by the pick-up, the hits and the
// tanks' spacing: closer than a limit along both axes, a square rather than
// a circle.
#pragma once

#include <cstdint>

// How far apart a and b are along one axis.
constexpr int32_t axisDistance(int32_t a, int32_t b) { return a > b ? a - b : b - a; }

// Whether (ax, ay) and (bx, by) are less than `limit` apart along each axis.
constexpr bool nearerThan(int32_t ax, int32_t ay, int32_t bx, int32_t by, int32_t limit) {
    return axisDistance(ax, bx) < limit && axisDistance(ay, by) < limit;
}
