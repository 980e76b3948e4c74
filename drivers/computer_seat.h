// The computer at the real game's keyboard (computer/computer.h): at each of
// the program's looks it posts the computer's key changes as the backend posts
// its own keys, and keeps the keyboard's keys of the computer's tanks from
// the game. Everything else goes to the driver it stands in front of (the
// recorder), which sees the computer's keys as host keys: a demo of a match
// against the computer plays again without it.
#pragma once

#include "platform/soft/driver.h"

namespace drivers {

class ComputerSeat : public plat::Driver {
public:
    // `inner` may be null (a run not recorded); it must outlive this.
    explicit ComputerSeat(plat::Driver* inner) : inner_(inner) {}

    bool look(bool wait, Backend& backend) override;
    bool backendMessage(plat::UINT message, plat::WPARAM wParam) override;
    void backendPosted(plat::UINT message, plat::WPARAM wParam) override {
        if (inner_) inner_->backendPosted(message, wParam);
    }
    bool backendLosesSurfaces() override { return !inner_ || inner_->backendLosesSurfaces(); }
    void backendLostSurfaces() override {
        if (inner_) inner_->backendLostSurfaces();
    }

private:
    plat::Driver* inner_;
};

}  // namespace drivers
