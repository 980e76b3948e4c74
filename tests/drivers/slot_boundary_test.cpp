#include "platform/soft/slot_boundary.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A program's looks, one letter each: 'p' a slot begins with messages
// posted, 'b' one begins with none, 'm' a message reaches the queue, 'l' a
// look that is no wait, 'w' a wait. Each look's answer is written down:
// 'E' it ends the slot, '.' it does not.
std::string answers(const std::string& looks) {
    plat::SlotBoundary boundary;
    std::string out;
    for (char c : looks) {
        switch (c) {
            case 'p': boundary.begin(true); break;
            case 'b': boundary.begin(false); break;
            case 'm': boundary.posted(); break;
            case 'l': out += boundary.look(false) ? 'E' : '.'; break;
            case 'w': out += boundary.look(true) ? 'E' : '.'; break;
        }
    }
    return out;
}

TEST(SlotBoundary, ASlotEndsAtTheLookAfterTheTick) {
    struct Case {
        const char* looks;
        const char* answers;
        const char* what;
    } cases[] = {
        // Messages handled, the queue found empty (a tick follows), then the
        // next look ends the slot.
        {"pll", ".E", "posted: the second look ends it"},
        // Nothing posted: the look that began the slot was its first empty one.
        {"bl", "E", "nothing posted: the next look ends it"},
        // Inactive: the empty look is followed by a wait, which ends the slot
        // without a tick; the look after the wait does not end another.
        {"plwl", ".E.", "a wait ends the slot"},
        // A message from outside the driver (the keyboard) keeps the slot going.
        {"plml", "..", "a message in between keeps the slot going"},
        {"plmll", "..E", "then the look after the tick ends it"},
        // Slots one after another.
        {"pllpllbl", ".E.EE", "three slots"},
    };
    for (const Case& c : cases) EXPECT_EQ(answers(c.looks), c.answers) << c.what;
}

TEST(SlotBoundary, SaysWhetherTheSlotHasPosted) {
    plat::SlotBoundary boundary;
    boundary.begin(false);
    EXPECT_FALSE(boundary.hasPosted());
    boundary.posted();
    EXPECT_TRUE(boundary.hasPosted());
    boundary.look(false);
    EXPECT_FALSE(boundary.hasPosted()) << "the look found the queue empty";
}

}  // namespace
