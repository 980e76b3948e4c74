// Plays a script's events into the game slot by slot, from the program's own
// looks for messages. The program asks for messages when its queue is empty:
// the first empty look in a slot is followed by a tick (when active) or a
// wait (when not); a second empty look means the tick ran. So a slot is:
// its events posted, handled by the window procedure, then one tick, or none
// when the game is not active. Inactive, slots pass without ticks until one
// posts something.
//
// The replay tool, the game's own demo playback and the web page all drive
// the game with it, as the driver of their backend (platform/soft/driver.h)
// that plays in the keyboard's place; what each does around a slot is theirs
// (the hooks).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "controls/translate.h"
#include "platform/soft/slot_boundary.h"
#include "platform/soft/driver.h"
#include "script/script.h"

namespace drivers {

// The GUID of a script's pad N: 31 zeros and N in hex digits, the same on
// every machine.
std::string scriptPadGuid(uint32_t pad);

// Hands what a player touched (a Press, Release or Pad event) to the
// translation, the keys it gives into `out`; a script's pad N has the GUID
// scriptPadGuid(N).
void translateTouch(controls::Translator& translator, const script::Event& event, controls::KeyMessages& out);

// The most events of a slot that reach the game's queue at once: a slot of
// more (a script may put millions in one) hands them over a batch at a
// time, each when the game has handled the one before, so that the queue
// never holds more than a batch's messages.
constexpr size_t POST_BATCH = 4096;

class SlotDriver : public plat::Driver {
public:
    // `ticks`: the slots to play; at the end the window is closed (atEnd).
    // What a player touches (keys by name, pads) goes through the same
    // translation as in the game, with these bindings.
    SlotDriver(const script::EventList& events, uint64_t ticks,
               const controls::Bindings& bindings = controls::defaultBindings());
    SlotDriver(const SlotDriver&) = delete;
    SlotDriver& operator=(const SlotDriver&) = delete;

    // Each of the program's looks for messages, with `wait` when it is about
    // to wait for one; true when it posted anything.
    bool look(bool wait, Backend& backend) override;

    // The first check that did not hold, if one did not.
    const std::string& outOfStep() const { return outOfStep_; }
    uint64_t outOfStepSlot() const { return outOfStepSlot_; }
    // The slots begun: a demo of this many plays the run again, the slot
    // whose close ended it included.
    uint64_t slotsBegun() const { return begun_; }
    // The slot under way, or the next to begin between two.
    uint64_t slot() const { return slot_; }
    bool finished() const { return finished_; }

    // Ends the run at the next slot (an output failed, say).
    void stop() { stopped_ = true; }

    // The state hash of a check: the game's own, unless a test says otherwise.
    virtual uint64_t hashNow();

    // Whether the event closes the window, and so ends the run in its slot.
    static bool closes(const script::Event& e);

protected:
    // After each slot, its checks verified (`hash` is the state hash when
    // anything wanted it, else null).
    virtual void slotEnded(uint64_t /*slot*/, bool /*ran*/, const uint64_t* /*hash*/) {}
    // Whether the hook wants the state hash after `slot` without a check.
    virtual bool wantsHash(uint64_t /*slot*/) const { return false; }
    // Before the slot's first event is posted; the run ends in this slot
    // when `closing` (its events close the window, or it is the last).
    virtual void slotBegins(uint64_t /*slot*/, bool /*closing*/) {}
    // Each event as it is handed to the game: what a player touched, as the
    // keys it gave the game.
    virtual void posted(const script::Event& /*event*/) {}
    // Keys and messages of the slot that are not the script's, posted after
    // its events (a slot of more than POST_BATCH events: after its last
    // batch, see beginSlot); true when anything was posted. The default: the keys of
    // the computers started (computer/computer.h), handed to posted() as the
    // script's are.
    virtual bool postOwn(uint64_t slot) { return postComputerKeys(slot); }
    // The run is over (its ticks played, stopped, or out of step). The
    // default closes the window; returning false holds the game where it is,
    // for as long as it returns false.
    virtual bool atEnd();

    // Goes on from the boundary before `slot`, with the keys that were down
    // there and what the translation held, as if the run had just come to
    // it: the slot's events are posted at once. For a driver that seeks,
    // which has put the game back to that boundary itself, during any of the
    // program's looks (`waiting`: a look the program makes before it waits,
    // which no tick follows).
    void restartAt(uint64_t slot, const bool (&keysDown)[256],
                   const controls::Translator& translator, bool waiting);
    const bool (&keysDown() const)[256] { return keysDown_; }
    const controls::Translator& translator() const { return translator_; }

private:
    bool postComputerKeys(uint64_t slot);
    // A key of a player the computer plays, from the script (its keys or
    // what it touched), does not reach the game.
    static bool takesKey(uint32_t virtualKey);
    bool beginSlot();
    // Posts the slot's events from next_ on, up to POST_BATCH of them that
    // post anything, and the slot's own keys after the last; whether it
    // posted anything.
    bool postSome();
    void endSlot(bool ran);
    // Hands what a player touched to the game as the keys it gives.
    bool postTouch(const script::Event& event);

    const script::EventList& events_;
    uint64_t ticks_;
    std::string outOfStep_;
    uint64_t outOfStepSlot_ = 0;
    size_t slotFirst_ = 0, slotEnd_ = 0;  // the events of the slot under way
    bool slotChecks_ = false;             // whether any of them is a check
    bool posting_ = false;                // some of them are still to be posted
    uint64_t begun_ = 0;
    bool started_ = false;
    bool finished_ = false;
    bool closed_ = false;  // atEnd() closed the window
    bool stopped_ = false;
    plat::SlotBoundary boundary_;
    uint64_t slot_ = 0;
    size_t next_ = 0;
    bool keysDown_[256] = {};
    bool computerKeysDown_[256] = {};
    controls::Translator translator_;
    controls::KeyMessages translated_;
};

// Hands one script event to the game as the keyboard and the window would:
// a key already down (as `keysDown` keeps them, by virtual key) comes again
// as an auto-repeat. False when nothing was posted (a lost display, a check).
bool postEvent(const script::Event& event, bool (&keysDown)[256]);

}  // namespace drivers
