/*
 * Checks the rectangles that the SPR_ macros cut from the sprite sheet, without any display. One
 * test compares chosen frames of each kind with literal edges, and the other walks the whole tank
 * block to show that no two frames share a cell. Right and bottom edges are exclusive, so a width
 * is right minus left.
 */
#include <gtest/gtest.h>

#include "render/atlas.h"

namespace {

struct AtlasCase {
    const char* name;
    SpriteRect rect;
    int32_t left, top, right, bottom;
};

TEST(Atlas, RectanglesLieWhereTheSheetHasThem) {
    // Tank frames run sixteen to a row by h * 2 + t, and each p takes two rows. So (1, 9, 1) is
    // index 19 of its block: column 3 of row 3, at 117, 117.
    const AtlasCase cases[] = {
        {"tank 0 0 0", SPR_TANK(0, 0, 0), 0, 0, 39, 39},
        {"tank 0 7 1", SPR_TANK(0, 7, 1), 585, 0, 624, 39},
        {"tank 0 8 0", SPR_TANK(0, 8, 0), 0, 39, 39, 78},
        {"tank 1 4 1", SPR_TANK(1, 4, 1), 351, 78, 390, 117},
        {"tank 1 9 1", SPR_TANK(1, 9, 1), 117, 117, 156, 156},
        {"tank 1 15 1", SPR_TANK(1, 15, 1), 585, 117, 624, 156},
        {"tile 0", SPR_TILE(0), 0, 156, 32, 188},
        {"tile 15", SPR_TILE(15), 480, 156, 512, 188},
        {"tile 16", SPR_TILE(16), 512, 156, 544, 188},
        {"shell", SPR_SHELL, 0, 190, 12, 202},
        {"health 0", SPR_HEALTH(0), 15, 188, 30, 201},
        {"health 1", SPR_HEALTH(1), 37, 188, 52, 201},
        {"capacity 0", SPR_CAPACITY(0), 58, 189, 70, 201},
        {"capacity 1", SPR_CAPACITY(1), 71, 189, 83, 201},
        {"banner 0", SPR_BANNER(0), 0, 201, 408, 226},
        {"banner 1", SPR_BANNER(1), 0, 228, 408, 253},
        {"smoke 0", SPR_SMOKE(0), 415, 201, 442, 228},
        {"smoke 1", SPR_SMOKE(1), 444, 201, 471, 228},
        {"explosion 0", SPR_EXPLOSION(0), 474, 203, 498, 227},
        {"explosion 3", SPR_EXPLOSION(3), 546, 203, 570, 227},
        {"prompt", SPR_PROMPT, 414, 234, 612, 250},
    };
    for (const AtlasCase& c : cases) {
        EXPECT_EQ(c.rect.left, c.left) << c.name;
        EXPECT_EQ(c.rect.top, c.top) << c.name;
        EXPECT_EQ(c.rect.right, c.right) << c.name;
        EXPECT_EQ(c.rect.bottom, c.bottom) << c.name;
    }
}

TEST(Atlas, EveryTankFrameIsItsOwn39By39CellOfTheSheet) {
    // Two p, sixteen h and two t make 64 frames for 4 by 16 cells, so with no repeats the block is
    // exactly filled.
    bool seen[4][16] = {};
    for (int p = 0; p < 2; ++p) {
        for (int h = 0; h < 16; ++h) {
            for (int t = 0; t < 2; ++t) {
                const SpriteRect r = SPR_TANK(p, h, t);
                // These stop the test at once, because a rectangle past the block would index
                // beyond the array below.
                ASSERT_EQ(r.right - r.left, 39);
                ASSERT_EQ(r.bottom - r.top, 39);
                ASSERT_EQ(r.left % 39, 0);
                ASSERT_EQ(r.top % 39, 0);
                ASSERT_LE(r.right, 624);
                ASSERT_LE(r.bottom, 156);
                bool& cell = seen[r.top / 39][r.left / 39];
                EXPECT_FALSE(cell) << p << " " << h << " " << t;
                cell = true;
            }
        }
    }
}

}  // namespace
