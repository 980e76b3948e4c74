/*
 * Translates an SDL key, given as the layout's symbol and the physical position, into the code the
 * game sees, the number the settings use and the label shown to the player. virtualKey trusts the
 * symbol first and falls back to the position, so a layout without Latin letters still yields
 * letter codes. controlsKey builds on it when SDL's name for the key is not one the settings know,
 * and keyLabel builds on controlsKey. isSystemKey stands apart and looks only at the symbol and
 * the modifiers. Nothing here keeps state between calls.
 */
#include "platform/sdl/keys.h"

#include "controls/names.h"

namespace plat::sdl {
namespace {

// Several keys may share a code, as both Enter keys do, but a code must not be 0, which
// fromKeyTable returns for a key it does not find.
struct KeyCode {
    SDL_Keycode key;
    uint32_t code;
};

// Keys by what the layout says they are.
constexpr KeyCode keyTable[] = {
    {SDLK_BACKSPACE, 0x08}, {SDLK_TAB, 0x09}, {SDLK_CLEAR, 0x0C}, {SDLK_RETURN, 0x0D},
    {SDLK_KP_ENTER, 0x0D}, {SDLK_RETURN2, 0x0D}, {SDLK_LSHIFT, 0x10}, {SDLK_RSHIFT, 0x10},
    {SDLK_LCTRL, 0x11}, {SDLK_RCTRL, 0x11}, {SDLK_LALT, 0x12}, {SDLK_RALT, 0x12},
    {SDLK_MODE, 0x12}, {SDLK_PAUSE, 0x13}, {SDLK_CAPSLOCK, 0x14}, {SDLK_ESCAPE, 0x1B},
    {SDLK_SPACE, 0x20}, {SDLK_PAGEUP, 0x21}, {SDLK_PAGEDOWN, 0x22}, {SDLK_END, 0x23},
    {SDLK_HOME, 0x24}, {SDLK_LEFT, 0x25}, {SDLK_UP, 0x26}, {SDLK_RIGHT, 0x27},
    {SDLK_DOWN, 0x28}, {SDLK_SELECT, 0x29}, {SDLK_EXECUTE, 0x2B}, {SDLK_PRINTSCREEN, 0x2C},
    {SDLK_INSERT, 0x2D}, {SDLK_DELETE, 0x2E}, {SDLK_HELP, 0x2F}, {SDLK_LGUI, 0x5B},
    {SDLK_RGUI, 0x5C}, {SDLK_APPLICATION, 0x5D}, {SDLK_SLEEP, 0x5F},
    {SDLK_KP_0, 0x60}, {SDLK_KP_1, 0x61}, {SDLK_KP_2, 0x62}, {SDLK_KP_3, 0x63},
    {SDLK_KP_4, 0x64}, {SDLK_KP_5, 0x65}, {SDLK_KP_6, 0x66}, {SDLK_KP_7, 0x67},
    {SDLK_KP_8, 0x68}, {SDLK_KP_9, 0x69}, {SDLK_KP_MULTIPLY, 0x6A}, {SDLK_KP_PLUS, 0x6B},
    {SDLK_KP_COMMA, 0x6C}, {SDLK_KP_MINUS, 0x6D}, {SDLK_KP_PERIOD, 0x6E},
    {SDLK_KP_DECIMAL, 0x6E}, {SDLK_KP_DIVIDE, 0x6F},
    {SDLK_F1, 0x70}, {SDLK_F2, 0x71}, {SDLK_F3, 0x72}, {SDLK_F4, 0x73}, {SDLK_F5, 0x74},
    {SDLK_F6, 0x75}, {SDLK_F7, 0x76}, {SDLK_F8, 0x77}, {SDLK_F9, 0x78}, {SDLK_F10, 0x79},
    {SDLK_F11, 0x7A}, {SDLK_F12, 0x7B}, {SDLK_F13, 0x7C}, {SDLK_F14, 0x7D},
    {SDLK_F15, 0x7E}, {SDLK_F16, 0x7F}, {SDLK_F17, 0x80}, {SDLK_F18, 0x81},
    {SDLK_F19, 0x82}, {SDLK_F20, 0x83}, {SDLK_F21, 0x84}, {SDLK_F22, 0x85},
    {SDLK_F23, 0x86}, {SDLK_F24, 0x87}, {SDLK_NUMLOCKCLEAR, 0x90}, {SDLK_SCROLLLOCK, 0x91},
    {SDLK_AC_BACK, 0xA6}, {SDLK_AC_FORWARD, 0xA7}, {SDLK_AC_REFRESH, 0xA8},
    {SDLK_AC_STOP, 0xA9}, {SDLK_AC_SEARCH, 0xAA}, {SDLK_AC_BOOKMARKS, 0xAB},
    {SDLK_AC_HOME, 0xAC}, {SDLK_MUTE, 0xAD}, {SDLK_VOLUMEDOWN, 0xAE}, {SDLK_VOLUMEUP, 0xAF},
    {SDLK_AUDIONEXT, 0xB0}, {SDLK_AUDIOPREV, 0xB1}, {SDLK_AUDIOSTOP, 0xB2},
    {SDLK_AUDIOPLAY, 0xB3}, {SDLK_MAIL, 0xB4}, {SDLK_MEDIASELECT, 0xB5},
    {SDLK_APP1, 0xB6}, {SDLK_APP2, 0xB7}, {SDLK_SEMICOLON, 0xBA}, {SDLK_EQUALS, 0xBB},
    {SDLK_PLUS, 0xBB}, {SDLK_COMMA, 0xBC}, {SDLK_MINUS, 0xBD}, {SDLK_PERIOD, 0xBE},
    {SDLK_SLASH, 0xBF}, {SDLK_BACKQUOTE, 0xC0}, {SDLK_LEFTBRACKET, 0xDB},
    {SDLK_BACKSLASH, 0xDC}, {SDLK_RIGHTBRACKET, 0xDD}, {SDLK_QUOTE, 0xDE},
};

// The same pairing by position. It is searched last, so an entry here never overrides what the
// layout's symbol has already decided.
struct ScanCode {
    SDL_Scancode scancode;
    uint32_t code;
};

// Keys whose symbol the layout gives as some other character (an umlaut,
// a dead key): named by where they sit, as on a US keyboard.
constexpr ScanCode scanTable[] = {
    {SDL_SCANCODE_RETURN, 0x0D}, {SDL_SCANCODE_ESCAPE, 0x1B}, {SDL_SCANCODE_BACKSPACE, 0x08},
    {SDL_SCANCODE_TAB, 0x09}, {SDL_SCANCODE_SPACE, 0x20}, {SDL_SCANCODE_DELETE, 0x2E},
    {SDL_SCANCODE_SEMICOLON, 0xBA}, {SDL_SCANCODE_EQUALS, 0xBB}, {SDL_SCANCODE_COMMA, 0xBC},
    {SDL_SCANCODE_MINUS, 0xBD}, {SDL_SCANCODE_PERIOD, 0xBE}, {SDL_SCANCODE_SLASH, 0xBF},
    {SDL_SCANCODE_GRAVE, 0xC0}, {SDL_SCANCODE_LEFTBRACKET, 0xDB},
    {SDL_SCANCODE_BACKSLASH, 0xDC}, {SDL_SCANCODE_RIGHTBRACKET, 0xDD},
    {SDL_SCANCODE_APOSTROPHE, 0xDE}, {SDL_SCANCODE_NONUSHASH, 0xDC},
    {SDL_SCANCODE_NONUSBACKSLASH, 0xE2},
};

// A linear search in which the first match wins, so a second entry for the same key would have no
// effect.
uint32_t fromKeyTable(SDL_Keycode key) {
    for (const KeyCode& entry : keyTable) {
        if (entry.key == key) return entry.code;
    }
    return 0;
}

}  // namespace

// The order of the steps is the rule: symbol before position. On a French layout the key that
// types a gives 0x41 although it sits where a US keyboard has Q; testing the position first would
// give 0x51.
uint32_t virtualKey(SDL_Keycode key, SDL_Scancode scancode) {
    // Keycodes of letters are lower case whatever the modifiers, so Shift
    // and Caps Lock cannot change a player's key.
    if (key >= SDLK_a && key <= SDLK_z) return static_cast<uint32_t>(key - SDLK_a) + 0x41;
    // Digit keycodes are their ASCII characters, so SDLK_5 gives 0x35. The keypad digits have
    // keycodes of their own and get 0x60 to 0x69 from the table.
    if (key >= SDLK_0 && key <= SDLK_9) return static_cast<uint32_t>(key - SDLK_0) + 0x30;
    if (const uint32_t code = fromKeyTable(key)) return code;
    // A key the layout leaves without a symbol: the keys that type nothing
    // are named after their position anyway.
    if (const uint32_t code = fromKeyTable(SDL_SCANCODE_TO_KEYCODE(scancode))) return code;
    // A layout without Latin letters or with symbols on the digit row: the
    // key's position decides, so the game stays playable on every layout.
    if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) {
        // A Cyrillic letter on the key where a US keyboard has C is two past SDL_SCANCODE_A and
        // gives 0x43.
        return static_cast<uint32_t>(scancode - SDL_SCANCODE_A) + 0x41;
    }
    // SDL numbers the digit row as it lies on the keyboard, 1 to 9 and then 0, so 0 cannot share
    // this range and is tested separately below.
    if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9) {
        return static_cast<uint32_t>(scancode - SDL_SCANCODE_1) + 0x31;
    }
    if (scancode == SDL_SCANCODE_0) return 0x30;
    // Return, Tab, the punctuation keys and the like have characters as keycodes, not keycodes
    // made from their scancodes, so the second fromKeyTable lookup cannot find them by position;
    // this table does.
    for (const ScanCode& entry : scanTable) {
        if (entry.scancode == scancode) return entry.code;
    }
    return VK_UNASSIGNED;
}

