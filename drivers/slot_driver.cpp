#include "drivers/slot_driver.h"

#include <algorithm>
#include <cstring>

#include "app/snapshot.h"
#include "app/startup.h"
#include "computer/computer.h"
#include "controls/names.h"
#include "platform/soft/faults.h"
#include "platform/window.h"

namespace drivers {
using namespace script;

std::string scriptPadGuid(uint32_t pad) {
    constexpr char DIGITS[] = "0123456789abcdef";
    std::string guid(32, '0');
    for (size_t i = 32; i-- > 0 && pad != 0; pad >>= 4) guid[i] = DIGITS[pad & 0xF];
    return guid;
}

SlotDriver::SlotDriver(const std::vector<Event>& events, uint64_t ticks,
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
    if (finished_) {
        // Past the last slot only shutdown remains; never hang.
        if (!wait || !closed_) return false;
        plat::PostQuitMessage(0);
        return true;
    }
    if (!started_) {
        started_ = true;
    } else {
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
    if (slot_ >= ticks_ || stopped_ || !outOfStep_.empty()) {
        slotBegins(slot_, true);
        finished_ = true;
        closed_ = atEnd();
        return closed_;
    }
    ++begun_;
    size_t end = next_;
    while (end < events_.size() && events_[end].slot == slot_) ++end;
    // A slot that closes the window ends the run before it ends itself.
    const bool closing = std::any_of(events_.begin() + static_cast<ptrdiff_t>(next_),
                                     events_.begin() + static_cast<ptrdiff_t>(end), closes);
    slotBegins(slot_, closing);
    bool posted = false;
    for (; next_ < end; ++next_) {
        const Event& e = events_[next_];
        if (e.kind == EventKind::Check) {
            checks_.push_back(e.hash);
            continue;
        }
        if (touches(e)) {
            posted = postTouch(e) || posted;
            continue;
        }
        if ((e.kind == EventKind::KeyDown || e.kind == EventKind::KeyUp) && !takesKey(e.key))
            continue;
        this->posted(e);
        posted = postEvent(e, keysDown_) || posted;
    }
    posted = postOwn(slot_) || posted;
    boundary_.begin(posted);
    return posted;
}

bool SlotDriver::takesKey(uint32_t virtualKey) { return !computer::ownsKey(virtualKey); }

bool SlotDriver::postComputerKeys(uint64_t slot) {
    bool any = false;
    computer::beginSlot([&](uint32_t key, bool down) {
        const Event e{slot, down ? EventKind::KeyDown : EventKind::KeyUp, key, 0};
        posted(e);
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
    const bool hashed = !checks_.empty() || wantsHash(slot_);
    if (hashed) hash = hashNow();
    for (uint64_t expected : checks_) {
        if (expected != hash && outOfStep_.empty()) {
            outOfStepSlot_ = slot_;
            outOfStep_ = "out of step at slot " + std::to_string(slot_) + ": the demo says " +
                         stateHashText(expected) + ", this build gives " + stateHashText(hash);
        }
    }
    checks_.clear();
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
        if (!takesKey(m.virtualKey)) continue;
        const Event message{e.slot, m.down ? EventKind::KeyDown : EventKind::KeyUp, m.virtualKey, 0};
        this->posted(message);
        posted = postEvent(message, keysDown_) || posted;
    }
    return posted;
}

void SlotDriver::restartAt(uint64_t slot, const bool (&keysDown)[256],
                           const controls::Translator& translator, bool waiting) {
    slot_ = slot;
    next_ = static_cast<size_t>(
        std::lower_bound(events_.begin(), events_.end(), slot,
                         [](const Event& e, uint64_t s) { return e.slot < s; }) -
        events_.begin());
    std::memcpy(keysDown_, keysDown, sizeof keysDown_);
    translator_ = translator;
    checks_.clear();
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
            const bool repeat = keysDown[e.key & 0xFF];
            keysDown[e.key & 0xFF] = true;
            PostMessageA(mainWindow, WM_KEYDOWN, e.key, repeat ? 0x40000001 : 1);
            break;
        }
        case EventKind::KeyUp:
            keysDown[e.key & 0xFF] = false;
            PostMessageA(mainWindow, WM_KEYUP, e.key, static_cast<LPARAM>(0xC0000001u));
            break;
        case EventKind::Activate: PostMessageA(mainWindow, WM_ACTIVATEAPP, 1, 0); break;
        case EventKind::Deactivate: PostMessageA(mainWindow, WM_ACTIVATEAPP, 0, 0); break;
        case EventKind::Close: PostMessageA(mainWindow, WM_CLOSE, 0, 0); break;
        case EventKind::LoseSurfaces: loseAllSurfaces(); return false;
        default: return false;  // a check, or what a player touches (SlotDriver translates it)
    }
    return true;
}

}  // namespace drivers
