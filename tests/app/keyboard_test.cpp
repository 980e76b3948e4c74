/*
 * Sends window messages straight to windowProc and checks the global state they change: the input
 * mask, the key-down flag, the sound switches, the match and the active flag. The fixture starts
 * the display, resets the game records and enters the playing state before each test, since all of
 * this state is shared. Within a test the messages build on one another, so their order matters.
 */
#include <gtest/gtest.h>

#include "app/keyboard.h"
#include "app/startup.h"
#include "display/display.h"
#include "game/maze.h"
#include "game/records.h"
#include "support/game_fixture.h"
#include "support/game_records.h"

namespace {

using namespace plat;

class Keyboard : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::startDisplay();
        testing_support::resetGameRecords();
        gameState = STATE_PLAYING;
    }
    void TearDown() override { testing_support::stopDisplay(); }
    static void press(WPARAM key) { windowProc(nullptr, WM_KEYDOWN, key, 1); }
    // The message's last argument is what Windows sends for a key going up: a repeat count of 1
    // with the top two bits set. A press passes just the count, so a repeat here looks the same as
    // a first press.
    static void release(WPARAM key) { windowProc(nullptr, WM_KEYUP, key, 0xC0000001); }
};

TEST_F(Keyboard, GameKeysSetAndClearTheirOwnBits) {
    struct Case {
        WPARAM key;
        uint32_t bit;
    };
    const Case cases[] = {
        {'G', INPUT_P1_TURN_RIGHT},   {'C', INPUT_P1_BACKWARD},  {'D', INPUT_P1_TURN_LEFT},
        {'R', INPUT_P1_FORWARD},      {'A', INPUT_P1_FIRE},      {VK_RIGHT, INPUT_P2_TURN_RIGHT},
        {VK_DOWN, INPUT_P2_BACKWARD}, {VK_LEFT, INPUT_P2_TURN_LEFT}, {VK_UP, INPUT_P2_FORWARD},
        {VK_RETURN, INPUT_P2_FIRE},
    };
    // Every other bit, so that both set and clear neighbours are seen.
    const uint32_t someHeld = INPUT_P1_TURN_RIGHT | INPUT_P1_TURN_LEFT | INPUT_P1_FIRE |
                              INPUT_P2_BACKWARD | INPUT_P2_FORWARD;
    for (const Case& c : cases) {
        inputMask = someHeld & ~c.bit;  // other bits set must stay as they are
        // The key's own bit is clear at this point, so the first press has to set it and the
        // release has to bring back exactly this value.
        uint32_t others = inputMask;
        press(c.key);
        EXPECT_EQ(inputMask, others | c.bit) << c.key;
        press(c.key);  // auto-repeat changes nothing
        EXPECT_EQ(inputMask, others | c.bit);
        release(c.key);
        EXPECT_EQ(inputMask, others);
        release(c.key);
        EXPECT_EQ(inputMask, others);
    }
}

TEST_F(Keyboard, KeyIsDownFollowsTheLatestKeyMessage) {
    press('Q');  // a key of no use still counts
    EXPECT_EQ(keyIsDown, 1);
    press(VK_UP);
    release('Q');
    EXPECT_EQ(keyIsDown, 0);  // although Up is still held
    EXPECT_EQ(inputMask, INPUT_P2_FORWARD);
    press(VK_UP);  // its next repeat
    EXPECT_EQ(keyIsDown, 1);
}

// The first expectation of each switch needs it to be 1 after SetUp.
TEST_F(Keyboard, SoundAndStereoSwitchesFlipBetweenOneAndZero) {
    press(VK_F2);
    EXPECT_EQ(soundEnabled, 0);
    press(VK_F2);  // a repeat toggles again
    EXPECT_EQ(soundEnabled, 1);
    release(VK_F2);
    EXPECT_EQ(soundEnabled, 1);
    press(VK_F3);
    EXPECT_EQ(stereoSwap, 0);
    // A plain negation would turn 5 into 0, and 1 - 5 would give -4; the expected 1 rules out
    // both.
    stereoSwap = 5;  // anything but 1 counts as off
    press(VK_F3);
    EXPECT_EQ(stereoSwap, 1);
    EXPECT_EQ(inputMask, 0u);
}

TEST_F(Keyboard, F1StartsAFreshMatchInEveryPlayState) {
    for (uint8_t state : {STATE_PLAYING, STATE_GAME_OVER}) {
        gameState = state;
        // Compared as a difference, because the count carries over from one round of the loop to
        // the next.
        uint32_t before = mazesBuilt;
        // These values differ from those of a fresh match, so the checks below fail if F1 leaves
        // them alone.
        tanks[0].health = 3;
        gameOverTicks = 250;
        inputMask = INPUT_P1_FIRE;
        press(VK_F1);
        EXPECT_EQ(gameState, STATE_PLAYING);
        EXPECT_EQ(mazesBuilt, before + 1);
        EXPECT_EQ(tanks[0].health, 12);
        EXPECT_EQ(gameOverTicks, 0);
        EXPECT_EQ(inputMask, INPUT_P1_FIRE);  // the mask is never reset
        release(VK_F1);
    }
}

TEST_F(Keyboard, ActivationAndCursor) {
    windowProc(nullptr, WM_ACTIVATEAPP, 1, 0);
    EXPECT_EQ(appActive, 1);
    windowProc(nullptr, WM_ACTIVATEAPP, 0, 0);
    EXPECT_EQ(appActive, 0);
    EXPECT_EQ(windowProc(nullptr, WM_SETCURSOR, 0, 0), 1);
}

}  // namespace
