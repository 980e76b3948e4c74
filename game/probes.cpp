#include "game/probes.h"

#include "game/records.h"

namespace {

struct ProbePoint {
    int32_t dx;
    int32_t dy;
};

// Three points just outside the 39 x 39 footprint on the side the tank moves
// towards, tested in this order. The table is not symmetric on purpose:
// heading 13 is not heading 3 mirrored, nor 9 heading 7.
constexpr ProbePoint PROBE_POINTS[16][3] = {
    {{7, -2}, {19, -2}, {31, -2}},    // 0 up
    {{15, -2}, {28, -2}, {39, 5}},    // 1
    {{24, -2}, {40, -1}, {40, 16}},   // 2 up and right
    {{32, -1}, {40, 8}, {40, 22}},    // 3
    {{40, 7}, {40, 19}, {40, 31}},    // 4 right
    {{40, 15}, {40, 28}, {33, 39}},   // 5
    {{40, 24}, {40, 39}, {22, 40}},   // 6 down and right
    {{15, 40}, {30, 40}, {39, 27}},   // 7
    {{7, 40}, {19, 40}, {31, 40}},    // 8 down
    {{-1, 34}, {8, 40}, {26, 40}},    // 9
    {{-2, 22}, {-1, 40}, {18, 40}},   // 10 down and left
    {{-2, 18}, {-2, 29}, {10, 39}},   // 11
    {{-2, 7}, {-2, 19}, {-2, 31}},    // 12 left
    {{-2, 25}, {-2, 9}, {7, -1}},     // 13
    {{-1, -2}, {19, -2}, {-2, 18}},   // 14 up and left
    {{-1, 6}, {12, -2}, {25, -2}},    // 15
};

}  // namespace

int32_t probeWalls(uint8_t tank, uint8_t heading) {
    if (tank >= TANK_COUNT) return 1;
    return probeWallsAt(tanks[tank].x, tanks[tank].y, heading);
}

int32_t probeWallsAt(int32_t x, int32_t y, uint8_t heading) {
    if (heading > 15) return 1;
    for (const ProbePoint& point : PROBE_POINTS[heading]) {
        // Division truncates toward zero: -31 to -1 still land in column or row 0.
        const int32_t column = (x + point.dx) / 32;
        const int32_t row = (y + point.dy - 32) / 32;
        // Nothing outside the grid is read; it counts as wall.
        if (column < 0 || column >= MAZE_COLUMNS || row < 0 || row >= MAZE_ROWS) return 1;
        if (mazeGrid[column][row] != 0) return 1;
    }
    return 0;
}
