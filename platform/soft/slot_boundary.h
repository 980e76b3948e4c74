// Where a slot ends, told from the program's own looks for messages. The
// program looks until its queue is empty and then ticks (when its window is
// active) or waits (when not): so a look that is no wait, with nothing posted
// since, is followed by a tick, and the next look after it ends the slot.
// A wait ends the slot under way too, without a tick. Everything that
// counts slots (the slot driver, the recorder, the online session, the
// backends' holding of quick taps) asks this, and nothing else, where one
// ends.
#pragma once

namespace plat {

class SlotBoundary {
public:
    // A slot begins at the look under way: when nothing was posted for it,
    // that look already counts as the slot's first empty one.
    void begin(bool posted) { lookedEmpty_ = !posted; }
    // A message reached the game's queue since the last look.
    void posted() { lookedEmpty_ = false; }
    // One of the program's looks (`wait`: it is about to wait for a
    // message); true when it ends the slot under way.
    bool look(bool wait) {
        const bool ends = lookedEmpty_;
        lookedEmpty_ = !wait;
        return ends;
    }
    // Whether the slot under way has had a message since its last look.
    bool hasPosted() const { return !lookedEmpty_; }

private:
    bool lookedEmpty_ = false;
};

}  // namespace plat
