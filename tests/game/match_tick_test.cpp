// The match steps as the frame tick runs them.
#include <gtest/gtest.h>

#include "app/tick.h"
#include "display/display.h"
#include "game/records.h"
#include "support/game_fixture.h"
#include "support/game_records.h"

namespace {

class MatchTick : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::startDisplay();
        testing_support::resetGameRecords();
        tanks[0] = {100, 100, 4, 1, 1, 0, 0, 0};
        tanks[1] = {400, 300, 12, 12, 1, 2, 0, 0};
        shells[0] = {114, 114, 6, 0, 1, 50};  // over tank 0: its last point
        shells[1] = {300, 400, 6, 0, 1, 50};  // elsewhere in flight
        inputMask = INPUT_P1_FIRE | INPUT_P1_FORWARD | INPUT_P2_FIRE;
        frameCounter = 3;
        gameState = STATE_PLAYING;
    }
    void TearDown() override { testing_support::stopDisplay(); }
};

TEST_F(MatchTick, TheDecidingTickAlsoRunsTheGameOverSteps) {
    runFrame();
    EXPECT_EQ(gameState, STATE_GAME_OVER);
    EXPECT_EQ(winner, 1);
    EXPECT_EQ(gameOverTicks, 1);
    EXPECT_EQ(tanks[0].health, 0);
    EXPECT_EQ(tanks[1].inFlight, 1);
    // The rest of the play tick ran: tank 0 fired into the slot the hit had
    // just freed, then drove, and every shell moved and aged twice, once in
    // each block.
    EXPECT_EQ(tanks[0].x, 102);
    EXPECT_EQ(tanks[0].fireCooldown, 1);
    EXPECT_EQ(shells[0].owner, 0);
    EXPECT_EQ(shells[0].x, 100 + 33 + 12) << "fired from where tank 0 stood before it drove";
    EXPECT_EQ(shells[0].age, 3);
    EXPECT_EQ(shells[1].x, 312);
    EXPECT_EQ(shells[1].age, 52);
}

TEST_F(MatchTick, AfterTheMatchOnlyTheShellsGoOn) {
    gameState = STATE_GAME_OVER;
    tanks[0].health = 0;
    runFrame();
    EXPECT_EQ(tanks[0].x, 100) << "no steering";
    EXPECT_EQ(tanks[0].fireCooldown, 0) << "no firing";
    EXPECT_EQ(tanks[1].inFlight, 2);
    EXPECT_EQ(shells[0].age, 51) << "no hits: the shell passes over the tank";
    EXPECT_EQ(shells[0].x, 120);
    EXPECT_EQ(shells[2].age, 0);
}

}  // namespace
