#include <gtest/gtest.h>

#include "game/maze_model.h"
#include "display/display.h"
#include "game/maze.h"
#include "game/random.h"
#include "game/records.h"
#include "platform/soft/faults.h"
#include "platform/kernel.h"
#include "render/atlas.h"
#include "support/game_fixture.h"
#include "support/game_records.h"
#include "platform/soft/resources.h"

namespace {

using testing_support::fillRect;
using testing_support::pixelAt;

class Maze : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::startDisplay();
        testing_support::resetGameRecords();
        // Tile k of the sheet painted in index 100 + k, so the background
        // tells which tile landed where.
        for (int k = 0; k < 17; ++k) fillRect(spriteSurface, SPR_TILE(k), uint8_t(100 + k));
    }
    void TearDown() override { testing_support::stopDisplay(); }
};

TEST_F(Maze, MatchesTheRulesForManySeeds) {
    for (uint32_t seed : {0u, 1u, 7u, 12345u, 0xFFFFFFFFu, 0x80000000u, 424242u}) {
        uint32_t modelState = seed;
        ModelMaze model = buildModelMaze(modelState);
        seedRandom(seed);
        newGame();
        EXPECT_EQ(randomState, modelState) << "seed " << seed;
        EXPECT_EQ(model.draws, 80 + model.pathDraws + 2);
        EXPECT_GE(model.pathDraws, 32);
        for (int c = 0; c < 20; ++c)
            for (int r = 0; r < 14; ++r)
                ASSERT_EQ(mazeGrid[c][r], model.cells[c][r]) << "seed " << seed << " cell " << c << "," << r;
        // The background shows exactly the maze, in the chosen kinds.
        for (int c = 0; c < 20; ++c) {
            for (int r = 0; r < 14; ++r) {
                int tile = mazeGrid[c][r] ? model.wallKind : 12 + model.floorKind;
                ASSERT_EQ(pixelAt(backgroundSurface, 32 * c + 5, 32 + 32 * r + 7), 100 + tile);
            }
        }
    }
}

TEST_F(Maze, CornersFreeAndJoinedSegmentsWithinLimits) {
    for (uint32_t seed = 0; seed < 300; ++seed) {
        seedRandom(seed);
        newGame();
        ASSERT_EQ(mazeGrid[0][0], 0);
        ASSERT_EQ(mazeGrid[19][13], 0);
        // A staircase path: a right-or-down walk over floor cells joins them.
        bool reach[20][14] = {};
        reach[0][0] = true;
        for (int c = 0; c < 20; ++c)
            for (int r = 0; r < 14; ++r)
                if (mazeGrid[c][r] == 0 && ((c > 0 && reach[c - 1][r]) || (r > 0 && reach[c][r - 1])))
                    reach[c][r] = true;
        ASSERT_TRUE(reach[19][13]) << "seed " << seed;
        for (int c = 0; c < 20; ++c)
            for (int r = 0; r < 14; ++r) ASSERT_TRUE(mazeGrid[c][r] == 0 || mazeGrid[c][r] == 1);
        // Row 13 holds walls only from horizontal segments, so never in column 19;
        // column 19 only from vertical ones, so never in row 13.
        EXPECT_EQ(mazeGrid[19][13], 0);
    }
}

TEST_F(Maze, ResetMatchSetsStartValuesAndKeepsTheRest) {
    tanks[0] = {300, 200, 7, 3, 4, 2, 1, 9};
    tanks[1] = {50, 60, 1, 0, 5, 1, 0, 0};
    shells[3] = {10, 20, 3, -3, 1, 77};
    smokePuffs[2] = {99, 140};
    bonus = {4, 5, 120};
    gameOverTicks = 333;
    winner = 1;
    resetMatch();
    EXPECT_EQ(tanks[0].x, 1);
    EXPECT_EQ(tanks[0].y, 33);
    EXPECT_EQ(tanks[0].heading, 4);
    EXPECT_EQ(tanks[1].x, 601);
    EXPECT_EQ(tanks[1].y, 441);
    EXPECT_EQ(tanks[1].heading, 12);
    for (const Tank& t : tanks) {
        EXPECT_EQ(t.health, 12);
        EXPECT_EQ(t.capacity, 1);
        EXPECT_EQ(t.inFlight, 0);
    }
    EXPECT_EQ(tanks[0].treadFrame, 1);   // carried over
    EXPECT_EQ(tanks[0].fireCooldown, 9); // still counting
    EXPECT_EQ(shells[3].age, 0);
    EXPECT_EQ(shells[3].x, 10);
    EXPECT_EQ(smokePuffs[2].y, 0);
    EXPECT_EQ(smokePuffs[2].x, 99);
    EXPECT_EQ(bonus.timer, 0);
    EXPECT_EQ(bonus.column, 4);
    EXPECT_EQ(gameOverTicks, 0);
    EXPECT_EQ(winner, 1);
}

TEST_F(Maze, LossWhilePaintingStopsThePaintingButTheRestoreRepaintsTheMaze) {
    seedRandom(7);
    uint32_t modelState = 7;
    ModelMaze model = buildModelMaze(modelState);
    // As start-up does: a reloaded background gets the maze painted again.
    afterBackgroundReload = [] { repaintMaze(); };
    // Without the bitmaps the restore cannot reload the sheet over our tiles.
    plat::setResource("BACK", plat::RT_BITMAP, nullptr, 0);
    plat::setResource("SPRITES", plat::RT_BITMAP, nullptr, 0);
    // A background in display memory, so that a lost display takes it away.
    backgroundSurface->Release();
    plat::DDSURFACEDESC desc{};
    desc.dwSize = plat::DDSURFACEDESC_SIZE;
    desc.dwFlags = plat::DDSD_CAPS | plat::DDSD_WIDTH | plat::DDSD_HEIGHT;
    desc.ddsCaps.dwCaps = plat::DDSCAPS_OFFSCREENPLAIN;
    desc.dwWidth = 640;
    desc.dwHeight = 480;
    ASSERT_EQ(displayDevice->CreateSurface(&desc, &backgroundSurface, nullptr), plat::DD_OK);
    plat::faults().loseSurfacesAt = 30;  // the 30th tile copy finds the surfaces lost
    newGame();
    EXPECT_EQ(randomState, modelState);  // the repaint draws nothing
    int tile = mazeGrid[19][13] ? model.wallKind : 12 + model.floorKind;
    EXPECT_EQ(pixelAt(backgroundSurface, 32 * 19 + 3, 32 + 32 * 13 + 3), 100 + tile);
}

}  // namespace
