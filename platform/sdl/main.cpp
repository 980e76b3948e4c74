// The game's entry on Linux: the SDL backend under the game's own start-up.
#define SDL_MAIN_HANDLED

#include <csignal>

#include "app/startup.h"
#include "platform/kernel.h"
#include "platform/sdl/sdl_backend.h"

int main() {
    SDL_SetMainReady();
    // A display connection that breaks under a write (the X server killed)
    // must reach the game as a lost display and end it in order, not kill
    // the process with SIGPIPE half-way; the game writes no other pipe but
    // standard error, whose loss it can live with.
    std::signal(SIGPIPE, SIG_IGN);
    // Never freed: the platform core may still reach its backend while the
    // program's statics go away; shutdown() leaves it harmless by then.
    auto* backend = new plat::sdl::SdlBackend();
    plat::setBackend(backend);
    const int exitCode =
        winMain(plat::GetModuleHandleA(nullptr), nullptr, "", plat::SW_SHOWNORMAL);
    // The sound card stops before anything it reads is freed, whichever way
    // the game ended.
    backend->shutdown();
    // A window or display that went away from outside is not taken down
    // through SDL (see SdlBackend): the process ending lets go of it.
    if (!backend->displayAbandoned()) SDL_Quit();
    return exitCode;
}
