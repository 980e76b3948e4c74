#include <gtest/gtest.h>

#include <tuple>

#include "game/probes.h"
#include "support/match_fixture.h"

namespace {

using matchtest::MatchFixture;

class Probes : public ::testing::Test, public MatchFixture {};

TEST_F(Probes, WorkedExampleReadsCells4_5And4_6) {
    tanks[0].x = 100;
    tanks[0].y = 200;
    EXPECT_EQ(probeWalls(0, 4), 0);
    for (auto [column, row, expected] : {std::tuple{4, 5, 1}, {4, 6, 1}, {5, 5, 0}, {3, 5, 0},
                                         {4, 7, 0}, {4, 4, 0}}) {
        mazeGrid[column][row] = 1;
        EXPECT_EQ(probeWalls(0, 4), expected) << column << "," << row;
        mazeGrid[column][row] = 0;
    }
}

TEST_F(Probes, ReadsOnlyTheProbedTanksPosition) {
    tanks[1].x = 100;
    tanks[1].y = 200;
    mazeGrid[4][6] = 1;
    EXPECT_EQ(probeWalls(1, 4), 1);
    EXPECT_EQ(probeWalls(0, 4), 0);  // tank 0 stands at (100, 100)
}

// At each limit of the arena the outermost probe lands on its first or last
// pixel row or column: inside the grid, so an empty grid lets the tank pass
// and a wall in exactly that edge cell stops it.
TEST_F(Probes, EdgeProbesLandInTheOuterCellsOfTheGrid) {
    struct EdgeCase {
        uint8_t heading;
        int32_t x, y;
        int32_t column, row;  // the cell the edge probe lands in
    };
    const EdgeCase cases[] = {
        {0, 100, 34, 3, 0},   // (7, -2) on screen row 32
        {3, 100, 33, 4, 0},   // (32, -1)
        {13, 100, 33, 3, 0},  // (7, -1)
        {14, 100, 34, 3, 0},  // (-1, -2)
        {9, 1, 200, 0, 6},    // (-1, 34) on screen column 0
        {15, 1, 200, 0, 5},   // (-1, 6)
        {10, 2, 200, 0, 5},   // (-2, 22)
        {11, 2, 200, 0, 5},   // (-2, 18)
        {12, 2, 200, 0, 5},   // (-2, 7)
        {13, 2, 200, 0, 6},   // (-2, 25)
        {14, 2, 200, 0, 5},   // (-2, 18)
        {4, 599, 200, 19, 5},  // (40, 7) on screen column 639
        {1, 600, 200, 19, 5},  // (39, 5)
        {7, 600, 200, 19, 6},  // (39, 27)
        {6, 100, 439, 3, 13},  // (22, 40) on screen row 479
        {7, 100, 439, 3, 13},  // (15, 40)
        {8, 100, 439, 3, 13},  // (7, 40)
        {9, 100, 439, 3, 13},  // (8, 40)
        {10, 100, 439, 3, 13},  // (-1, 40)
        {5, 100, 440, 4, 13},  // (33, 39)
        {11, 100, 440, 3, 13},  // (10, 39)
    };
    for (const EdgeCase& c : cases) {
        tanks[0].x = c.x;
        tanks[0].y = c.y;
        EXPECT_EQ(probeWalls(0, c.heading), 0) << "heading " << int(c.heading);
        mazeGrid[c.column][c.row] = 1;
        EXPECT_EQ(probeWalls(0, c.heading), 1) << "heading " << int(c.heading);
        EXPECT_EQ(probeWalls(0, c.heading), 1) << "the same answer when asked again";
        mazeGrid[c.column][c.row] = 0;
    }
}

TEST_F(Probes, OutsideTheGridCountsAsWallAndBadHeadingsAreBlocked) {
    struct OutsideCase {
        int32_t x, y;
        uint8_t heading;
    };
    const OutsideCase cases[] = {
        {-40, 200, 12},  // column -2
        {610, 200, 4},   // column 20
        {100, 0, 0},     // screen row -2: row -1
        {100, 450, 8},   // screen row 490: row 14
        {100, 200, 16},
        {100, 200, 255},
    };
    for (const OutsideCase& c : cases) {
        tanks[0].x = c.x;
        tanks[0].y = c.y;
        EXPECT_EQ(probeWalls(0, c.heading), 1) << c.x << "," << c.y << " heading " << int(c.heading);
    }
    tanks[0].x = 100;
    tanks[0].y = 200;
    EXPECT_EQ(probeWalls(2, 4), 1) << "no such tank";
}

}  // namespace
