/*
 * Checks maze building, painting and the reset before a match, on a running display. Seeds with
 * mazes worked out beforehand are compared cell by cell and pixel by pixel, and 300 further seeds
 * are held to the general rules: free corners and a walkable path between them. The last two tests
 * cover what resetMatch clears or leaves alone, and a display lost halfway through painting. Each
 * tile of the sheet is filled with its own colour index, so one pixel of the background tells
 * which tile was painted there.
 */
#include <gtest/gtest.h>

#include <string>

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

// The maze each seed builds, worked out once: the generator's state after
// it, the kinds of wall and floor tile, and the rows from the top, column 0
// first, 1 a wall.
struct KnownMaze {
    uint32_t seed;
    // Catches an extra or missing draw even when the maze itself comes out right.
    uint32_t stateAfter;
    // Walls use tile wallKind itself, 0 to 11; floors use tile 12 + floorKind, 12 to 15.
    int wallKind;
    int floorKind;
    // Indexed by row and then column, the other way round from mazeGrid[column][row].
    const char* rows[MAZE_ROWS];
};
// Seeds 0 and 0x80000000 give the same maze, and their end states differ only in the top bit:
// 0xBAC6E9ED against 0x3AC6E9ED. The top bit of the state never reaches the numbers drawn.
const KnownMaze KNOWN_MAZES[] = {
    {0x00000000u, 0xBAC6E9EDu, 10, 1,
     {"01111111111100000000",
      "00000100000100000010",
      "00000110000101111110",
      "00000110000111111110",
      "00000110000100000110",
      "00000110000100000110",
      "00000110000100000110",
      "00000100000100000110",
      "00000000000100000110",
      "00011100000100000110",
      "00000000111111100110",
      "00000000000100000110",
      "00000000000100000110",
      "00000000000000000000"}},
    {0x00000001u, 0x96C590C5u, 9, 2,
     {"00000000000000000010",
      "01111111111111111010",
      "00000000000000000010",
      "00000000000000000010",
      "00000001001111110010",
      "00000111101000000010",
      "00000000000000000010",
      "00000000001000000110",
      "00000001011101111110",
      "00100001011000000010",
      "00100001011000010010",
      "00100001011000000000",
      "01111111111111100100",
      "00000000000000000000"}},
    {0x00000007u, 0xB79E595Fu, 6, 0,
     {"00000000000000000000",
      "00001000000000000001",
      "00000000000000001001",
      "00000000000001111111",
      "00000000000000001001",
      "00001000000000001001",
      "00001100000010001001",
      "00001100000000011001",
      "00001100001000011001",
      "00001000001000011001",
      "00001000000000010001",
      "00001000000000000001",
      "01001000000000011111",
      "00111111111111000000"}},
    {0x00003039u, 0x46D42D4Cu, 0, 3,
     {"00000000000000000000",
      "00000000000000000000",
      "00000000010001000001",
      "00000000000000000001",
      "01000000000000000001",
      "01001000010000000001",
      "01001000010100101111",
      "01001000010100000000",
      "01001000010100000100",
      "01001000010100000000",
      "01001000010100000000",
      "01001000010100000100",
      "01001000110100000100",
      "00000000000000000000"}},
    {0xFFFFFFFFu, 0x99A103E2u, 9, 3,
     {"00000000000000000000",
      "00100000000000000000",
      "00000000000000000000",
      "00000000000000000000",
      "00000000011111000000",
      "00100000000001000000",
      "10100000000001000000",
      "10100000000001000000",
      "10110000000001000000",
      "10110000000001000000",
      "10110000000001000110",
      "10110000000001100000",
      "11110010000001100000",
      "00000000000000000000"}},
    {0x80000000u, 0x3AC6E9EDu, 10, 1,
     {"01111111111100000000",
      "00000100000100000010",
      "00000110000101111110",
      "00000110000111111110",
      "00000110000100000110",
      "00000110000100000110",
      "00000110000100000110",
      "00000100000100000110",
      "00000000000100000110",
      "00011100000100000110",
      "00000000111111100110",
      "00000000000100000110",
      "00000000000100000110",
      "00000000000000000000"}},
    {0x00067932u, 0xD15412B1u, 0, 2,
     {"00000000000000000000",
      "00001111111111111110",
      "11011111000000000000",
      "00000000000000000000",
      "00000000000000000000",
      "00000000000000000000",
      "00110000000000000000",
      "10110001010000000000",
      "10110001010001000000",
      "00110000000001001110",
      "00010001000001000100",
      "00010001000000000100",
      "00110001000000000100",
      "00000000000000000000"}},
};

// A seed that is not listed fails the test but still returns a valid entry, the first, so the
// caller can run on without a null check.
const KnownMaze& knownMaze(uint32_t seed) {
    for (const KnownMaze& maze : KNOWN_MAZES)
        if (maze.seed == seed) return maze;
    ADD_FAILURE() << "no maze listed for seed " << seed;
    return KNOWN_MAZES[0];
}

class Maze : public ::testing::Test {
protected:
    // The display has to be started first, since the loop below paints into its sprite surface.
    void SetUp() override {
        testing_support::startDisplay();
        testing_support::resetGameRecords();
        // Tile k of the sheet painted in index 100 + k, so the background
        // tells which tile landed where.
        for (int k = 0; k < 17; ++k) fillRect(spriteSurface, SPR_TILE(k), uint8_t(100 + k));
    }
    void TearDown() override { testing_support::stopDisplay(); }
};

