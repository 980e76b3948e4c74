// The game on the headless backend, for machines without SDL2: it runs the
// title screen for a few seconds of virtual time, shows nothing and ends.
#include <cstdio>

#include "app/startup.h"
#include "platform/headless/headless.h"
#include "platform/kernel.h"

int main() {
    auto& headless = plat::headless::install();
    int polls = 0;
    headless.onPoll = [&](bool) {
        if (++polls == 300) plat::PostMessageA(nullptr, plat::WM_QUIT, 0, 0);
    };
    std::fprintf(stderr, "grindlor: built without SDL2, running headless\n");
    return winMain(plat::GetModuleHandleA(nullptr), nullptr, "", plat::SW_SHOWNORMAL);
}
