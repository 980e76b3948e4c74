/*
 * Checks the bonus item's life: when a spawn is tried, where it lands, how long it is drawn and
 * which tanks may collect it. Each test sets the game's global records directly, runs updateBonus
 * or checkBonusPickup, then reads back the records, the copies made into the back surface and the
 * sound log. Spawn cells are random, so those tests seed the generator and work out the cell
 * before the update draws it.
 */
#include <gtest/gtest.h>

#include "game/bonus.h"
#include "game/random.h"
#include "support/match_fixture.h"
#include "render/atlas.h"

namespace {

using matchtest::MatchFixture;
using matchtest::play;
using Sounds = std::vector<std::string>;

class BonusItem : public ::testing::Test, public MatchFixture {
protected:
    // The cell the next spawn attempt will draw, without using up the draws.
    std::pair<int, int> nextSpawnCell() {
        // The two draws must come in the order the spawn makes them, column first, and the state
        // is put back so that updateBonus draws the same numbers again.
        const uint32_t saved = randomState;
        const int column = nextRandom() % 20;
        const int row = nextRandom() % 14;
        randomState = saved;
        return {column, row};
    }

    // Row 0 of the maze starts 32 pixels down the screen, hence row + 1: cell (5, 5) is drawn at
    // (160, 192).
    matchtest::Copy tokenAt(int column, int row) {
        return {32 * column, 32 * (row + 1), &sprites, SPR_TILE(16), plat::DDBLTFAST_SRCCOLORKEY};
    }
};

TEST_F(BonusItem, SpawnAttemptsComeOnlyWhenTheCounterLeaves1AndNoItemIsOut) {
    struct SpawnCase {
        int32_t frame;
        int32_t timer;
        bool attempt;
    };
    // An attempt needs a frame whose remainder by 640 is 1 and a timer of 0. Frame 641 leaves 1,
    // but -639 leaves -639, since C++ remainders take the sign of the dividend.
    const SpawnCase cases[] = {
        {1, 0, true},   {641, 0, true}, {-639, 0, false}, {0, 0, false},
        {2, 0, false},  {640, 0, false}, {1, 5, false},
    };
    for (const SpawnCase& c : cases) {
        seedRandom(12345);
        frameCounter = c.frame;
        bonus.timer = c.timer;
        updateBonus();
        // An attempt draws from the generator, so a state that has moved off the seed shows that
        // one was made, even when the cell drawn is a wall.
        EXPECT_EQ(randomState != 12345, c.attempt) << "frame " << c.frame << " timer " << c.timer;
    }
}

TEST_F(BonusItem, SpawnOnFloorLivesAndDrawsAtItsCell) {
    seedRandom(777);
    const auto [column, row] = nextSpawnCell();
    frameCounter = 1;
    updateBonus();
    EXPECT_EQ(bonus.column, column);
    EXPECT_EQ(bonus.row, row);
    EXPECT_EQ(bonus.timer, 349) << "set to 350 and counted down in the same step";
    ASSERT_EQ(back.copies().size(), 1u);
    EXPECT_EQ(back.copies()[0], tokenAt(column, row));
}

TEST_F(BonusItem, SpawnOnAWallPlacesNothingButKeepsTheCell) {
    seedRandom(4242);
    const auto [column, row] = nextSpawnCell();
    mazeGrid[column][row] = 1;
    frameCounter = 1;
    updateBonus();
    EXPECT_EQ(bonus.column, column);
    EXPECT_EQ(bonus.row, row);
    EXPECT_EQ(bonus.timer, 0);
    EXPECT_TRUE(back.copies().empty());
    // The next attempt is 640 ticks later.
    std::vector<int32_t> attempts;
    // The game's own frameCounter is the loop variable, so each pass is one tick.
    for (frameCounter = 2; frameCounter <= 1281; ++frameCounter) {
        const uint32_t before = randomState;
        updateBonus();
        if (randomState != before) attempts.push_back(frameCounter);
        // Clears whatever an attempt has just placed, so that every tick starts with no item out
        // and only the frame decides.
        bonus.timer = 0;
    }
    EXPECT_EQ(attempts, (std::vector<int32_t>{641, 1281}));
}

TEST_F(BonusItem, ItemUnderATankIsDrawnOnceAndCollectedAtOnce) {
    seedRandom(99);
    const auto [column, row] = nextSpawnCell();
    // Puts the tank's corner on the cell's corner, well inside the pick-up range, so the item is
    // taken in the very update that spawns it.
    tanks[1].x = 32 * column;
    tanks[1].y = 32 * (row + 1);
    frameCounter = 1;
    updateBonus();
    EXPECT_EQ(back.copies().size(), 1u);
    EXPECT_EQ(bonus.timer, 0);
    EXPECT_EQ(tanks[1].capacity, 2);
    EXPECT_EQ(sounds, (Sounds{play("bonus", tanks[1].x)}));
    // Only copies from the second update should count below; frame 2 is no spawn frame, so none is
    // expected.
    back.calls.clear();
    frameCounter = 2;
    updateBonus();
    EXPECT_TRUE(back.copies().empty());
}

TEST_F(BonusItem, LivesExactly350DrawnTicksAndCountsOnItsLast) {
    bonus = {5, 5, 350};
    for (int t = 0; t < 350; ++t) updateBonus();
    EXPECT_EQ(back.copies().size(), 350u);
    EXPECT_EQ(bonus.timer, 0);
    updateBonus();
    EXPECT_EQ(back.copies().size(), 350u);

    // Taken on the tick its timer reaches 0, it still counts.
    bonus = {5, 5, 1};
    // (160, 192) is the corner of cell (5, 5), where the item lies.
    tanks[0].x = 160;
    tanks[0].y = 192;
    updateBonus();
    EXPECT_EQ(tanks[0].capacity, 2);
    EXPECT_EQ(sounds, (Sounds{play("bonus", 160)}));
}

TEST_F(BonusItem, PickUpRangeIsUnder16FromThePointFourInsideTheTank) {
    struct RangeCase {
        int32_t x, y;
        bool taken;
    };
    // Item at cell (5, 5): top-left corner (160, 192); the tank's corner
    // plus 4 must come within 15 on each axis.
    const RangeCase cases[] = {
        {156, 188, true},  {171, 188, true},  {172, 188, false}, {141, 188, true},
        {140, 188, false}, {156, 203, true},  {156, 204, false}, {156, 173, true},
        {156, 172, false},
    };
    // With x = 171 the point is 175, 15 from the item's 160, and it is taken; 172 gives 16 and is
    // not. On the other side 141 gives -15 and 140 gives -16. The item and the capacity are set
    // afresh because a pick-up changes both.
    for (const RangeCase& c : cases) {
        bonus = {5, 5, 100};
        tanks[0].x = c.x;
        tanks[0].y = c.y;
        tanks[0].capacity = 1;
        checkBonusPickup();
        EXPECT_EQ(tanks[0].capacity, c.taken ? 2 : 1) << c.x << "," << c.y;
        EXPECT_EQ(bonus.timer, c.taken ? 0 : 100) << c.x << "," << c.y;
    }
}

TEST_F(BonusItem, BothTanksInRangeBothCollectOneSoundIsHeard) {
    bonus = {5, 5, 100};
    // The fifth value is the capacity: it goes from 2 to 3 here, while tank 1 stays at its limit
    // of 5.
    tanks[0] = {156, 188, 4, 12, 2, 0, 0, 0};
    tanks[1] = {160, 192, 12, 12, 5, 0, 0, 0};  // at 5 already: gains nothing
    updateBonus();
    EXPECT_EQ(tanks[0].capacity, 3);
    EXPECT_EQ(tanks[1].capacity, 5);
    EXPECT_EQ(bonus.timer, 0);
    // Not stopped first: tank 1's request finds tank 0's sound still playing.
    EXPECT_EQ(sounds, (Sounds{play("bonus", 156)}));
}

TEST_F(BonusItem, CapacityFiveStillTakesTheItemAndSoundIgnoresTheSwitch) {
    soundEnabled = 0;
    bonus = {5, 5, 100};
    tanks[0] = {160, 192, 4, 12, 5, 0, 0, 0};
    checkBonusPickup();
    EXPECT_EQ(tanks[0].capacity, 5);
    EXPECT_EQ(bonus.timer, 0);
    EXPECT_EQ(sounds, (Sounds{play("bonus", 160)}));
}

TEST_F(BonusItem, ADroppedCopyStillLetsTheTankCollect) {
    bonus = {5, 5, 100};
    tanks[0].x = 160;
    tanks[0].y = 192;
    // Makes the one copy of this update fail, which must not keep the pick-up check from running.
    back.results = {plat::DDERR_GENERIC};
    updateBonus();
    EXPECT_TRUE(back.copies().empty());
    EXPECT_EQ(tanks[0].capacity, 2);
}

}  // namespace
