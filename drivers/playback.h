// Watching a demo in the real game: its events go to the game slot by slot,
// as the replay tool feeds them (drivers/slot_driver.h), at the demo's own
// speed and with its sound, while the keyboard drives the playback instead
// of the tanks:
//
//     Space  pause / go on          Right / Left  5 seconds on / back
//     Up / Down  twice / half as fast (1/4x to 8x)   Home  the start
//     Esc    the end
//
// A line over the picture (drawn by the backend, never into the game's
// frame) gives the time, the length, the speed and "paused". A check of
// the demo that this build does not meet stops the playback on that frame
// with "out of step at MM:SS".
//
// Seeking does not start over: the whole game is kept every KEEP_EVERY slots
// as the playback first reaches them (app/snapshot.h), and a seek puts the
// nearest one at or before the point back and runs on from there with
// nothing shown or heard. The surfaces of the kept states are held packed,
// and a surface that stays the same from one kept state to the next once.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/tick.h"
#include "drivers/saved_state.h"
#include "platform/soft/driver.h"
#include "script/script.h"

namespace drivers {

// Slots between two kept states: about 4 seconds of play.
constexpr uint64_t KEEP_EVERY = 256;
// What Right and Left move by: 5 seconds of 15 ms ticks.
constexpr uint64_t SEEK_SLOTS = 333;

// "MM:SS" of a slot's start ("H:MM:SS" past an hour).
std::string slotTime(uint64_t slot);

class Playback : public plat::Driver {
public:
    Playback();
    ~Playback() override;

    // Reads the demo at `path`; false with `why` (naming the line) when it
    // is not a demo this build reads, or not a plain file (a FIFO is
    // refused at once, rather than waited on). A demo of another version is
    // read with a warning in `warning`.
    bool load(const std::string& path, std::string& why, std::string& warning);
    uint32_t seed() const { return seed_; }
    uint64_t length() const { return ticks_; }

    // The keyboard's commands.
    void togglePause();
    void seekTo(uint64_t slot);
    void seekBy(int64_t slots);
    void faster();
    void slower();
    void quit();

    bool paused() const { return paused_; }
    // 1/4x to 8x as a power of two, -2 to 3.
    int speedLevel() const { return speedLevel_; }
    // The slot under way.
    uint64_t slot() const;
    // Where the demo and this build parted, if they did.
    const std::string& outOfStep() const;
    // Whether they parted at any time of the watch: a seek back before the
    // point clears outOfStep(), not this.
    bool wentOutOfStep() const { return wentOutOfStep_; }
    size_t keptStates() const { return kept_.size(); }
    uint64_t keptBytes() const;

    // plat::Driver
    bool look(bool wait, Backend& backend) override;
    bool backendMessage(plat::UINT message, plat::WPARAM wParam) override;
    bool backendLosesSurfaces() override { return false; }
    uint32_t clock(uint32_t backendMilliseconds) override;
    bool idle() override;
    bool fast() const override;
    std::string overlay() const override;

private:
    class Slots;
    struct Kept;

    void keep(uint64_t slot);
    // Puts the game back for a seek (to the kept state nearest before the
    // point, unless the game is nearer); false when the seek only runs on.
    bool seekBack(bool wait);
    void hold(Backend& backend);
    // Running ahead is over: what it started is not heard.
    void seekDone();
    bool atEnd() const;

    script::EventList events_;
    std::unique_ptr<Slots> slots_;
    std::vector<std::unique_ptr<Kept>> kept_;  // by slot
    SavedState whole_;  // a kept state made whole again, to restore
    SavedState last_;   // the last kept state as it was, to see what stayed the same
    uint32_t seed_ = 0;
    uint64_t ticks_ = 0;

    bool activated_ = false;
    bool paused_ = false;
    bool quitting_ = false;
    int speedLevel_ = 0;
    bool seekPending_ = false;
    uint64_t seekTarget_ = 0;
    uint64_t fastUntil_ = 0;  // the slot where running ahead ends
    bool wasFast_ = false;
    bool outOfStepSaid_ = false;
    bool wentOutOfStep_ = false;

    // The game's clock: quarter milliseconds of the demo's time.
    uint64_t quarters_ = 0;
    uint32_t lastHost_ = 0;
    bool clockStarted_ = false;
};

}  // namespace drivers
