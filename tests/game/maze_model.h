// An independent model of the maze rules, for checking the game's own.
#pragma once

#include <array>
#include <cstdint>
#include <string>

// What buildModelMaze made, with counts of the numbers it drew: draws counts them all, pathDraws
// only those spent on the corner-to-corner walk.
struct ModelMaze {
    std::array<std::array<int, 14>, 20> cells{};  // [column][row]
    int floorKind = 0;
    int wallKind = 0;
    int draws = 0;
    int pathDraws = 0;
};

// Moves the caller's state on, so it can be compared with the game's afterwards. The order of
// draws is part of the rules: four per segment, then the walk, then floor before wall.
inline ModelMaze buildModelMaze(uint32_t& state) {
    ModelMaze m;
    auto draw = [&] {
        state = state * 214013u + 2531011u;
        ++m.draws;
        return static_cast<int>((state >> 16) & 0x7FFF);
    };
    for (int i = 0; i < 20; ++i) {
        // Kind 0 lays no wall but still uses up its four draws.
        int kind = draw() % 3, length = draw() % 18 + 1, column = draw() % 20, row = draw() % 14;
        for (int k = 0; k < length; ++k) {
            if (kind == 1 && column + k <= 18) m.cells[column + k][row] = 1;
            if (kind == 2 && row + k <= 12) m.cells[column][row + k] = 1;
        }
    }
    m.cells[0][0] = m.cells[19][13] = 0;
    int c = 0, r = 0;
    while (c < 19 || r < 13) {
        // At the right or bottom edge a draw may move nothing, so the walk takes at least 19 + 13
        // = 32 draws.
        int d = draw() % 2;
        ++m.pathDraws;
        if (d == 0 && c < 19) m.cells[++c][r] = 0;
        else if (d == 1 && r < 13) m.cells[c][++r] = 0;
    }
    m.floorKind = draw() % 4;
    m.wallKind = draw() % 12;
    return m;
}

inline std::string modelRow(const ModelMaze& m, int row) {
    std::string s;
    for (int c = 0; c < 20; ++c) s += m.cells[c][row] ? '1' : '0';
    return s;
}
