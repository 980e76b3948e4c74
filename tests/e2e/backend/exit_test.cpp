// However the program ends, exit() from inside a library included, the
// sound card has stopped before the exit handlers and static destructors
// free what the mixer reads on the audio thread.
#include <gtest/gtest.h>

#include <cstdlib>

#include <SDL.h>

#include "platform/sdl/sdl_backend.h"
#include "platform/sound.h"

namespace {

using namespace plat;

TEST(SdlAudioAtExit, TheSoundCardStopsBeforeTheExitHandlersRun) {
    // A fresh process, so that the check below is the first exit handler
    // registered, and so the last to run.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            std::atexit(+[] {
                if (SDL_WasInit(SDL_INIT_AUDIO) != 0) std::_Exit(3);
            });
            setBackend(new sdl::SdlBackend());  // never freed, as in the game
            SoundDevice* device = nullptr;
            if (DirectSoundCreate(nullptr, &device, nullptr) != DS_OK) std::_Exit(4);
            SDL_Delay(50);  // the audio thread mixing
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
