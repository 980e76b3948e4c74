#include "platform/soft/message_post.h"

namespace plat {

void MessagePost::post(HWND window, Driver* driver, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    if (window == nullptr) {
        // No game window yet (the online lobby before the game): the driver
        // still sees what comes, and nothing is held for a slot.
        if (driver != nullptr) driver->backendMessage(message, wParam);
        return;
    }
    if (!pumping_ && !quickTaps_.pass(message, wParam, lParam)) return;
    if (driver != nullptr && !driver->backendMessage(message, wParam)) return;
    if (PostMessageA(window, message, wParam, lParam) == 0) return;
    ++posted_;
    quickTaps_.posted();
    if (driver != nullptr) driver->backendPosted(message, wParam);
}

bool MessagePost::beginLook(HWND window, Driver* driver, Driver::Backend& backend, bool wait) {
    const bool slotBegins = quickTaps_.look(wait);
    // What the driver posted is waited for no longer. Its look comes
    // first: the recorder's slot begins there, and what follows is the
    // new slot's.
    bool posted = false;
    if (driver != nullptr && driver->look(wait, backend)) {
        quickTaps_.posted();
        posted = true;
    }
    if (!slotBegins || !quickTaps_.holding()) return posted;
    const uint64_t before = posted_;
    postHeld(window, driver);
    return posted || posted_ != before;
}

void MessagePost::postHeld(HWND window, Driver* driver) {
    for (const QuickTaps::Message& m : quickTaps_.takeDue()) post(window, driver, m.message, m.wParam, m.lParam);
}

MessagePost::Pumping::Pumping(MessagePost& post, HWND window, Driver* driver)
    : post_(post), was_(post.pumping_) {
    post_.pumping_ = true;
    post_.postHeld(window, driver);
}

}  // namespace plat
