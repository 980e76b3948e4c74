/*
 * Feeds a list of scripted events to the game's window slot by slot, paced by the game's own looks
 * for messages. `look` first finishes posting the current slot, then asks `boundary_` whether that
 * slot is over; `endSlot` compares the state hash with the slot's checks before `beginSlot` opens
 * the next. Touches of keys and pads go through the translator and come out as key messages. The
 * cursor `next_` runs up to `slotEnd_` and keeps its place between looks, so one slot may be
 * posted over several of them.
 */
#include "drivers/slot_driver.h"

#include <cstring>

#include "app/snapshot.h"
#include "app/startup.h"
#include "computer/computer.h"
#include "controls/names.h"
#include "platform/soft/faults.h"
#include "platform/window.h"

namespace drivers {
using namespace script;

// Fills in hexadecimal digits from the right end of 32 zeros and stops once `pad` has no bits
// left: pad 26 gives thirty zeros and then "1a", pad 0 stays all zeros.
std::string scriptPadGuid(uint32_t pad) {
    constexpr char DIGITS[] = "0123456789abcdef";
    std::string guid(32, '0');
    for (size_t i = 32; i-- > 0 && pad != 0; pad >>= 4) guid[i] = DIGITS[pad & 0xF];
    return guid;
}

SlotDriver::SlotDriver(const EventList& events, uint64_t ticks,
                       const controls::Bindings& bindings)
    : events_(events), ticks_(ticks), translator_(bindings) {}

uint64_t SlotDriver::hashNow() { return stateHash(); }

bool SlotDriver::closes(const Event& e) {
    // Escape is never bound to anything, so pressed by name it is Escape too.
    return e.kind == EventKind::Close ||
           (e.kind == EventKind::KeyDown && e.key == plat::VK_ESCAPE) ||
           (e.kind == EventKind::Press &&
            controls::keyVirtualKey(static_cast<int>(e.key)) == plat::VK_ESCAPE);
}

bool SlotDriver::look(bool wait, Backend&) {
    // If `atEnd` returned false, `closed_` is false too and looks from here on find nothing until
    // `restartAt`.
    if (finished_) {
        // Past the last slot only shutdown remains; never hang.
        if (!wait || !closed_) return false;
        plat::PostQuitMessage(0);
        return true;
    }
    if (!started_) {
        started_ = true;
    } else {
        // The game has handled the batch before: the next one.
        if (posting_ && postSome()) {
            boundary_.posted();
            return true;
        }
        if (!boundary_.look(wait)) return false;
        endSlot(!wait);
    }
    // Inactive: slots pass without ticks until one posts something.
    bool posted = false;
    while (!(posted = beginSlot()) && wait && !finished_) endSlot(false);
    return posted;
}

// Posts the slot's events; says whether any message was posted. When none
// was, the program's look that brought us here already counts as the slot's
// first empty look.
bool SlotDriver::beginSlot() {
    // With `ticks_` at 3, slots 0 to 2 run and slot 3 ends the run. A failed check in `endSlot`
    // ends it here too, before another event is posted.
    if (slot_ >= ticks_ || stopped_ || !outOfStep_.empty()) {
        slotBegins(slot_, true);
        finished_ = true;
        closed_ = atEnd();
        return closed_;
    }
    ++begun_;
    slotFirst_ = next_;
    slotEnd_ = next_;
    slotChecks_ = false;
    // A slot that closes the window ends the run before it ends itself.
    bool closing = false;
    // Relies on the events lying in slot order, as the scan stops at the first one of another
    // slot. It comes before the posting so that `slotBegins` hears of a close while none of the
    // slot's events has gone out.
    for (; slotEnd_ < events_.size() && events_.slot(slotEnd_) == slot_; ++slotEnd_) {
        const Event e = events_[slotEnd_];
        closing = closing || closes(e);
        slotChecks_ = slotChecks_ || e.kind == EventKind::Check;
    }
    slotBegins(slot_, closing);
    posting_ = true;
    const bool posted = postSome();
    boundary_.begin(posted);
    return posted;
}

bool SlotDriver::postSome() {
    bool posted = false;
    size_t batch = 0;
    for (; next_ < slotEnd_ && batch < POST_BATCH; ++next_) {
        const Event e = events_[next_];
        bool any = false;
        if (e.kind == EventKind::Check) continue;  // verified at the slot's end
        if (touches(e)) {
            any = postTouch(e);
        } else if ((e.kind != EventKind::KeyDown && e.kind != EventKind::KeyUp) || takesKey(e.key)) {
            // The local `posted` hides the method of that name, hence `this->`.
            this->posted(e);
            any = postEvent(e, keysDown_);
        }
        // A touch counts once towards `POST_BATCH`, however many key messages it became; an event
        // that posted nothing does not count.
        if (any) ++batch;
        posted = posted || any;
    }
    if (next_ < slotEnd_) return posted;
    posting_ = false;
    // `postOwn` stands left of the `||` so that it runs even when events were posted. It is
    // reached only after the slot's last event.
    return postOwn(slot_) || posted;
}

bool SlotDriver::takesKey(uint32_t virtualKey) { return !computer::ownsKey(virtualKey); }

bool SlotDriver::postComputerKeys(uint64_t slot) {
    bool any = false;
    computer::beginSlot([&](uint32_t key, bool down) {
        const Event e{slot, down ? EventKind::KeyDown : EventKind::KeyUp, key, 0};
        posted(e);
        // With `any` on the left, the first posted key would keep the later ones from being
        // posted.
        any = postEvent(e, computerKeysDown_) || any;
    });
    return any;
}

bool SlotDriver::atEnd() {
    plat::PostMessageA(mainWindow, plat::WM_CLOSE, 0, 0);
    return true;
}

void SlotDriver::endSlot(bool ran) {
    uint64_t hash = 0;
    const bool hashed = slotChecks_ || wantsHash(slot_);
    // The hash must be taken before the next slot's events reach the game. Without a check or a
    // wish for it, `slotEnded` gets a null pointer instead.
    if (hashed) hash = hashNow();
    for (size_t i = slotFirst_; slotChecks_ && i < slotEnd_ && outOfStep_.empty(); ++i) {
        const Event e = events_[i];
        if (e.kind == EventKind::Check && e.hash != hash) {
            outOfStepSlot_ = slot_;
            outOfStep_ = "out of step at slot " + std::to_string(slot_) + ": the demo says " +
                         stateHashText(e.hash) + ", this build gives " + stateHashText(hash);
        }
    }
    slotChecks_ = false;
    ++slot_;
    slotEnded(slot_ - 1, ran, hashed ? &hash : nullptr);
}

void translateTouch(controls::Translator& translator, const Event& e, controls::KeyMessages& out) {
    const int key = static_cast<int>(e.key);
    switch (e.kind) {
        case EventKind::Press: translator.keyDown(e.key, key, controls::keyVirtualKey(key), out); break;
        case EventKind::Release: translator.keyUp(e.key, key, controls::keyVirtualKey(key), out); break;
        case EventKind::PadAdded:
            translator.padAdded(e.pad, scriptPadGuid(e.pad), "pad " + std::to_string(e.pad));
            break;
        case EventKind::PadRemoved: translator.padRemoved(e.pad, out); break;
        case EventKind::PadDown:
        case EventKind::PadUp: translator.padButton(e.pad, key, e.kind == EventKind::PadDown, out); break;
        case EventKind::PadAxis: translator.padAxis(e.pad, key, e.value, out); break;
        default: break;
    }
}

bool SlotDriver::postTouch(const Event& e) {
    translated_.clear();
    translateTouch(translator_, e, translated_);
    bool posted = false;
    for (const controls::KeyMessage& m : translated_) {
        // The filter comes after translation, because only then is it known which key a touch
        // stands for.
        if (!takesKey(m.virtualKey)) continue;
        const Event message{e.slot, m.down ? EventKind::KeyDown : EventKind::KeyUp, m.virtualKey, 0};
        this->posted(message);
        posted = postEvent(message, keysDown_) || posted;
    }
    return posted;
}

// The held keys and the translator must be in place before `beginSlot`, which posts the slot's
// first events at once. `begun_` is set to `slot` as if the earlier slots had been begun here:
// after a restart at 256, beginning that slot makes it 257.
void SlotDriver::restartAt(uint64_t slot, const bool (&keysDown)[256],
                           const controls::Translator& translator, bool waiting) {
    slot_ = slot;
    next_ = events_.firstAt(slot);
    std::memcpy(keysDown_, keysDown, sizeof keysDown_);
    translator_ = translator;
    slotChecks_ = false;
    posting_ = false;
    outOfStep_.clear();
    started_ = true;
    finished_ = false;
    closed_ = false;
    stopped_ = false;
    begun_ = slot;
    // Before a wait the next look is the slot's first empty one, not its second.
    if (!beginSlot() && waiting) boundary_.posted();
}

bool postEvent(const Event& e, bool (&keysDown)[256]) {
    using namespace plat;
    switch (e.kind) {
        case EventKind::KeyDown: {
            // A second KeyDown with no KeyUp between them is sent as a repeat: bit 30 says the key
            // was already down, the low 1 is the repeat count. The mask keeps the index within the
            // 256 entries, while the message carries the key unmasked.
            const bool repeat = keysDown[e.key & 0xFF];
            keysDown[e.key & 0xFF] = true;
            PostMessageA(mainWindow, WM_KEYDOWN, e.key, repeat ? 0x40000001 : 1);
            break;
        }
        case EventKind::KeyUp:
            keysDown[e.key & 0xFF] = false;
            // Bits 30 and 31 mark a key that was down and is now released.
            PostMessageA(mainWindow, WM_KEYUP, e.key, static_cast<LPARAM>(0xC0000001u));
            break;
        case EventKind::Activate: PostMessageA(mainWindow, WM_ACTIVATEAPP, 1, 0); break;
        case EventKind::Deactivate: PostMessageA(mainWindow, WM_ACTIVATEAPP, 0, 0); break;
        case EventKind::Close: PostMessageA(mainWindow, WM_CLOSE, 0, 0); break;
        // This acts at once instead of through the message queue, so it reports nothing posted.
        case EventKind::LoseSurfaces: loseAllSurfaces(); return false;
        default: return false;  // a check, or what a player touches (SlotDriver translates it)
    }
    return true;
}

}  // namespace drivers