TEST_F(Maze, EachSeedBuildsItsKnownMaze) {
    for (const KnownMaze& known : KNOWN_MAZES) {
        seedRandom(known.seed);
        newGame();
        EXPECT_EQ(randomState, known.stateAfter) << "seed " << known.seed;
        for (int r = 0; r < MAZE_ROWS; ++r) {
            std::string row;
            // Writes the cell's number out in full, so a value other than 0 or 1 shows up as a
            // mismatch instead of passing for a wall.
            for (int c = 0; c < MAZE_COLUMNS; ++c) row += std::to_string(mazeGrid[c][r]);
            EXPECT_EQ(row, known.rows[r]) << "seed " << known.seed << " row " << r;
        }
        // The background shows exactly the maze, in the chosen kinds.
        for (int c = 0; c < MAZE_COLUMNS; ++c) {
            for (int r = 0; r < MAZE_ROWS; ++r) {
                int tile = mazeGrid[c][r] ? known.wallKind : 12 + known.floorKind;
                // One pixel inside each 32 by 32 tile is enough, as every tile is a single colour.
                // The extra 32 skips the strip above the maze: cell (0, 0) is read at (5, 39), and
                // with wall kind 10 a wall reads as 110.
                ASSERT_EQ(pixelAt(backgroundSurface, 32 * c + 5, 32 + 32 * r + 7), 100 + tile);
            }
        }
    }
}

// Runs many seeds without known answers and checks only what must hold for every maze.
TEST_F(Maze, CornersFreeAndJoinedSegmentsWithinLimits) {
    for (uint32_t seed = 0; seed < 300; ++seed) {
        seedRandom(seed);
        newGame();
        ASSERT_EQ(mazeGrid[0][0], 0);
        ASSERT_EQ(mazeGrid[19][13], 0);
        // A staircase path: a right-or-down walk over floor cells joins them.
        bool reach[20][14] = {};
        reach[0][0] = true;
        // A floor cell is reached if its left or upper neighbour is. Going column by column and
        // downwards settles both neighbours before the cell itself, so a single pass is enough.
        // Steps left or up are not tried, because the path is cut with right and down steps alone.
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

// Every record first gets a value unlike its start value, so a field that resetMatch fails to set,
// or sets when it should not, is seen.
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
    // Tank 0 starts one pixel in from the corner of cell (0, 0), which lies at (0, 32).
    EXPECT_EQ(tanks[0].y, 33);
    EXPECT_EQ(tanks[0].heading, 4);
    // Cell (19, 13) has its corner at (608, 448); tank 1 starts 7 pixels left of it and 7 above.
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
    // Shells, puffs and the item are switched off by zeroing one field each, the age, y or timer,
    // while their other fields keep the old values.
    EXPECT_EQ(shells[3].age, 0);
    EXPECT_EQ(shells[3].x, 10);
    EXPECT_EQ(smokePuffs[2].y, 0);
    EXPECT_EQ(smokePuffs[2].x, 99);
    EXPECT_EQ(bonus.timer, 0);
    EXPECT_EQ(bonus.column, 4);
    EXPECT_EQ(gameOverTicks, 0);
    // The last winner outlives the reset, unlike gameOverTicks.
    EXPECT_EQ(winner, 1);
}

// The maze takes 20 * 14 = 280 tile copies, so a loss at the 30th leaves most of it unpainted. The
// background can only be right at the end if the restore calls the hook that paints it again.
TEST_F(Maze, LossWhilePaintingStopsThePaintingButTheRestoreRepaintsTheMaze) {
    const KnownMaze& known = knownMaze(7);
    seedRandom(known.seed);
    // As start-up does: a reloaded background gets the maze painted again.
    afterBackgroundReload = [] { repaintMaze(); };
    // Without the bitmaps the restore cannot reload the sheet over our tiles.
    plat::setResource("BACK", plat::RT_BITMAP, nullptr, 0);
    // With the sheet's bitmap gone too, the painted tile colours stay, and the pixel check below
    // can still tell the tiles apart.
    plat::setResource("SPRITES", plat::RT_BITMAP, nullptr, 0);
    // A background in display memory, so that a lost display takes it away.
    backgroundSurface->Release();
    // The old background is released before this, because CreateSurface overwrites the only
    // pointer used for it here.
    plat::DDSURFACEDESC desc{};
    desc.dwSize = plat::DDSURFACEDESC_SIZE;
    desc.dwFlags = plat::DDSD_CAPS | plat::DDSD_WIDTH | plat::DDSD_HEIGHT;
    desc.ddsCaps.dwCaps = plat::DDSCAPS_OFFSCREENPLAIN;
    desc.dwWidth = 640;
    desc.dwHeight = 480;
    ASSERT_EQ(displayDevice->CreateSurface(&desc, &backgroundSurface, nullptr), plat::DD_OK);
    plat::faults().loseSurfacesAt = 30;  // the 30th tile copy finds the surfaces lost
    newGame();
    // Had the repaint built a new maze instead of painting the one in mazeGrid, the generator
    // would have moved past this state.
    EXPECT_EQ(randomState, known.stateAfter);  // the repaint draws nothing
    int tile = mazeGrid[19][13] ? known.wallKind : 12 + known.floorKind;
    // Looks at the bottom right cell, which is floor in every maze. Seed 7 has floor kind 0, so
    // tile 12 and colour 112 are expected.
    EXPECT_EQ(pixelAt(backgroundSurface, 32 * 19 + 3, 32 + 32 * 13 + 3), 100 + tile);
}

}  // namespace
