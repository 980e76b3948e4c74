#include <gtest/gtest.h>

#include "game/tanks.h"
#include "support/match_fixture.h"

namespace {

using matchtest::MatchFixture;

class Steering : public ::testing::Test, public MatchFixture {};

struct StepCase {
    uint8_t heading;
    int32_t x, y;
    int32_t endX, endY;
};

TEST_F(Steering, EachHeadingStepsByItsOwnWholePixelStep) {
    const StepCase cases[] = {
        {0, 300, 200, 300, 198},  {1, 300, 200, 301, 198},  {2, 300, 200, 302, 198},
        {3, 300, 200, 302, 199},  {4, 300, 200, 302, 200},  {5, 300, 200, 302, 201},
        {6, 300, 200, 302, 202},  {7, 300, 200, 301, 202},  {8, 300, 200, 300, 202},
        {9, 300, 200, 299, 202},  {10, 300, 200, 298, 202}, {11, 300, 200, 298, 201},
        {12, 300, 200, 298, 200}, {13, 300, 200, 298, 199}, {14, 300, 200, 298, 198},
        {15, 300, 200, 299, 198},
    };
    tanks[1].x = 10;  // out of the way
    tanks[1].y = 440;
    for (const StepCase& c : cases) {
        tanks[0].heading = c.heading;
        tanks[0].x = c.x;
        tanks[0].y = c.y;
        inputMask = INPUT_P1_FORWARD;
        steerTanks();
        EXPECT_EQ(tanks[0].x, c.endX) << "heading " << int(c.heading);
        EXPECT_EQ(tanks[0].y, c.endY) << "heading " << int(c.heading);
    }
}

TEST_F(Steering, ScreenBoundsStopTheStepAtTheLimits) {
    const StepCase cases[] = {
        {4, 599, 200, 601, 200},  // right: x < 600
        {4, 600, 200, 600, 200},
        {4, 601, 200, 601, 200},
        {1, 600, 200, 601, 198},  // x < 601 for a one-pixel step
        {7, 600, 200, 601, 202},
        {0, 34, 34, 34, 32},      // up: y > 33
        {0, 34, 33, 34, 33},
        {3, 300, 33, 302, 32},    // y > 32 for a one-pixel step
        {13, 300, 33, 298, 32},
        {8, 300, 439, 300, 441},  // down: y < 440
        {8, 300, 440, 300, 440},
        {5, 300, 440, 302, 441},  // y < 441 for a one-pixel step
        {5, 300, 441, 300, 441},
        {12, 2, 200, 0, 200},     // left: x > 1
        {12, 1, 200, 1, 200},
        {9, 1, 200, 0, 202},      // x > 0 for a one-pixel step
        {9, 0, 200, 0, 200},
        {6, 599, 439, 601, 441},  // both limits reached at once
        {14, 1, 200, 1, 200},     // one axis out of range stops the whole step
    };
    tanks[1].x = 300;
    tanks[1].y = 300;
    for (const StepCase& c : cases) {
        tanks[0].heading = c.heading;
        tanks[0].x = c.x;
        tanks[0].y = c.y;
        inputMask = INPUT_P1_FORWARD;
        steerTanks();
        EXPECT_EQ(tanks[0].x, c.endX) << "heading " << int(c.heading) << " at " << c.x << "," << c.y;
        EXPECT_EQ(tanks[0].y, c.endY) << "heading " << int(c.heading) << " at " << c.x << "," << c.y;
    }
}

TEST_F(Steering, TurnsOnlyOnEveryFourthTickAndWrapsAround) {
    struct TurnCase {
        int32_t frame;
        uint32_t keys;
        uint8_t heading0, heading1;  // start headings
        uint8_t end0, end1;
    };
    const TurnCase cases[] = {
        {1, INPUT_P1_TURN_RIGHT | INPUT_P2_TURN_LEFT, 4, 12, 5, 11},
        {5, INPUT_P1_TURN_LEFT | INPUT_P2_TURN_RIGHT, 4, 12, 3, 13},
        {0, INPUT_P1_TURN_RIGHT | INPUT_P2_TURN_LEFT, 4, 12, 4, 12},
        {2, INPUT_P1_TURN_RIGHT | INPUT_P2_TURN_LEFT, 4, 12, 4, 12},
        {3, INPUT_P1_TURN_RIGHT | INPUT_P2_TURN_LEFT, 4, 12, 4, 12},
        {-3, INPUT_P1_TURN_RIGHT | INPUT_P2_TURN_LEFT, 4, 12, 4, 12},  // the remainder is -3, not 1
        {1, INPUT_P1_TURN_LEFT | INPUT_P2_TURN_LEFT, 0, 0, 15, 15},
        {1, INPUT_P1_TURN_RIGHT | INPUT_P2_TURN_RIGHT, 15, 15, 0, 0},
        {1, INPUT_P1_TURN_LEFT | INPUT_P1_TURN_RIGHT | INPUT_P2_TURN_LEFT | INPUT_P2_TURN_RIGHT, 7, 9, 7, 9},  // both held cancel
    };
    for (const TurnCase& c : cases) {
        tanks[0].heading = c.heading0;
        tanks[1].heading = c.heading1;
        frameCounter = c.frame;
        inputMask = c.keys;
        steerTanks();
        EXPECT_EQ(tanks[0].heading, c.end0) << "frame " << c.frame;
        EXPECT_EQ(tanks[1].heading, c.end1) << "frame " << c.frame;
    }
}

TEST_F(Steering, HeldTurnKeyTurnsAFullCircleIn64Ticks) {
    inputMask = INPUT_P2_TURN_RIGHT;
    for (frameCounter = 0; frameCounter < 64; ++frameCounter) {
        steerTanks();
        EXPECT_EQ(tanks[1].heading, (12 + (frameCounter + 3) / 4) % 16) << frameCounter;
    }
    EXPECT_EQ(tanks[1].heading, 12);
}

TEST_F(Steering, TreadsRunWhileADriveKeyIsHeldEvenWhenBlocked) {
    tanks[0].x = 601;  // against the right edge, facing it
    tanks[0].heading = 4;
    tanks[1].treadFrame = 1;
    inputMask = INPUT_P1_FORWARD;
    const uint8_t expected[] = {1, 0, 1, 0};
    for (uint8_t frame : expected) {
        steerTanks();
        EXPECT_EQ(tanks[0].treadFrame, frame);
        EXPECT_EQ(tanks[0].x, 601);
    }
    EXPECT_EQ(tanks[1].treadFrame, 1) << "an idle tank's treads stand still";
}

TEST_F(Steering, ReversingProbesTheOppositeHeadingAndKeepsTheStoredOne) {
    // Tank 0 at (100, 100) faces a wall to its right (column 4, row 2).
    mazeGrid[4][2] = 1;
    struct ReverseCase {
        uint32_t keys;
        int32_t endX;
        uint8_t tread;
    };
    const ReverseCase cases[] = {
        {INPUT_P1_FORWARD, 100, 1},              // blocked by the wall
        {INPUT_P1_BACKWARD, 98, 1},                  // the way behind is free
        {INPUT_P1_FORWARD | INPUT_P1_BACKWARD, 98, 1},     // backward wins
    };
    for (const ReverseCase& c : cases) {
        tanks[0].x = 100;
        tanks[0].heading = 4;
        tanks[0].treadFrame = 0;
        inputMask = c.keys;
        steerTanks();
        EXPECT_EQ(tanks[0].x, c.endX) << c.keys;
        EXPECT_EQ(tanks[0].y, 100);
        EXPECT_EQ(tanks[0].heading, 4);
        EXPECT_EQ(tanks[0].treadFrame, c.tread);
    }
    // Backing into a wall is refused just the same.
    tanks[0].x = 100;
    tanks[0].heading = 12;
    inputMask = INPUT_P1_BACKWARD;
    steerTanks();
    EXPECT_EQ(tanks[0].x, 100);
    EXPECT_EQ(tanks[0].heading, 12);
    // Player 2's backward key does the same for tank 1.
    inputMask = INPUT_P2_BACKWARD;
    steerTanks();
    EXPECT_EQ(tanks[1].x, 402);
    EXPECT_EQ(tanks[1].heading, 12);
}

TEST_F(Steering, WallsStopTheWholeStepWithoutSliding) {
    // Heading 2 (up and right) with a wall only above: no move along x either.
    tanks[0].x = 100;
    tanks[0].y = 97;  // probe (24, -2) lands in row 1, column 3
    tanks[0].heading = 2;
    mazeGrid[3][1] = 1;
    inputMask = INPUT_P1_FORWARD;
    steerTanks();
    EXPECT_EQ(tanks[0].x, 100);
    EXPECT_EQ(tanks[0].y, 97);
}

TEST(TanksTooClose, BothDifferencesMustBeUnder25) {
    struct SpacingCase {
        uint8_t tank;
        int32_t x0, y0, x1, y1, dx, dy;
        int32_t expected;
    };
    const SpacingCase cases[] = {
        {0, 100, 100, 127, 100, 2, 0, 0},    // 25 apart after the step
        {0, 100, 100, 126, 100, 2, 0, 1},    // 24
        {0, 100, 100, 125, 100, 0, 2, 0},    // level, 25 apart: free to pass
        {0, 100, 100, 110, 124, 0, -2, 0},   // y difference grows to 26
        {0, 100, 100, 110, 126, 0, 2, 1},
        {1, 100, 100, 126, 100, -2, 0, 1},   // the mover's position is offset
        {1, 100, 100, 126, 100, 2, 0, 0},
        {1, 100, 100, 76, 126, 0, -2, 1},    // 24 and 24
        {1, 100, 100, 76, 128, 0, -2, 0},    // 24 and 26
        {2, 100, 100, 100, 100, 0, 0, 0},    // no such tank
    };
    for (const SpacingCase& c : cases) {
        tanks[0].x = c.x0;
        tanks[0].y = c.y0;
        tanks[1].x = c.x1;
        tanks[1].y = c.y1;
        EXPECT_EQ(tanksTooClose(c.tank, c.dx, c.dy), c.expected)
            << int(c.tank) << ": " << c.x0 << "," << c.y0 << " / " << c.x1 << "," << c.y1;
    }
}

TEST_F(Steering, OnlyTheTankThatComesTooCloseIsStopped) {
    tanks[0] = {100, 100, 4, 12, 1, 0, 0, 0};
    tanks[1] = {124, 100, 4, 12, 1, 0, 0, 0};  // already 24 apart; tank 1 drives away
    inputMask = INPUT_P1_FORWARD | INPUT_P2_FORWARD;
    steerTanks();
    EXPECT_EQ(tanks[0].x, 100);
    EXPECT_EQ(tanks[1].x, 126);
}

TEST_F(Steering, TankOneSeesWhereTankZeroHasJustMoved) {
    tanks[0] = {100, 100, 4, 12, 1, 0, 0, 0};
    tanks[1] = {128, 100, 12, 12, 1, 0, 0, 0};
    inputMask = INPUT_P1_FORWARD | INPUT_P2_FORWARD;
    steerTanks();
    EXPECT_EQ(tanks[0].x, 102);  // 26 apart
    EXPECT_EQ(tanks[1].x, 128);  // 126 would be 24 from tank 0's new place
}

}  // namespace
