// The virtual-key codes the game's window procedure gets from SDL's keys.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include <SDL.h>

#include "controls/names.h"
#include "platform/sdl/keys.h"

namespace {

using plat::sdl::isSystemKey;
using plat::sdl::virtualKey;

struct KeyCase {
    const char* what;
    SDL_Keycode key;
    SDL_Scancode scancode;
    uint32_t code;
};

// The game's ten keys and its function keys, and how layouts can disguise them.
constexpr KeyCase keyCases[] = {
    {"G", SDLK_g, SDL_SCANCODE_G, 0x47},
    {"C", SDLK_c, SDL_SCANCODE_C, 0x43},
    {"D", SDLK_d, SDL_SCANCODE_D, 0x44},
    {"R", SDLK_r, SDL_SCANCODE_R, 0x52},
    {"A", SDLK_a, SDL_SCANCODE_A, 0x41},
    {"right", SDLK_RIGHT, SDL_SCANCODE_RIGHT, 0x27},
    {"down", SDLK_DOWN, SDL_SCANCODE_DOWN, 0x28},
    {"left", SDLK_LEFT, SDL_SCANCODE_LEFT, 0x25},
    {"up", SDLK_UP, SDL_SCANCODE_UP, 0x26},
    {"Return", SDLK_RETURN, SDL_SCANCODE_RETURN, 0x0D},
    {"keypad Enter", SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, 0x0D},
    {"F1", SDLK_F1, SDL_SCANCODE_F1, 0x70},
    {"F2", SDLK_F2, SDL_SCANCODE_F2, 0x71},
    {"F3", SDLK_F3, SDL_SCANCODE_F3, 0x72},
    {"Esc", SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, 0x1B},
    {"space", SDLK_SPACE, SDL_SCANCODE_SPACE, 0x20},
    {"digit 7", SDLK_7, SDL_SCANCODE_7, 0x37},
    // The letter follows the layout, not the key's position: on AZERTY the
    // key where US has Q types A, and that is player 1's fire key.
    {"A on the Q key (AZERTY)", SDLK_a, SDL_SCANCODE_Q, 0x41},
    // A layout without Latin letters falls back to the position.
    {"Cyrillic letter on the R key", 0x043A, SDL_SCANCODE_R, 0x52},
    {"symbol on the 1 key (AZERTY)", SDLK_AMPERSAND, SDL_SCANCODE_1, 0x31},
    {"symbol on the 0 key", 0x00E0, SDL_SCANCODE_0, 0x30},
    {"umlaut on the semicolon key", 0x00F6, SDL_SCANCODE_SEMICOLON, 0xBA},
    {"unknown key", SDLK_UNKNOWN, SDL_SCANCODE_UNKNOWN, plat::VK_UNASSIGNED},
};

TEST(SdlKeys, GameKeysAndLayouts) {
    for (const KeyCase& c : keyCases) {
        EXPECT_EQ(virtualKey(c.key, c.scancode), c.code) << c.what;
    }
}

// Shift and Caps Lock change the typed character, never the keycode SDL
// reports for a letter; so upper-case keycodes cannot arrive. What can
// arrive is every other key, and each must still count as a key press.
TEST(SdlKeys, EveryKeyOnTheKeyboardHasACode) {
    for (int s = SDL_SCANCODE_A; s < SDL_NUM_SCANCODES; ++s) {
        const auto scancode = static_cast<SDL_Scancode>(s);
        const uint32_t code = virtualKey(SDL_SCANCODE_TO_KEYCODE(scancode), scancode);
        EXPECT_NE(code, 0u) << SDL_GetScancodeName(scancode);
        EXPECT_LT(code, 0x100u) << SDL_GetScancodeName(scancode);
    }
    for (int s = SDL_SCANCODE_A; s <= SDL_SCANCODE_Z; ++s) {
        const auto scancode = static_cast<SDL_Scancode>(s);
        EXPECT_EQ(virtualKey(SDL_SCANCODE_TO_KEYCODE(scancode), scancode),
                  0x41u + (s - SDL_SCANCODE_A));
    }
}

// The keys of a standard keyboard (letters to the keypad) are told apart,
// not folded into one code; keypad Enter is Return, and the key next to
// Enter on European keyboards sits where US has the backslash.
TEST(SdlKeys, StandardKeysAreToldApart) {
    std::set<uint32_t> codes;
    for (int s = SDL_SCANCODE_A; s <= SDL_SCANCODE_KP_PERIOD; ++s) {
        if (s == SDL_SCANCODE_KP_ENTER || s == SDL_SCANCODE_NONUSHASH) continue;
        const auto scancode = static_cast<SDL_Scancode>(s);
        const uint32_t code = virtualKey(SDL_GetKeyFromScancode(scancode), scancode);
        EXPECT_TRUE(codes.insert(code).second)
            << SDL_GetScancodeName(scancode) << " shares code " << code;
    }
}

TEST(SdlKeys, AltAndF10AreSystemKeys) {
    struct Case {
        SDL_Keycode key;
        uint16_t modifiers;
        bool system;
    } cases[] = {
        {SDLK_LALT, KMOD_NONE, true},  {SDLK_RALT, KMOD_NONE, true},
        {SDLK_F10, KMOD_NONE, true},   {SDLK_g, KMOD_LALT, true},
        {SDLK_F4, KMOD_RALT, true},    {SDLK_g, KMOD_NONE, false},
        {SDLK_g, KMOD_SHIFT, false},   {SDLK_RETURN, KMOD_CTRL, false},
        {SDLK_a, KMOD_CAPS, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isSystemKey(c.key, c.modifiers), c.system) << SDL_GetKeyName(c.key);
    }
}

// The names the settings and the replay scripts use are SDL's own, each
// giving the game the code the backend gives that key; and a key SDL names
// is known by that name, one of another script by where it sits.
TEST(SdlKeys, TheControlsNamesAreSdlsNames) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();  // the keyboard's layout
    for (int key = 0; key < controls::keyCount(); ++key) {
        const char* name = controls::keyName(key);
        const SDL_Keycode code = SDL_GetKeyFromName(name);
        ASSERT_NE(code, SDLK_UNKNOWN) << name;
        EXPECT_STREQ(SDL_GetKeyName(code), name);
        EXPECT_EQ(virtualKey(code, SDL_GetScancodeFromKey(code)), controls::keyVirtualKey(key)) << name;
        EXPECT_EQ(plat::sdl::controlsKey(code, SDL_GetScancodeFromKey(code)), key) << name;
    }
    EXPECT_EQ(plat::sdl::controlsKey(0x043A, SDL_SCANCODE_R), controls::findKey("R"));
    EXPECT_EQ(plat::sdl::controlsKey(SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER), controls::findKey("Keypad Enter"));
    EXPECT_EQ(plat::sdl::controlsKey(0x00F6, SDL_SCANCODE_SEMICOLON), controls::NO_KEY);
    EXPECT_EQ(plat::sdl::keyLabel(0x00F6, SDL_SCANCODE_SEMICOLON), "\xc3\xb6");  // ö, as SDL names it
    for (int b = 0; b < controls::PAD_BUTTON_COUNT; ++b)
        EXPECT_STREQ(controls::padButtonName(b),
                     SDL_GameControllerGetStringForButton(static_cast<SDL_GameControllerButton>(b)));
    for (int a = 0; a < controls::PAD_AXIS_COUNT; ++a)
        EXPECT_STREQ(controls::padAxisName(a),
                     SDL_GameControllerGetStringForAxis(static_cast<SDL_GameControllerAxis>(a)));
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace
