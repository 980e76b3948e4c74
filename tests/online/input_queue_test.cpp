// The session's keys slot by slot: this machine's player's as they are made
// and taken, the other's as packets bring them in any order, and the first
// slot that was run on a wrong guess.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "online/input_queue.h"
#include "platform/window.h"

namespace {

using online::InputQueue;
using online::SlotKeys;

// Keys written short: R, A (player 1's forward and fire), U (player 2's
// forward), L (player 2's left), E (Escape).
uint8_t keyOf(char name) {
    switch (name) {
        case 'R': return 0x52;
        case 'A': return 0x41;
        case 'U': return plat::VK_UP;
        case 'L': return plat::VK_LEFT;
        case 'E': return plat::VK_ESCAPE;
        default: ADD_FAILURE() << "no key " << name; return 0;
    }
}

char nameOf(uint8_t key) {
    for (char c : std::string("RAULE"))
        if (keyOf(c) == key) return c;
    return '?';
}

// A slot's keys as "+U-L": pressed, let go, in order.
std::string text(const SlotKeys& keys) {
    std::string out;
    for (uint8_t i = 0; i < keys.count; ++i) {
        out += keys.changes[i].down ? '+' : '-';
        out += nameOf(keys.changes[i].key);
    }
    return out;
}

SlotKeys slotKeys(const std::string& text) {
    SlotKeys keys;
    for (size_t i = 0; i + 1 < text.size(); i += 2)
        keys.changes[keys.count++] = {keyOf(text[i + 1]), text[i] == '+'};
    return keys;
}

std::vector<std::string> held(const InputQueue& queue, int player) {
    std::vector<std::string> out;
    for (uint64_t s = 0; s < queue.known(player); ++s) out.push_back(text(queue.keys(player, s)));
    return out;
}

// A packet of the other player's keys from slot `first`, coming while the
// session is at slot `now`.
struct Arrival {
    uint64_t first;
    std::vector<std::string> slots;
    uint64_t now;
};

struct Received {
    const char* what;
    std::vector<Arrival> arrivals;
    std::vector<std::string> held;  // the other player's keys, slot by slot, after
    size_t refused;
    uint64_t firstWrong;
    uint64_t leave;
};

constexpr uint64_t NONE = InputQueue::NONE;

TEST(InputQueue, TheOtherPlayersKeysAreTakenInSlotOrderWithTheFirstWrongGuess) {
    const Received cases[] = {
        {"in order, before their slots ran", {{0, {"", "+U", ""}, 0}, {3, {"-U"}, 1}},
         {"", "+U", "", "-U"}, 0, NONE, NONE},
        {"in order, after their slots ran on a guess", {{0, {"", "", "+U", "", "+L"}, 5}},
         {"", "", "+U", "", "+L"}, 0, 2, NONE},
        {"a guess of nothing new that was right", {{0, {"", "", ""}, 3}}, {"", "", ""}, 0, NONE, NONE},
        {"the key of the slot under way is no guess", {{0, {"", "+U"}, 1}}, {"", "+U"}, 0, NONE, NONE},
        {"the first wrong guess stays the first", {{0, {"", "", ""}, 6}, {3, {"+U", "", "+L"}, 6}},
         {"", "", "", "+U", "", "+L"}, 0, 3, NONE},
        {"out of order: what comes after a gap waits to come again", {{2, {"+U"}, 0}, {0, {"", ""}, 0}},
         {"", ""}, 0, NONE, NONE},
        {"out of order, then all of it again",
         {{2, {"+U"}, 0}, {0, {"", ""}, 0}, {0, {"", "", "+U"}, 0}}, {"", "", "+U"}, 0, NONE, NONE},
        {"repeated: the same keys again change nothing",
         {{0, {"", "+U"}, 0}, {0, {"", "+U", ""}, 0}, {1, {"+U"}, 0}}, {"", "+U", ""}, 0, NONE, NONE},
        {"repeated with other keys: not believed", {{0, {"+U"}, 0}, {0, {"+L", ""}, 0}}, {"+U", ""}, 1,
         NONE, NONE},
        {"nothing after the other's Escape", {{0, {"", "+E", "+U"}, 0}, {3, {"+U"}, 0}}, {"", "+E"}, 0,
         NONE, 1},
    };
    for (const Received& c : cases) {
        SCOPED_TRACE(c.what);
        InputQueue queue(0, 2);
        size_t refused = 0;
        for (const Arrival& a : c.arrivals) {
            std::vector<SlotKeys> slots;
            for (const std::string& s : a.slots) slots.push_back(slotKeys(s));
            refused += queue.receive(a.first, slots.data(), slots.size(), a.now);
        }
        EXPECT_EQ(held(queue, 1), c.held);
        EXPECT_EQ(refused, c.refused);
        EXPECT_EQ(queue.firstWrong(), c.firstWrong);
        EXPECT_EQ(queue.leaveSlot(1), c.leave);
    }
}

TEST(InputQueue, AGuessGoneBackToIsForgottenAndTheNextIsFound) {
    InputQueue queue(1, 0);
    const SlotKeys slots[] = {slotKeys(""), slotKeys("+R"), slotKeys(""), slotKeys("+A")};
    queue.receive(0, slots, 2, 4);
    EXPECT_EQ(queue.firstWrong(), 1u);
    queue.wentBack();
    EXPECT_EQ(queue.firstWrong(), NONE);
    queue.receive(2, slots + 2, 2, 4);
    EXPECT_EQ(queue.firstWrong(), 3u);
}

// This machine's keys as made: "+R" pressed, "-R" let go, "|" the next
// slot taken, "|0" a slot taken with nothing (past the end).
struct Made {
    const char* what;
    const char* keys;
    std::vector<std::string> slots;  // after the delay's two slots of nothing
    uint64_t leave;
};

TEST(InputQueue, ThisMachinesKeysGoIntoTheNextSlotTaken) {
    const Made cases[] = {
        {"pressed and let go in one slot", "+R -R |", {"+R-R"}, NONE},
        {"repeats of a held key say nothing", "+R +R | +R -R |", {"+R", "-R"}, NONE},
        {"a key let go twice", "+R | -R -R | -R |", {"+R", "-R", ""}, NONE},
        {"the other player's keys are not this one's", "+U +R -L |", {"+R"}, NONE},
        {"a ninth change in one slot waits for nobody", "+R -R +R -R +R -R +R -R +R |",
         {"+R-R+R-R+R-R+R-R"}, NONE},
        {"nothing after the Escape, then or later", "+R +E +A | +A |", {"+R+E", ""}, 2},
        {"a slot past the end takes nothing, and holds nothing", "+R |0 +R |", {"", "+R"}, NONE},
    };
    for (const Made& c : cases) {
        SCOPED_TRACE(c.what);
        InputQueue queue(0, 2);
        std::vector<std::string> expected = {"", ""};
        expected.insert(expected.end(), c.slots.begin(), c.slots.end());
        std::string made = c.keys;
        for (size_t i = 0; i < made.size(); ++i) {
            if (made[i] == '+' || made[i] == '-') queue.press(keyOf(made[i + 1]), made[i] == '+');
            if (made[i] == '|') {
                const bool nothing = i + 1 < made.size() && made[i + 1] == '0';
                const uint64_t slot = queue.known(0);
                EXPECT_EQ(queue.take(nothing), slot == c.leave) << "slot " << slot;
            }
        }
        EXPECT_EQ(held(queue, 0), expected);
        EXPECT_EQ(queue.leaveSlot(0), c.leave);
    }
}

TEST(InputQueue, TheGameGetsPlayerOnesKeysBeforePlayerTwosAndNoneNotCome) {
    InputQueue queue(1, 0);
    queue.press(plat::VK_UP, true);
    queue.take(false);
    queue.take(false);
    const SlotKeys theirs[] = {slotKeys("+R-A")};
    queue.receive(0, theirs, 1, 0);
    std::vector<script::Event> events;
    queue.events(0, events);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].key, 0x52u);
    EXPECT_EQ(events[0].kind, script::EventKind::KeyDown);
    EXPECT_EQ(events[1].key, 0x41u);
    EXPECT_EQ(events[1].kind, script::EventKind::KeyUp);
    EXPECT_EQ(events[2].key, plat::VK_UP);
    queue.events(1, events);  // player 1's keys of slot 1 have not come: guessed as nothing new
    EXPECT_TRUE(events.empty());
}

}  // namespace
