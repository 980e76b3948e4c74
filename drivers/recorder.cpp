#include "drivers/recorder.h"

#include <cstdio>

#include "app/snapshot.h"
#include "controls/settings.h"
#include "platform/window.h"
#include "drivers/slot_driver.h"

namespace drivers {
using namespace script;

bool Recorder::start(const DemoTarget& target, uint32_t seed) {
    recording_ = startDemo(writer_, target, seed);
    if (!recording_) message_ = writer_.message();
    return recording_;
}

void Recorder::look(bool wait) {
    if (!recording_) return;
    if (boundary_.look(wait) && started_) {
        // The look before found nothing: a tick ran after it, or a wait came.
        if (script::demoCheckDue(slot_)) {
            if (!writer_.check(slot_, stateHash())) return fail();
            lastSlotChecked_ = true;
        } else {
            lastSlotChecked_ = false;
        }
        ++slot_;
        postedInSlot_ = false;
    }
}

void Recorder::backendPosted(plat::UINT message, plat::WPARAM wParam) {
    if (!recording_) return;
    boundary_.posted();
    script::Event event{slot_, script::EventKind::Close, 0, 0};
    switch (message) {
        case plat::WM_KEYDOWN: event = {slot_, script::EventKind::KeyDown, uint32_t(wParam), 0}; break;
        case plat::WM_KEYUP: event = {slot_, script::EventKind::KeyUp, uint32_t(wParam), 0}; break;
        case plat::WM_ACTIVATEAPP:
            event.kind = wParam != 0 ? script::EventKind::Activate : script::EventKind::Deactivate;
            if (wParam != 0) started_ = true;
            break;
        case plat::WM_CLOSE: break;
        case plat::WM_SYSKEYDOWN:
            // Alt+F4 closes the window; other system keys do nothing in the game.
            if (wParam != plat::VK_F4) return;
            break;
        default:
            return;  // the cursor and the like: nothing the game keeps
    }
    record(event);
}

void Recorder::backendLostSurfaces() {
    if (!recording_) return;
    record({slot_, script::EventKind::LoseSurfaces, 0, 0});
}

void Recorder::record(const script::Event& event) {
    const bool closes = drivers::SlotDriver::closes(event);
    // The run ends in this slot: its last check is of the slot before,
    // which only holds while nothing of this slot has reached the game.
    if (closes && !postedInSlot_ && slot_ > 0 && !lastSlotChecked_) {
        if (!writer_.check(slot_ - 1, stateHash())) return fail();
        lastSlotChecked_ = true;
    }
    postedInSlot_ = true;
    if (!writer_.event(event)) fail();
}

bool Recorder::finish(const std::string& closing) {
    if (!recording_) return false;
    recording_ = false;
    // A game that never had its window's focus (no display, say) played
    // nothing worth keeping.
    if (!started_) {
        writer_.abandon();
        return true;
    }
    if (!closing.empty()) writer_.comment(closing);
    if (writer_.finish(slot_ + 1)) return true;
    message_ = writer_.message();
    return false;
}

void Recorder::discard() {
    if (!recording_) return;
    recording_ = false;
    writer_.abandon();
}

void Recorder::fail() {
    message_ = writer_.message();
    writer_.abandon();
    recording_ = false;
    std::fprintf(stderr, "Grindlor: %s; the game goes on unrecorded\n", message_.c_str());
    std::fflush(stderr);
}

}  // namespace drivers
