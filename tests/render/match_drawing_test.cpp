/*
 * Checks what drawTanks and drawStatusBar copy to the back buffer, and in which order, from the
 * tank records. Each test sets records or queues copy results, draws, then compares the copies
 * that landed with a list built by hand. Results are used up one per attempt, and once the queue
 * is empty copies succeed.
 */
#include <gtest/gtest.h>

#include "support/match_fixture.h"
#include "render/atlas.h"
#include "render/match.h"

namespace {

using matchtest::Copy;
using matchtest::MatchFixture;
using Copies = std::vector<Copy>;

class MatchDrawing : public ::testing::Test, public MatchFixture {
protected:
    Copy sprite(int32_t x, int32_t y, SpriteRect rect) {
        return {x, y, &sprites, rect, plat::DDBLTFAST_SRCCOLORKEY};
    }
    // Expected copies for one player in drawing order: health pips 10 pixels apart, then capacity
    // balls 5 apart. Player 1's start 320 further right, so its health begins at 455 and its balls
    // at 590.
    Copies pips(int player, int health, int capacity) {
        Copies expected;
        for (int i = 0; i < health; ++i) {
            expected.push_back(sprite(135 + 320 * player + 10 * i, 10, SPR_HEALTH(player)));
        }
        for (int j = 0; j < capacity; ++j) {
            expected.push_back(sprite(270 + 320 * player + 5 * j, 10, SPR_CAPACITY(player)));
        }
        return expected;
    }
};

TEST_F(MatchDrawing, TanksAreDrawnInOrderSoTankOneCoversTankZero) {
    tanks[0] = {300, 200, 3, 12, 1, 0, 0, 0};
    // The third field picks the heading and the seventh the second frame of the pair, so 9 and 1
    // give the literal rectangle at 117, 117 expected below.
    tanks[1] = {320, 210, 9, 12, 1, 0, 1, 0};  // overlapping
    drawTanks();
    EXPECT_EQ(back.copies(), (Copies{sprite(300, 200, SPR_TANK(0, 3, 0)),
                                   sprite(320, 210, {117, 117, 156, 156})}));
}

TEST_F(MatchDrawing, ADroppedTankCopyLeavesTheOtherUndrawn) {
    struct FailCase {
        std::deque<plat::HRESULT> results;
        size_t drawn;
        int32_t restores;
    };
    // In the first case two busy replies are spent on tank 0, whose third attempt succeeds, so
    // both tanks land.
    const FailCase cases[] = {
        {{plat::DDERR_WASSTILLDRAWING, plat::DDERR_WASSTILLDRAWING}, 2, 0},  // retried
        {{plat::DDERR_GENERIC}, 0, 0},
        {{plat::DDERR_SURFACELOST}, 0, 1},         // restore fails: dropped
        {{plat::DD_OK, plat::DDERR_GENERIC}, 1, 0},
    };
    for (const FailCase& c : cases) {
        back.calls.clear();
        back.results = c.results;
        // The count adds up across draws, so each case starts it from zero.
        primary.restores = 0;
        drawTanks();
        EXPECT_EQ(back.copies().size(), c.drawn);
        EXPECT_EQ(primary.restores, c.restores);
    }
}

TEST_F(MatchDrawing, StatusBarAtTheStartOfAMatch) {
    drawStatusBar();
    Copies expected = pips(0, 12, 1);
    const Copies second = pips(1, 12, 1);
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(back.copies(), expected);
    // Copies 0 to 11 are player 0's health, 12 its ball, 13 to 24 player 1's health and 25 its
    // ball. The last health pip is at 135 + 11 * 10 = 245.
    EXPECT_EQ(back.copies()[11].x, 245);
    EXPECT_EQ(back.copies()[12].x, 270);
    EXPECT_EQ(back.copies()[13].x, 455);
    EXPECT_EQ(back.copies()[24].x, 565);
    EXPECT_EQ(back.copies()[25].x, 590);
}

TEST_F(MatchDrawing, StatusBarCountsFollowTheRecords) {
    struct BarCase {
        uint8_t health0, capacity0, health1, capacity1;
    };
    const BarCase cases[] = {
        {0, 2, 7, 5},   // a destroyed tank still shows its balls
        {12, 5, 0, 1},
        {1, 1, 12, 5},
    };
    for (const BarCase& c : cases) {
        back.calls.clear();
        tanks[0].health = c.health0;
        tanks[0].capacity = c.capacity0;
        tanks[1].health = c.health1;
        tanks[1].capacity = c.capacity1;
        drawStatusBar();
        Copies expected = pips(0, c.health0, c.capacity0);
        const Copies second = pips(1, c.health1, c.capacity1);
        expected.insert(expected.end(), second.begin(), second.end());
        EXPECT_EQ(back.copies(), expected) << int(c.health0) << " " << int(c.health1);
    }
    // Capacity 5 for player 2: balls at 590 to 610, the last ending at 621.
    EXPECT_EQ(back.copies().back().x, 610);
}

TEST_F(MatchDrawing, ADroppedPipEndsTheWholeBarForTheTick) {
    // Five replies cover four copies: two succeed, the third succeeds on its retry, and the fourth
    // fails and ends the bar.
    back.results = {plat::DD_OK, plat::DD_OK, plat::DDERR_WASSTILLDRAWING, plat::DD_OK,
                    plat::DDERR_GENERIC};
    drawStatusBar();
    EXPECT_EQ(back.copies().size(), 3u) << "neither player's remaining pips are drawn";
    back.calls.clear();
    drawStatusBar();
    // The queue is now empty, so both players get 12 pips and one ball: 26 copies.
    EXPECT_EQ(back.copies().size(), 26u) << "the next tick draws everything again";
}

}  // namespace
