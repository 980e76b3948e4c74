// This machine's settings in the SDL backend, under the dummy video driver:
// the window opens as the settings file says unless GRINDLOR_WINDOWED says
// otherwise, and Alt+Enter's choice goes back into the file, its bindings
// kept.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "controls/settings.h"
#include "sdl_fixture.h"
#include "support/scratch_folder.h"

namespace {

using namespace plat;

class SdlMachineSettings : public testing_support::SdlBackendTest {
protected:
    std::string read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    void write(const std::string& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }
    // Started with the settings of `text` in the file, as the game's entry does.
    void startWith(bool windowed, const std::string& text) {
        write(path, text);
        std::vector<std::string> said;
        std::string why;
        controls::Settings settings;
        ASSERT_EQ(controls::loadSettings(path, settings, said, why), controls::SettingsFile::read);
        start(windowed, "1", [&](sdl::SdlBackend& b) { b.useMachineSettings(settings.machine, path); });
    }
    bool fullScreen() {
        return (SDL_GetWindowFlags(backend->sdlWindow()) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    }
    void altEnter() {
        push(key(SDL_KEYDOWN, SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_LALT));
        push(key(SDL_KEYUP, SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_LALT));
        messages();
    }

    const testing_support::ScratchFolder folder{"grindlor-machine"};
    const std::string path = folder.file("grindlor.ini");
    const std::string bindings = "; mine\n[player1]\nforward = W\nfire = Nope\n";
};

TEST_F(SdlMachineSettings, AltEntersChoiceIsWrittenBackWithTheBindingsKept) {
    startWith(false, bindings + "[machine]\nfull screen = no\n");
    ASSERT_NE(backend->sdlWindow(), nullptr);
    EXPECT_FALSE(fullScreen()) << "the file's window";
    altEnter();
    EXPECT_TRUE(fullScreen());
    // Every entry of the section written out, the file's own in its place.
    EXPECT_EQ(read(path),
              bindings + "[machine]\nfull screen = yes\nvolume = 100\nscaling = standard\n");
    altEnter();
    EXPECT_FALSE(fullScreen());
    EXPECT_EQ(read(path),
              bindings + "[machine]\nfull screen = no\nvolume = 100\nscaling = standard\n");

    // What the menu sets goes in at its save.
    backend->setVolume(30);
    backend->setScaling(sdl::Scaling::Whole);
    EXPECT_EQ(read(path),
              bindings + "[machine]\nfull screen = no\nvolume = 100\nscaling = standard\n")
        << "not before";
    EXPECT_TRUE(backend->saveMachineSettings());
    EXPECT_EQ(read(path), bindings + "[machine]\nfull screen = no\nvolume = 30\nscaling = whole\n");
}

TEST_F(SdlMachineSettings, GrindlorWindowedWinsOverTheFileForThisRunAlone) {
    startWith(true, "[machine]\nfull screen = yes\n");
    EXPECT_FALSE(fullScreen());
    EXPECT_TRUE(backend->machineSettings().fullscreen) << "the file's choice, still";
    struct stat before {}, after {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    // Back to what the file says already: nothing to write.
    altEnter();
    EXPECT_TRUE(fullScreen());
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(read(path), "[machine]\nfull screen = yes\n");
}

TEST_F(SdlMachineSettings, ASaveThatFailsIsOneLineAndTheSwitchStands) {
    startWith(false, "[machine]\nfull screen = yes\n");
    // The file swapped for a folder behind the game's back.
    ASSERT_EQ(::unlink(path.c_str()), 0);
    ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
    testing::internal::CaptureStderr();
    altEnter();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(fullScreen());
    EXPECT_EQ(said, "Grindlor: this machine's settings are not saved: cannot write " + path +
                        ": not a plain file (a folder)\n");
}

}  // namespace
