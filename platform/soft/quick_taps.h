// A key pressed and let go quickly (a tap, as many laptop keyboards send
// one) can reach the game as a press and a release that both come before
// the tick reads the keys: the tick never sees the key down, and the tap
// neither leaves the title nor fires. A backend keeps such a release back
// until the next slot.
//
// The slots are told from the program's looks for messages by the one
// SlotBoundary (platform/soft/slot_boundary.h) that every driver asks. A release that comes in the slot of its key's press is
// held, and so is anything of that key that comes after it; they go at the
// start of the next slot, before its other messages, in the order they
// came (a release held again when its press went out in that slot too).
// A key held down and repeating is no new press: its release goes at once.
#pragma once

#include <bitset>
#include <cstdint>
#include <vector>

#include "platform/soft/slot_boundary.h"
#include "platform/window.h"

namespace plat {

class QuickTaps {
public:
    struct Message {
        uint32_t message;
        uintptr_t wParam;
        intptr_t lParam;
    };

    // One of the program's looks for messages (`wait`: it is about to wait
    // for one). True when it begins a new slot: then what was held is due
    // (takeDue).
    bool look(bool wait) {
        const bool ends = boundary_.look(wait);
        if (ends) pressed_.reset();
        return ends;
    }
    // Something reached the game's queue since the last look.
    void posted() { boundary_.posted(); }

    // A message the backend is about to hand on: false when it is held
    // instead. A key's press (no repeat) that goes is noted for its slot.
    bool pass(uint32_t message, uintptr_t wParam, intptr_t lParam) {
        const bool down = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
        const bool up = message == WM_KEYUP || message == WM_SYSKEYUP;
        if ((!down && !up) || wParam >= KEYS) return true;
        if (holding_[wParam] || (up && pressed_[wParam])) {
            holding_[wParam] = true;
            held_.push_back({message, wParam, lParam});
            return false;
        }
        // The extra data's previous-state bit: set on a repeat.
        if (down && (static_cast<uint32_t>(lParam) & (1u << 30)) == 0) pressed_[wParam] = true;
        return true;
    }

    // The messages held, in the order they came, to be handed on again
    // (through pass) at the start of a slot; none are held after this.
    std::vector<Message> takeDue() {
        holding_.reset();
        std::vector<Message> due;
        due.swap(held_);
        return due;
    }
    bool holding() const { return !held_.empty(); }

private:
    static constexpr uintptr_t KEYS = 256;

    SlotBoundary boundary_;
    std::bitset<KEYS> pressed_;  // keys pressed in the slot under way
    std::bitset<KEYS> holding_;  // keys with messages held
    std::vector<Message> held_;
};

}  // namespace plat
