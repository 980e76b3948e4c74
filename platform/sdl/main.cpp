// The game's entry on Linux: the SDL backend under the game's own start-up.
#define SDL_MAIN_HANDLED

#include "app/startup.h"
#include "platform/kernel.h"
#include "platform/sdl/sdl_backend.h"

int main() {
    SDL_SetMainReady();
    // Never freed: the platform core may still reach its backend while the
    // program's statics go away; shutdown() leaves it harmless by then.
    auto* backend = new plat::sdl::SdlBackend();
    plat::setBackend(backend);
    const int exitCode =
        winMain(plat::GetModuleHandleA(nullptr), nullptr, "", plat::SW_SHOWNORMAL);
    backend->shutdown();
    SDL_Quit();
    return exitCode;
}
