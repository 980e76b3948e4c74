// Recording the real game as it is played: every message the backend hands it
// (keys, focus, close) and every loss of the display, by slot, in the
// replay tool's format with its checks (script/demo.h), so that
// `grindlor-replay --input DEMO` plays the same game again.
//
// The slots are counted from the program's looks for messages exactly as the
// replay tool's driver makes them (drivers/slot_driver.h): a look that finds
// nothing is followed by a tick when the game is active, by a wait when it
// is not, and either ends the slot at the next look. The game starts active
// in the replay tool but only with its window's first focus here, so the
// slots start counting with the first activation.
#pragma once

#include <cstdint>
#include <string>

#include "controls/settings.h"
#include "drivers/demo_folder.h"
#include "platform/soft/slot_boundary.h"
#include "platform/soft/driver.h"
#include "platform/window.h"
#include "script/demo.h"

namespace drivers {

// Standing between the backend and the game (platform/soft/driver.h), it sees
// everything and keeps nothing back. A demo that cannot be written any more
// is given up with one line on standard error; the game plays on.
class Recorder : public plat::Driver {
public:
    // Starts writing the demo (drivers/demo_folder.h). False with message()
    // when it cannot be made.
    bool start(const DemoTarget& target, uint32_t seed);
    bool start(const std::string& path, uint32_t seed) { return start(DemoTarget{path, {}, {}}, seed); }
    bool recording() const { return recording_; }
    // The line that says why recording stopped or could not start.
    const std::string& message() const { return message_; }

    // Each of the program's looks for messages, before the backend's events are
    // read; `wait` when the program is about to wait for one.
    void look(bool wait);
    // A message the backend posted to the game's window.
    void backendPosted(plat::UINT message, plat::WPARAM wParam) override;
    // The host took the display's surfaces.
    void backendLostSurfaces() override;
    bool look(bool wait, Backend&) override {
        look(wait);
        return false;
    }
    // The game has ended: the demo gets its length and its name (none when
    // the window never had the focus), and `closing` as its last line's
    // comment when given. False with message() when it could not be finished.
    bool finish(const std::string& closing = {});
    // The game has ended and its demo is not wanted (a title left for
    // another run of the program): nothing of it is kept.
    void discard();
    // The slot under way.
    uint64_t slot() const { return slot_; }

private:
    void record(const script::Event& event);
    void fail();

    script::DemoWriter writer_;
    bool recording_ = false;
    std::string message_;
    bool started_ = false;       // the first activation came
    plat::SlotBoundary boundary_;
    bool postedInSlot_ = false;  // the game has had a message of this slot
    bool lastSlotChecked_ = false;
    uint64_t slot_ = 0;
};

}  // namespace drivers
