/*
 * Exercises a shell's life from muzzle to hit or expiry, against a recorded list of sounds and
 * surface copies. The tests fill the global tanks, shells, mazeGrid and inputMask, call the play
 * steps directly and read the same globals back. An age of 0 marks a shell slot as free, while the
 * owner's inFlight count holds back further shots. handleFire fills slots, updateShells moves,
 * ages and draws their shells, and checkHits frees a slot on a hit, so the order of these calls
 * decides in which tick an effect shows.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "game/shells.h"
#include "game/tanks.h"
#include "support/match_fixture.h"
#include "render/atlas.h"

namespace {

using matchtest::MatchFixture;
using matchtest::play;
using matchtest::stop;
using Sounds = std::vector<std::string>;

class Shells : public ::testing::Test, public MatchFixture {
protected:
    // The play steps that move things, in the tick's order.
    void tick() {
        // Hits are tested before anything moves, so a shell that updateShells brings onto a tank
        // does its damage one tick later.
        checkHits();
        handleFire();
        steerTanks();
        updateShells();
        ++frameCounter;
    }

    // Raises the owner's inFlight along with filling the slot, because a hit is expected to bring
    // that count back down. The slot is overwritten whatever it held.
    void placeShell(int slot, uint8_t owner, int32_t x, int32_t y, int32_t dx, int32_t dy,
                    uint8_t age = 1) {
        shells[slot] = {x, y, dx, dy, owner, age};
        tanks[owner].inFlight += 1;
    }
};

TEST_F(Shells, MuzzlePositionAndVelocityForEveryHeading) {
    struct MuzzleCase {
        uint8_t heading;
        int32_t x, y, dx, dy;
    };
    // Tank at (300, 200).
    const MuzzleCase cases[] = {
        {0, 314, 193, 0, -6},  {1, 322, 194, 3, -6},  {2, 328, 198, 6, -6},
        {3, 331, 204, 6, -3},  {4, 333, 212, 6, 0},   {5, 333, 220, 6, 3},
        {6, 330, 229, 6, 6},   {7, 324, 232, 3, 6},   {8, 314, 233, 0, 6},
        {9, 304, 230, -3, 6},  {10, 298, 227, -6, 6}, {11, 294, 220, -6, 3},
        {12, 293, 212, -6, 0}, {13, 296, 202, -6, -3}, {14, 300, 198, -6, -6},
        {15, 306, 194, -3, -6},
    };
    tanks[1] = {300, 200, 0, 12, 1, 0, 0, 0};
    for (const MuzzleCase& c : cases) {
        tanks[1].heading = c.heading;
        // Spawns into the same slot for each heading; spawnShell takes the slot it is given, even
        // one still in use.
        spawnShell(7, 1);
        const Shell& shell = shells[7];
        EXPECT_EQ(shell.x, c.x) << "heading " << int(c.heading);
        EXPECT_EQ(shell.y, c.y) << "heading " << int(c.heading);
        EXPECT_EQ(shell.dx, c.dx) << "heading " << int(c.heading);
        EXPECT_EQ(shell.dy, c.dy) << "heading " << int(c.heading);
        EXPECT_EQ(shell.owner, 1);
        EXPECT_EQ(shell.age, 1);
    }
}

TEST_F(Shells, MuzzleIsClampedToTheScreen) {
    struct ClampCase {
        int32_t tankX, tankY;
        uint8_t heading;
        int32_t x, y;
    };
    // The limits 627 and 467 are 639 - 12 and 479 - 12, the furthest places updateShells also lets
    // a shell stand. Each axis is clamped by itself: (634, 212) becomes (627, 212). The upper
    // limit is screen row 0, not the arena's top at 32, so a shell can start in the strip above
    // the arena.
    const ClampCase cases[] = {
        {0, 441, 10, 0, 467},    // (-2, 468)
        {0, 300, 12, 0, 312},    // (-7, 312)
        {601, 441, 6, 627, 467},  // (631, 470)
        {601, 200, 4, 627, 212},  // (634, 212)
        {300, 441, 8, 314, 467},  // (314, 474)
        {300, 32, 0, 314, 25},    // above the playfield but on screen: kept
        {0, 32, 14, 0, 30},
    };
    for (const ClampCase& c : cases) {
        tanks[0] = {c.tankX, c.tankY, c.heading, 12, 1, 0, 0, 0};
        spawnShell(0, 0);
        EXPECT_EQ(shells[0].x, c.x) << c.tankX << "," << c.tankY << " heading " << int(c.heading);
        EXPECT_EQ(shells[0].y, c.y) << c.tankX << "," << c.tankY << " heading " << int(c.heading);
    }
}

TEST_F(Shells, HeldFireKeyFiresEvery20TicksUpToCapacity) {
    tanks[0].capacity = 3;
    inputMask = INPUT_P1_FIRE;
    std::vector<int> shots;
    // Without updateShells and checkHits no shell ever leaves, so inFlight only grows. The
    // cooldown reads 1 after the shot at t = 0 and 20 at t = 19, which lets the next shot go at t
    // = 20. At t = 60 it would allow a fourth, but three shells already fill the capacity.
    for (int t = 0; t < 70; ++t) {
        const uint8_t before = tanks[0].inFlight;
        handleFire();
        if (tanks[0].inFlight != before) shots.push_back(t);
        if (t == 19) {
            EXPECT_EQ(tanks[0].fireCooldown, 20);
        }
    }
    EXPECT_EQ(shots, (std::vector<int>{0, 20, 40}));
    EXPECT_EQ(shells[0].age, 1);
    EXPECT_EQ(shells[1].age, 1);
    EXPECT_EQ(shells[2].age, 1);
    EXPECT_EQ(shells[3].age, 0);
}

TEST_F(Shells, CapacityOneWaitsForTheShellToGo) {
    inputMask = INPUT_P1_FIRE;
    handleFire();
    EXPECT_EQ(tanks[0].inFlight, 1);
    // Thirty calls outlast the 20-tick cooldown, so the refusal here comes from the capacity
    // alone.
    for (int t = 0; t < 30; ++t) handleFire();
    EXPECT_EQ(tanks[0].inFlight, 1) << "the one shell is still flying";
    shells[0].age = 0;  // as a hit would
    tanks[0].inFlight = 0;
    handleFire();
    EXPECT_EQ(tanks[0].inFlight, 1);
    EXPECT_EQ(shells[0].age, 1);
}

TEST_F(Shells, BothPlayersFireInOneTickIntoTheLowestFreeSlots) {
    // The ages are set directly, not through placeShell, so that the occupied slots leave both
    // inFlight counts alone; counted, they could use up a tank's capacity and block its shot.
    shells[0].age = 9;
    shells[2].age = 9;
    inputMask = INPUT_P1_FIRE | INPUT_P2_FIRE;
    handleFire();
    EXPECT_EQ(shells[1].owner, 0);
    EXPECT_EQ(shells[1].age, 1);
    EXPECT_EQ(shells[3].owner, 1);
    EXPECT_EQ(shells[3].age, 1);
    EXPECT_EQ(tanks[0].fireCooldown, 1);
    EXPECT_EQ(tanks[1].fireCooldown, 1);
    // Player 2's shot cuts player 1's short: one sound, panned at tank 1.
    EXPECT_EQ(sounds, (Sounds{stop("shoot"), play("shoot", 100), stop("shoot"), play("shoot", 400)}));
}

TEST_F(Shells, SoundSwitchSilencesShotsBouncesAndHitsButNotTheGame) {
    soundEnabled = 0;
    inputMask = INPUT_P2_FIRE;
    handleFire();
    // This shell needs two updates to bounce: 620 goes to 626, then 632 + 12 passes 639. The next
    // one has no velocity and rests on tank 0's centre point until checkHits, showing that a shell
    // can also hit its owner.
    placeShell(5, 0, 620, 200, 6, 0);
    placeShell(6, 0, tanks[0].x + 14, tanks[0].y + 14, 0, 0);
    updateShells();
    updateShells();
    checkHits();
    EXPECT_EQ(tanks[1].inFlight, 1);
    EXPECT_EQ(shells[5].dx, -6);
    EXPECT_EQ(tanks[0].health, 11);
    EXPECT_TRUE(sounds.empty());
}

TEST_F(Shells, BouncesOffTheScreenEdgeWithTheOwnersSound) {
    placeShell(0, 0, 620, 200, 6, 0);
    placeShell(1, 1, 6, 300, -6, 0);
    updateShells();
    EXPECT_EQ(shells[0].x, 626);
    EXPECT_EQ(shells[1].x, 0);
    EXPECT_TRUE(sounds.empty());
    updateShells();  // 632 + 12 > 639 and -6 < 0: both come back
    EXPECT_EQ(shells[0].x, 626);
    EXPECT_EQ(shells[0].dx, -6);
    EXPECT_EQ(shells[1].x, 0);
    EXPECT_EQ(shells[1].dx, 6);
    EXPECT_EQ(sounds, (Sounds{stop("bounce"), play("bounce", 626), stop("bounce2"), play("bounce2", 0)}));
    // Drawn where the bounce left them.
    ASSERT_EQ(back.copies().size(), 4u);
    // Each update draws both shells, so copies 0 and 1 belong to the first call and 2 and 3 to the
    // bounce.
    EXPECT_EQ(back.copies()[2], (matchtest::Copy{626, 200, &sprites, SPR_SHELL, plat::DDBLTFAST_SRCCOLORKEY}));
    EXPECT_EQ(back.copies()[3], (matchtest::Copy{0, 300, &sprites, SPR_SHELL, plat::DDBLTFAST_SRCCOLORKEY}));
}

TEST_F(Shells, EdgesAndWallFacesBounce) {
    struct BounceCase {
        int32_t x, y, dx, dy;
        int wallColumn, wallRow;  // -1: none
        int32_t endX, endY, endDx, endDy;
    };
    // Grid cells are 32 pixels wide and rows start at screen row 32, so cell (10, 5) covers x 320
    // to 351 and y 192 to 223. The wall test looks at the middle of the leading edge: from x = 302
    // the step to 308 puts it at 320, inside the cell. A refused axis keeps its coordinate and
    // reverses its velocity, while the other axis still moves. In the last two cases, testing x at
    // the new height or y at the old x would give the opposite result.
    const BounceCase cases[] = {
        {300, 464, 0, 6, -1, -1, 300, 464, 0, -6},    // 470 + 12 > 479
        {300, 462, 0, 6, -1, -1, 300, 462, 0, -6},    // 468 + 12 = 480: would cover row 479
        {300, 461, 0, 6, -1, -1, 300, 467, 0, 6},     // 467 + 12 = 479 stays
        {622, 200, 6, 0, -1, -1, 622, 200, -6, 0},    // 628 + 12 = 640: would cover column 639
        {621, 200, 6, 0, -1, -1, 627, 200, 6, 0},     // 627 + 12 = 639 stays
        {300, 35, 0, -6, -1, -1, 300, 35, 0, 6},      // 29 < 32
        {302, 200, 6, 0, 10, 5, 302, 200, -6, 0},     // right edge middle (320, 206)
        {301, 200, 6, 0, 10, 5, 307, 200, 6, 0},      // (319, 206): not yet
        {356, 200, -6, 0, 10, 5, 356, 200, 6, 0},     // left edge middle (350, 206)
        {358, 200, -6, 0, 10, 5, 352, 200, -6, 0},    // (352, 206): not yet
        {300, 174, 0, 6, 9, 5, 300, 174, 0, -6},      // bottom middle (306, 192)
        {300, 229, 0, -6, 9, 5, 300, 229, 0, 6},      // top middle (306, 223)
        {300, 230, 0, -6, 9, 5, 300, 224, 0, -6},     // (306, 224): not yet
        {302, 185, 6, 6, 10, 5, 308, 191, 6, 6},      // x is tested at the old height
        {310, 174, 6, 6, 10, 5, 316, 174, 6, -6},     // y is tested at the new x
    };
    for (const BounceCase& c : cases) {
        // Clears the previous case's wall, which could otherwise turn this shell as well.
        std::memset(mazeGrid, 0, sizeof mazeGrid);
        if (c.wallColumn >= 0) mazeGrid[c.wallColumn][c.wallRow] = 1;
        shells[0] = {c.x, c.y, c.dx, c.dy, 0, 1};
        updateShells();
        EXPECT_EQ(shells[0].x, c.endX) << c.x << "," << c.y;
        EXPECT_EQ(shells[0].y, c.endY) << c.x << "," << c.y;
        EXPECT_EQ(shells[0].dx, c.endDx) << c.x << "," << c.y;
        EXPECT_EQ(shells[0].dy, c.endDy) << c.x << "," << c.y;
    }
}

TEST_F(Shells, InAWallCornerBothComponentsReverseAndTheSoundRestartsTwice) {
    mazeGrid[10][5] = 1;  // to the right
    mazeGrid[9][6] = 1;   // below
    // The x step puts the right edge's middle at (322, 212), in cell (10, 5). With x back at 304,
    // the y step puts the bottom's middle at (310, 224), in cell (9, 6). Each refusal restarts the
    // owner's sound by itself.
    placeShell(0, 1, 304, 206, 6, 6);
    updateShells();
    EXPECT_EQ(shells[0].x, 304);
    EXPECT_EQ(shells[0].y, 206);
    EXPECT_EQ(shells[0].dx, -6);
    EXPECT_EQ(shells[0].dy, -6);
    EXPECT_EQ(sounds,
              (Sounds{stop("bounce2"), play("bounce2", 304), stop("bounce2"), play("bounce2", 304)}));
}

TEST_F(Shells, OnePlayersBounceNeverStopsTheOthersSound) {
    // Slots are handled in rising order, so player 2's bounce falls between two of player 1's; the
    // third shell restarts "bounce" and leaves "bounce2" running.
    placeShell(0, 0, 626, 100, 6, 0);
    placeShell(1, 1, 626, 300, 6, 0);
    placeShell(2, 0, 626, 400, 6, 0);
    updateShells();
    EXPECT_EQ(sounds, (Sounds{stop("bounce"), play("bounce", 626), stop("bounce2"), play("bounce2", 626),
                              stop("bounce"), play("bounce", 626)}));
}

// A tank at the top of the arena facing up fires into the status strip: the
// shell bounces there every tick, hits nothing and lives its 255 ticks.
TEST_F(Shells, ShellAtY25BouncesInPlaceUntilItExpiresDrawnInItsLastTick) {
    tanks[0] = {300, 32, 0, 12, 1, 0, 0, 0};
    inputMask = INPUT_P1_FIRE;
    handleFire();
    inputMask = 0;
    ASSERT_EQ(shells[0].y, 25);
    // From y = 25 a step gives 19 or 31, both above row 32, so each tick reverses dy and leaves
    // the shell in place. Its x of 314 matches the tank's centre, but 25 is 21 away from the
    // centre's y of 46, just outside hitting range. Age starts at 1 and reads t + 1 after tick t,
    // until tick 255 leaves it at 0 and frees the slot.
    for (int t = 1; t <= 255; ++t) {
        sounds.clear();
        back.calls.clear();
        checkHits();
        updateShells();
        ASSERT_EQ(shells[0].y, 25) << "tick " << t;
        ASSERT_EQ(back.copies().size(), 1u) << "tick " << t;
        EXPECT_EQ(back.copies()[0].y, 25);
        EXPECT_EQ(sounds, (Sounds{stop("bounce"), play("bounce", 314)})) << "tick " << t;
        EXPECT_EQ(tanks[0].inFlight, t < 255 ? 1 : 0) << "tick " << t;
        EXPECT_EQ(shells[0].age, t < 255 ? t + 1 : 0) << "tick " << t;
    }
    EXPECT_EQ(tanks[0].health, 12);
    back.calls.clear();
    updateShells();
    EXPECT_TRUE(back.copies().empty()) << "gone after its last tick";
}

TEST_F(Shells, OwnShellComesBackAndHitsTheTankAtItsStart) {
    tanks[0] = {1, 33, 0, 12, 1, 0, 0, 0};
    tanks[1] = {601, 441, 12, 12, 1, 0, 0, 0};
    inputMask = INPUT_P1_FIRE;
    // The shell appears at (15, 26) and is turned back in this same tick, since updateShells runs
    // after handleFire. The tank's centre is (15, 47): at y = 26 the distance is 21, a miss, and
    // at y = 32 it is 15, so the third tick's checkHits takes the point.
    tick();
    inputMask = 0;
    EXPECT_EQ(shells[0].x, 15);
    EXPECT_EQ(shells[0].y, 26);
    EXPECT_EQ(shells[0].dy, 6);
    tick();
    EXPECT_EQ(shells[0].y, 32);
    EXPECT_EQ(tanks[0].health, 12);
    sounds.clear();
    tick();
    EXPECT_EQ(tanks[0].health, 11);
    EXPECT_EQ(tanks[0].inFlight, 0);
    EXPECT_EQ(shells[0].age, 0);
    EXPECT_EQ(sounds, (Sounds{stop("hit"), play("hit", 1)}));
    EXPECT_EQ(gameState, STATE_PLAYING);
}

TEST_F(Shells, HitTestIsUnder19OnEachAxisFromTheTanksCentre) {
    struct HitCase {
        int32_t x, y;
        bool hit;
    };
    // Tank 1 at (400, 300): centre test point (414, 314).
    const HitCase cases[] = {
        {414, 314, true},  {432, 314, true},  {433, 314, false}, {396, 314, true},
        {395, 314, false}, {414, 332, true},  {414, 333, false}, {414, 296, true},
        {414, 295, false}, {432, 332, true},  {433, 333, false},
    };
    for (const HitCase& c : cases) {
        tanks[1].health = 12;
        // Restored for each case, since a hit in the case before has brought it to 0.
        tanks[0].inFlight = 1;
        shells[4] = {c.x, c.y, 0, 0, 0, 7};
        checkHits();
        EXPECT_EQ(tanks[1].health, c.hit ? 11 : 12) << c.x << "," << c.y;
        EXPECT_EQ(shells[4].age, c.hit ? 0 : 7) << c.x << "," << c.y;
        EXPECT_EQ(tanks[0].inFlight, c.hit ? 0 : 1) << c.x << "," << c.y;
    }
}

TEST_F(Shells, TwoShellsInOneTickBothCount) {
    // One shell is the opponent's and one is tank 1's own; both cost it a point.
    placeShell(2, 0, 414, 314, 0, 0);
    placeShell(6, 1, 410, 310, 0, 0);
    checkHits();
    EXPECT_EQ(tanks[1].health, 10);
    EXPECT_EQ(shells[2].age, 0);
    EXPECT_EQ(shells[6].age, 0);
    EXPECT_EQ(tanks[0].inFlight, 0);
    EXPECT_EQ(tanks[1].inFlight, 0);
    EXPECT_EQ(sounds, (Sounds{stop("hit"), play("hit", 400), stop("hit"), play("hit", 400)}));
    EXPECT_EQ(gameState, STATE_PLAYING);
}

TEST_F(Shells, LastPointEndsTheMatchAndASecondHitStopsAtZero) {
    tanks[1].health = 1;
    placeShell(2, 0, 414, 314, 0, 0);
    placeShell(6, 1, 410, 310, 0, 0);
    // The first hit ends the match, yet the loop goes on to the second shell: its slot and
    // inFlight are still released and its hit sound plays, while health stays at 0 instead of
    // going below it.
    checkHits();
    EXPECT_EQ(tanks[1].health, 0);
    EXPECT_EQ(tanks[0].inFlight, 0);
    EXPECT_EQ(tanks[1].inFlight, 0);
    EXPECT_EQ(gameState, STATE_GAME_OVER);
    EXPECT_EQ(winner, 0);
    EXPECT_EQ(sounds, (Sounds{stop("hit"), play("hit", 400), play("explode", 400), stop("hit"),
                              play("hit", 400)}));
}

TEST_F(Shells, DoubleKnockOutGoesToPlayerOne) {
    // Starts at the wrong answer, so the 0 expected below must have been written by checkHits.
    // Slot 0 knocks out tank 0 first, which shows that the earlier knock-out does not decide the
    // winner.
    winner = 1;
    tanks[0].health = 1;
    tanks[1].health = 1;
    placeShell(0, 1, 114, 114, 0, 0);  // over tank 0
    placeShell(1, 0, 414, 314, 0, 0);  // over tank 1
    checkHits();
    EXPECT_EQ(tanks[0].health, 0);
    EXPECT_EQ(tanks[1].health, 0);
    EXPECT_EQ(gameState, STATE_GAME_OVER);
    EXPECT_EQ(winner, 0);
    // The second explosion is asked for but finds the first still sounding.
    EXPECT_EQ(sounds, (Sounds{stop("hit"), play("hit", 100), play("explode", 100), stop("hit"),
                              play("hit", 400)}));
}

TEST_F(Shells, ADroppedShellCopyLeavesOnlyThatShellOut) {
    placeShell(0, 0, 100, 300, 6, 0);
    placeShell(1, 0, 200, 300, 6, 0);
    // The results are used up one per copy call: the first shell is still drawing and tried again,
    // then fails for good and is given up. The second shell's copy is the third call and succeeds.
    back.results = {plat::DDERR_WASSTILLDRAWING, plat::DDERR_GENERIC};
    updateShells();
    ASSERT_EQ(back.copies().size(), 1u);
    EXPECT_EQ(back.copies()[0].x, 206);
    EXPECT_EQ(shells[0].x, 106) << "moved all the same";
    EXPECT_EQ(back.calls.size(), 3u);
}

}  // namespace
