#include "drivers/computer_seat.h"

#include "app/startup.h"
#include "computer/computer.h"
#include "platform/window.h"

namespace drivers {

bool ComputerSeat::look(bool wait, Backend& backend) {
    // The recorder first: this look may begin a new slot, which the
    // computer's keys then belong to.
    bool posted = inner_ != nullptr && inner_->look(wait, backend);
    computer::beginSlot([&](uint32_t virtualKey, bool down) {
        const plat::UINT message = down ? plat::WM_KEYDOWN : plat::WM_KEYUP;
        const plat::LPARAM data = down ? 1 : static_cast<plat::LPARAM>(0xC0000001u);
        if (plat::PostMessageA(mainWindow, message, virtualKey, data) == 0) return;
        posted = true;
        backendPosted(message, virtualKey);
    });
    return posted;
}

bool ComputerSeat::backendMessage(plat::UINT message, plat::WPARAM wParam) {
    // The keyboard's keys of a tank the computer drives do nothing.
    if ((message == plat::WM_KEYDOWN || message == plat::WM_KEYUP) &&
        computer::ownsKey(static_cast<uint32_t>(wParam)))
        return false;
    return inner_ == nullptr || inner_->backendMessage(message, wParam);
}

}  // namespace drivers
