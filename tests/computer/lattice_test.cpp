// The lattice against the game's own mazes and rules.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "computer/lattice.h"
#include "game/maze.h"
#include "game/random.h"
#include "game/records.h"
#include "support/game_fixture.h"
#include "support/game_records.h"

namespace {

using computer::FieldFill;

class Lattice : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::startDisplay();
        testing_support::resetGameRecords();
    }
    void TearDown() override { testing_support::stopDisplay(); }

    // The driving time from (x, y) to the node at (goalX, goalY), the
    // lattice built for the maze now in mazeGrid.
    uint32_t ticksBetween(int32_t x, int32_t y, int32_t goalX, int32_t goalY) {
        computer::startLattice();
        EXPECT_TRUE(computer::buildLattice(computer::LATTICE_ROWS));
        std::vector<int> goals;
        computer::nodesNear(goalX, goalY, 0, goals);
        EXPECT_EQ(goals.size(), 1u);
        computer::startFill(*fill, goals, false);
        EXPECT_TRUE(computer::continueFill(*fill, computer::LATTICE_NODES));
        return computer::fieldAt(*computer::wholeField(*fill), x, y);
    }

    std::unique_ptr<FieldFill> fill = std::make_unique<FieldFill>();
};

TEST_F(Lattice, JoinsTheStartCornersOfTheGamesMazes) {
    // The rules let a tank drive from one start corner to the other in every
    // maze the game builds; some only with steps in between the eight main
    // headings, at the top and left edges.
    for (uint32_t seed = 1; seed <= 100; ++seed) {
        seedRandom(seed);
        newGame();
        const uint32_t ticks = ticksBetween(1, 33, 601, 441);
        EXPECT_NE(ticks, computer::UNREACHABLE) << "seed " << seed;
        // At most two pixels a tick along either axis.
        EXPECT_GE(ticks, 600u / 2) << "seed " << seed;
    }
}

TEST_F(Lattice, AWalledInPlaceReachesNothingOutside) {
    for (int column = 4; column <= 8; ++column)
        for (int row = 4; row <= 8; ++row)
            mazeGrid[column][row] = column == 4 || column == 8 || row == 4 || row == 8;
    // A tank in the middle cell of the box, the goal out in the open.
    EXPECT_EQ(ticksBetween(32 * 6 - 3, 32 * 6 + 29, 601, 441), computer::UNREACHABLE);
    mazeGrid[8][6] = 0;  // a door
    EXPECT_NE(ticksBetween(32 * 6 - 3, 32 * 6 + 29, 601, 441), computer::UNREACHABLE);
}

}  // namespace
