/*
 * Sends keys and window messages through a ComputerSeat while the computer plays player 2, and
 * checks both the seat's answer and what the driver behind it was asked.
 */
#include "drivers/computer_seat.h"

#include <gtest/gtest.h>

#include <vector>

#include "computer/computer.h"
#include "platform/window.h"

namespace {

using namespace plat;

// What the driver behind the seat was handed.
struct Behind : Driver {
    // Says yes to everything, so a false from the seat can only be the seat's own answer.
    bool backendMessage(UINT message, WPARAM wParam) override {
        asked.push_back({message, wParam});
        return true;
    }
    std::vector<std::pair<UINT, WPARAM>> asked;
};

TEST(ComputerSeat, TheKeyboardsKeysOfTheComputersTankDoNothingAndTheRestGoOnBehind) {
    std::vector<computer::Seat> seats;
    std::string why;
    ASSERT_TRUE(computer::addSeat("2:3", seats, why)) << why;
    computer::startComputers(seats, 7);
    Behind behind;
    drivers::ComputerSeat seat(&behind);
    struct Case {
        UINT message;
        WPARAM key;
        bool reaches;
    };
    // VK_UP gets false and is not asked behind; 'R' is asked once and its true comes back.
    // Releases follow the same rule as presses.
    const Case cases[] = {
        {WM_KEYDOWN, VK_UP, false},    {WM_KEYUP, VK_RETURN, false}, {WM_KEYDOWN, VK_LEFT, false},
        {WM_KEYDOWN, 'R', true},       {WM_KEYUP, 'A', true},        {WM_KEYDOWN, VK_F1, true},
        {WM_KEYDOWN, VK_ESCAPE, true}, {WM_ACTIVATEAPP, 0, true},    {WM_CLOSE, 0, true},
    };
    for (const Case& c : cases) {
        behind.asked.clear();
        EXPECT_EQ(seat.backendMessage(c.message, c.key), c.reaches) << c.message << " " << c.key;
        EXPECT_EQ(behind.asked.size(), c.reaches ? 1u : 0u);
    }
    computer::startComputers({}, 0);
}

}  // namespace
