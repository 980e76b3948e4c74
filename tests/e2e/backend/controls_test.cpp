// The SDL backend's keys and gamepads through the controls (controls/):
// keys by their SDL names, and SDL's own virtual joysticks standing in for
// pads on the backend's own event path, under the dummy video driver.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "controls/settings.h"
#include "sdl_fixture.h"
#include "support/scratch_folder.h"

namespace {

using namespace plat;
using testing_support::Message;

controls::Bindings settings(const char* text) {
    std::vector<controls::SettingsMessage> messages;
    return controls::parseSettings(text, messages);
}

class SdlControls : public testing_support::SdlBackendTest {
protected:
    void SetUp() override {
        // The dummy driver's window never has the keyboard, and SDL keeps a
        // pad's presses from a game without it.
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    }
    void startWith(const controls::Bindings& bindings, const std::string& mappings = "") {
        start(false, "1", [&](sdl::SdlBackend& b) { b.useControls(bindings, mappings); });
        messages();  // the pads SDL had already
    }
    // A virtual pad: with SDL's own mapping of a game controller, or a
    // plain joystick SDL knows no mapping for.
    int attach(bool mapped) {
        const int index = SDL_JoystickAttachVirtual(
            mapped ? SDL_JOYSTICK_TYPE_GAMECONTROLLER : SDL_JOYSTICK_TYPE_UNKNOWN, mapped ? 6 : 2,
            mapped ? SDL_CONTROLLER_BUTTON_MAX : 4, mapped ? 0 : 1);
        EXPECT_GE(index, 0) << SDL_GetError();
        messages();  // the backend opens it
        SDL_Joystick* joystick = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(index));
        EXPECT_NE(joystick, nullptr) << "the backend opened the pad";
        joysticks.push_back(joystick);
        return static_cast<int>(joysticks.size()) - 1;
    }
    void button(int pad, int button, bool down) {
        SDL_JoystickSetVirtualButton(joysticks[static_cast<size_t>(pad)], button, down ? 1 : 0);
    }
    void axis(int pad, int axis, int16_t value) {
        SDL_JoystickSetVirtualAxis(joysticks[static_cast<size_t>(pad)], axis, value);
    }
    void detach(int pad) {
        SDL_JoystickID id = SDL_JoystickInstanceID(joysticks[static_cast<size_t>(pad)]);
        for (int i = 0; i < SDL_NumJoysticks(); ++i)
            if (SDL_JoystickGetDeviceInstanceID(i) == id) SDL_JoystickDetachVirtual(i);
    }
    std::vector<Message> keysOnly() {
        std::vector<Message> keys;
        for (const Message& m : messages())
            if (m.message == WM_KEYDOWN || m.message == WM_KEYUP) keys.push_back(m);
        return keys;
    }
    static std::vector<Message> sorted(std::vector<Message> list) {
        std::sort(list.begin(), list.end(), [](const Message& a, const Message& b) {
            return a.message != b.message ? a.message < b.message : a.wParam < b.wParam;
        });
        return list;
    }

    std::vector<SDL_Joystick*> joysticks;
};

TEST_F(SdlControls, KeysGoThroughTheBindings) {
    startWith(settings("[player1]\nforward = W\n"));
    push(key(SDL_KEYDOWN, SDLK_w, SDL_SCANCODE_W));
    push(key(SDL_KEYDOWN, SDLK_w, SDL_SCANCODE_W, KMOD_NONE, 1));
    push(key(SDL_KEYUP, SDLK_w, SDL_SCANCODE_W));
    push(key(SDL_KEYDOWN, SDLK_r, SDL_SCANCODE_R));
    // A layout without Latin letters: the key where W sits is W.
    push(key(SDL_KEYDOWN, 0x0446, SDL_SCANCODE_W));
    push(key(SDL_KEYDOWN, SDLK_F2, SDL_SCANCODE_F2));
    // R's release came in the slot of its press, and with it the press after
    // it: both go at the start of the next slot.
    EXPECT_EQ(messages(), (std::vector<Message>{{WM_KEYDOWN, 'R'},
                                                {WM_KEYDOWN, 'R'},
                                                {WM_KEYDOWN, controls::VK_UNASSIGNED},
                                                {WM_KEYDOWN, VK_F2}}));
    EXPECT_EQ(static_cast<uint32_t>(lastParams[1]), 1u | 1u << 30) << "the repeat stays one";
    EXPECT_EQ(messages(), (std::vector<Message>{{WM_KEYUP, 'R'}, {WM_KEYDOWN, 'R'}}));
}

TEST_F(SdlControls, PadsPluggedInPressedPulledOutAndPluggedInAgain) {
    startWith(controls::defaultBindings());
    const int first = attach(true);
    button(first, SDL_CONTROLLER_BUTTON_A, true);
    EXPECT_EQ(keysOnly(), (std::vector<Message>{{WM_KEYDOWN, 'A'}}));
    axis(first, SDL_CONTROLLER_AXIS_LEFTY, -32768);
    EXPECT_EQ(keysOnly(), (std::vector<Message>{{WM_KEYDOWN, 'R'}}));
    axis(first, SDL_CONTROLLER_AXIS_LEFTY, -7000);  // inside the quarter, not yet the fifth
    EXPECT_EQ(keysOnly(), std::vector<Message>{});

    const int second = attach(true);  // mid-match: player 2's at once
    button(second, SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);
    EXPECT_EQ(keysOnly(), (std::vector<Message>{{WM_KEYDOWN, VK_LEFT}}));

    // Pulled out while held: both its keys go up, nothing else.
    detach(first);
    EXPECT_EQ(sorted(keysOnly()), sorted({{WM_KEYUP, 'A'}, {WM_KEYUP, 'R'}}));
    const int again = attach(true);
    button(again, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, true);
    button(again, SDL_CONTROLLER_BUTTON_START, true);
    EXPECT_EQ(sorted(keysOnly()), sorted({{WM_KEYDOWN, 'A'}, {WM_KEYDOWN, VK_F1}}))
        << "plugged in again, it is player 1's";
    const int third = attach(true);
    button(third, SDL_CONTROLLER_BUTTON_A, true);
    EXPECT_EQ(keysOnly(), std::vector<Message>{}) << "a third pad is nobody's";
    EXPECT_EQ(backend->translator().pads().size(), 3u);
}

