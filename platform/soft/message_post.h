// How a backend hands the game what its input gave: every message through
// the run's driver (platform/soft/driver.h), posted to the game's window, a
// quick tap's release held to the next slot (quick_taps.h). The SDL and the
// web backend post through one of these.
#pragma once

#include <cstdint>

#include "platform/soft/driver.h"
#include "platform/soft/quick_taps.h"
#include "platform/window.h"

namespace plat {

class MessagePost {
public:
    // Posts `message` to `window`, unless the driver keeps it or it is a
    // quick tap's release held for the next slot. Without a window the
    // driver alone sees it.
    void post(HWND window, Driver* driver, uint32_t message, uintptr_t wParam, intptr_t lParam);
    // The start of one of the program's looks for messages: the driver's
    // look first (a recorder's slot begins there), then, when a slot begins,
    // what was held. Whether anything reached the game.
    bool beginLook(HWND window, Driver* driver, Driver::Backend& backend, bool wait);
    // Messages posted so far, so that a wait knows when to stop.
    uint64_t posted() const { return posted_; }

    // While a driver holds the game (pumping its backend: a paused
    // playback's keys) no tick comes before its look ends: what was held
    // goes at once, and nothing is held.
    class Pumping {
    public:
        Pumping(MessagePost& post, HWND window, Driver* driver);
        ~Pumping() { post_.pumping_ = was_; }
        Pumping(const Pumping&) = delete;
        Pumping& operator=(const Pumping&) = delete;

    private:
        MessagePost& post_;
        bool was_;
    };

private:
    void postHeld(HWND window, Driver* driver);

    uint64_t posted_ = 0;
    QuickTaps quickTaps_;
    bool pumping_ = false;
};

}  // namespace plat
