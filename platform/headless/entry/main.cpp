// The game on the headless backend, for machines without SDL2: it runs the
// title screen for a few seconds of virtual time, shows nothing and ends.
#include <cstdio>

#include "app/startup.h"
#include "drivers/assemble.h"
#include "platform/headless/headless.h"
#include "platform/kernel.h"

namespace {

// Ends the game at its 300th look for messages.
class TitleAWhile : public plat::Driver {
public:
    bool look(bool, Backend&) override {
        if (++looks_ != 300) return false;
        plat::PostMessageA(nullptr, plat::WM_QUIT, 0, 0);
        return true;
    }

private:
    int looks_ = 0;
};

}  // namespace

int main() {
    auto& headless = plat::headless::install();
    TitleAWhile title;
    const drivers::Assembly assembly(headless, title);
    std::fprintf(stderr, "grindlor: built without SDL2, running headless\n");
    return winMain(plat::GetModuleHandleA(nullptr), nullptr, "", plat::SW_SHOWNORMAL);
}