// A pad's button pressed and let go within one slot is a tap as a key's is.
TEST_F(SdlControls, APadButtonTappedWithinASlotGoesUpInTheNext) {
    startWith(controls::defaultBindings());
    const int pad = attach(true);
    button(pad, SDL_CONTROLLER_BUTTON_A, true);
    SDL_JoystickUpdate();  // SDL reads a virtual pad's button once an update
    button(pad, SDL_CONTROLLER_BUTTON_A, false);
    EXPECT_EQ(keysOnly(), (std::vector<Message>{{WM_KEYDOWN, 'A'}}));
    EXPECT_EQ(keysOnly(), (std::vector<Message>{{WM_KEYUP, 'A'}}));
    EXPECT_EQ(keysOnly(), std::vector<Message>{});
}

TEST_F(SdlControls, APadWithoutAMappingIsUsedAllTheSame) {
    startWith(controls::defaultBindings());
    const int plain = attach(false);
    button(plain, 0, true);
    EXPECT_EQ(keysOnly(), (std::vector<Message>{{WM_KEYDOWN, 'A'}}));
    axis(plain, 1, 32767);
    EXPECT_EQ(keysOnly(), (std::vector<Message>{{WM_KEYDOWN, 'C'}}));
    SDL_JoystickSetVirtualHat(joysticks[0], 0, SDL_HAT_LEFTUP);
    EXPECT_EQ(sorted(keysOnly()), sorted({{WM_KEYDOWN, 'D'}, {WM_KEYDOWN, 'R'}}));
    SDL_JoystickSetVirtualHat(joysticks[0], 0, SDL_HAT_UP);
    EXPECT_EQ(keysOnly(), (std::vector<Message>{{WM_KEYUP, 'D'}}));
}

TEST_F(SdlControls, TheSettingsFoldersPadMappingsComeFirst) {
    // SDL's GUID of its plain virtual joystick (with the CRC of its name left
    // out, as mappings are written): a and b swapped.
    const testing_support::ScratchFolder folder("grindlor-pad-mappings");
    const std::string file = folder.file(controls::PAD_MAPPINGS_FILE_NAME);
    std::ofstream(file) << "ff0000005669727475616c204a007600,Swapped Stick,a:b1,b:b0,leftx:a0,"
                           "lefty:a1,platform:Linux,\n";
    startWith(controls::defaultBindings(), file);
    const int pad = attach(false);
    ASSERT_EQ(backend->translator().pads().size(), 1u);
    EXPECT_EQ(backend->translator().pads()[0].name, "Swapped Stick");
    button(pad, 1, true);
    EXPECT_EQ(keysOnly(), (std::vector<Message>{{WM_KEYDOWN, 'A'}}));
    stop();
    joysticks.clear();

    // SDL's own variable, which SDL reads as its controllers start, wins.
    setenv("SDL_GAMECONTROLLERCONFIG",
           "ff0000005669727475616c204a007600,From The Environment,a:b0,leftx:a0,lefty:a1,", 1);
    startWith(controls::defaultBindings(), file);
    attach(false);
    unsetenv("SDL_GAMECONTROLLERCONFIG");
    ASSERT_EQ(backend->translator().pads().size(), 1u);
    EXPECT_EQ(backend->translator().pads()[0].name, "From The Environment");
}

TEST_F(SdlControls, TheControlsScreenHasTheKeysUntilItIsSaved) {
    const testing_support::ScratchFolder folder("grindlor-screen-backend");
    const std::string path = folder.file("grindlor.ini");
    startWith(controls::defaultBindings());
    backend->openControlsScreen(path);
    const int pad = attach(true);
    push(key(SDL_KEYDOWN, SDLK_SPACE, SDL_SCANCODE_SPACE));
    push(key(SDL_KEYUP, SDLK_SPACE, SDL_SCANCODE_SPACE));
    push(key(SDL_KEYDOWN, SDLK_w, SDL_SCANCODE_W));
    button(pad, SDL_CONTROLLER_BUTTON_A, true);
    EXPECT_EQ(keysOnly(), std::vector<Message>{}) << "nothing reached the game";
    push(key(SDL_KEYDOWN, SDLK_RETURN, SDL_SCANCODE_RETURN));
    EXPECT_EQ(keysOnly(), std::vector<Message>{});
    ASSERT_NE(backend->controlsScreen(), nullptr);
    EXPECT_FALSE(backend->controlsScreen()->open());
    EXPECT_TRUE(std::ifstream(path).good());
    // W's and Return's releases were the screen's too; then W is forward.
    push(key(SDL_KEYUP, SDLK_w, SDL_SCANCODE_W));
    push(key(SDL_KEYUP, SDLK_RETURN, SDL_SCANCODE_RETURN));
    button(pad, SDL_CONTROLLER_BUTTON_A, false);
    push(key(SDL_KEYDOWN, SDLK_w, SDL_SCANCODE_W));
    push(key(SDL_KEYDOWN, SDLK_r, SDL_SCANCODE_R));
    EXPECT_EQ(keysOnly(), (std::vector<Message>{{WM_KEYDOWN, 'R'}, {WM_KEYDOWN, controls::VK_UNASSIGNED}}));
}

}  // namespace