int controlsKey(SDL_Keycode key, SDL_Scancode scancode) {
    // SDL gives an empty string, not null, for a key without a name, so the result can be passed
    // on untested.
    const int named = controls::findKey(SDL_GetKeyName(key));
    return named != controls::NO_KEY ? named : controls::letterKey(virtualKey(key, scancode));
}

std::string keyLabel(SDL_Keycode key, SDL_Scancode scancode) {
    // Asking controlsKey first makes the label match the name the settings use, wherever they have
    // one.
    const int named = controlsKey(key, scancode);
    if (named != controls::NO_KEY) return controls::keyName(named);
    const char* name = SDL_GetKeyName(key);
    if (name[0] == '\0') name = SDL_GetScancodeName(scancode);
    // The scancode's number is the last resort, so even a key SDL has no name for gets a label
    // that is not empty. Both branches become a std::string, which copies the text out of SDL's
    // own buffer.
    return name[0] != '\0' ? name : "key " + std::to_string(static_cast<int>(scancode));
}

bool isSystemKey(SDL_Keycode key, uint16_t modifiers) {
    // Alt is tested as a key as well as a modifier, so its own press and release count whatever
    // the modifier bits say at that moment.
    if (key == SDLK_LALT || key == SDLK_RALT || key == SDLK_F10) return true;
    // KMOD_ALT covers the left and the right Alt; Shift or Ctrl alone does not make a system key.
    return (modifiers & KMOD_ALT) != 0;
}

}  // namespace plat::sdl
