#include "drivers/slot_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/startup.h"
#include "drivers/assemble.h"
#include "game/records.h"
#include "platform/headless/headless.h"
#include "platform/kernel.h"
#include "platform/window.h"
#include "support/game_records.h"

namespace {

using script::Event;
using script::EventKind;

// The slot driver on the headless game, writing down what it hands over:
// each key it posts (by its letter), "own" where the slot's own keys come,
// "|" at each of the program's looks that found the queue empty, and the
// tick counter at each slot's end. Its state hash is always 42.
class Watched : public drivers::SlotDriver {
public:
    Watched(const script::EventList& events, uint64_t ticks) : SlotDriver(events, ticks) {}

    std::vector<std::string> handed;
    std::vector<uint32_t> ticksAfter;
    size_t mostBetweenLooks = 0;

    bool look(bool wait, Backend& backend) override {
        handed.push_back("|");
        betweenLooks_ = 0;
        return SlotDriver::look(wait, backend);
    }
    uint64_t hashNow() override { return 42; }

private:
    void posted(const Event& e) override {
        handed.push_back(std::string(1, static_cast<char>(e.key)));
        mostBetweenLooks = std::max(mostBetweenLooks, ++betweenLooks_);
    }
    bool postOwn(uint64_t slot) override {
        if (slot == 5) handed.push_back("own");
        return false;
    }
    void slotEnded(uint64_t, bool, const uint64_t*) override { ticksAfter.push_back(frameCounter); }
    size_t betweenLooks_ = 0;
};

Event key(uint64_t slot, char letter) { return {slot, EventKind::KeyDown, static_cast<uint32_t>(letter), 0}; }

TEST(SlotDriver, ASlotOfMoreEventsThanABatchReachesTheGameABatchAtATimeBeforeItsTick) {
    // Slot 5: G R G R ..., a check that holds in the middle of them, then
    // slot 6's one key and a check that does not hold.
    const size_t many = 2 * drivers::POST_BATCH + 3;
    script::EventList events;
    std::vector<std::string> keys;
    for (size_t i = 0; i < many; ++i) {
        const char letter = i % 2 ? 'R' : 'G';
        ASSERT_TRUE(events.push_back(key(5, letter)));
        keys.emplace_back(1, letter);
        if (i == drivers::POST_BATCH + 7) {
            Event check{5, EventKind::Check, 0, 42};
            ASSERT_TRUE(events.push_back(check));
        }
    }
    ASSERT_TRUE(events.push_back(key(6, 'A')));
    ASSERT_TRUE(events.push_back({6, EventKind::Check, 0, 43}));

    testing_support::resetGameRecords();
    plat::headless::HeadlessBackend& backend = plat::headless::install();
    backend.echoToStderr = false;
    Watched driver(events, 10);
    {
        const drivers::Assembly assembly(backend, driver);
        winMain(plat::GetModuleHandleA(nullptr), nullptr, "", plat::SW_SHOWNORMAL);
    }
    EXPECT_EQ(driver.mostBetweenLooks, drivers::POST_BATCH);
    // Every key of slot 5 in its order, then its own keys; between the
    // batches only the program's looks.
    std::vector<std::string> slot5;
    for (const std::string& h : driver.handed)
        if (h != "|" && h != "A") slot5.push_back(h);
    keys.push_back("own");
    EXPECT_EQ(slot5, keys);
    // One tick in the slot, however many batches it took.
    ASSERT_GE(driver.ticksAfter.size(), 7u);
    EXPECT_EQ(driver.ticksAfter[5], driver.ticksAfter[4] + 1);
    EXPECT_EQ(driver.outOfStepSlot(), 6u) << driver.outOfStep();
    EXPECT_EQ(driver.outOfStep(),
              "out of step at slot 6: the demo says 000000000000002b, this build gives 000000000000002a");
}

}  // namespace
