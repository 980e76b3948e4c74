#include "platform/web/keys.h"

#include <cstddef>

namespace plat::web {
namespace {

struct NamedKey {
    std::string_view name;
    uint32_t code;
};

// Keys by the name the layout gives them (KeyboardEvent.key).
constexpr NamedKey keyTable[] = {
    {"Backspace", 0x08}, {"Tab", 0x09}, {"Clear", 0x0C}, {"Enter", 0x0D}, {"Shift", 0x10},
    {"Control", 0x11}, {"Alt", 0x12}, {"AltGraph", 0x12}, {"Pause", 0x13},
    {"CapsLock", 0x14}, {"Escape", 0x1B}, {" ", 0x20}, {"PageUp", 0x21}, {"PageDown", 0x22},
    {"End", 0x23}, {"Home", 0x24}, {"ArrowLeft", 0x25}, {"ArrowUp", 0x26},
    {"ArrowRight", 0x27}, {"ArrowDown", 0x28}, {"Select", 0x29}, {"Execute", 0x2B},
    {"PrintScreen", 0x2C}, {"Insert", 0x2D}, {"Delete", 0x2E}, {"Help", 0x2F},
    {"Meta", 0x5B}, {"ContextMenu", 0x5D}, {"Standby", 0x5F},
    {"F1", 0x70}, {"F2", 0x71}, {"F3", 0x72}, {"F4", 0x73}, {"F5", 0x74}, {"F6", 0x75},
    {"F7", 0x76}, {"F8", 0x77}, {"F9", 0x78}, {"F10", 0x79}, {"F11", 0x7A}, {"F12", 0x7B},
    {"F13", 0x7C}, {"F14", 0x7D}, {"F15", 0x7E}, {"F16", 0x7F}, {"F17", 0x80},
    {"F18", 0x81}, {"F19", 0x82}, {"F20", 0x83}, {"F21", 0x84}, {"F22", 0x85},
    {"F23", 0x86}, {"F24", 0x87}, {"NumLock", 0x90}, {"ScrollLock", 0x91},
    {"BrowserBack", 0xA6}, {"BrowserForward", 0xA7}, {"BrowserRefresh", 0xA8},
    {"BrowserStop", 0xA9}, {"BrowserSearch", 0xAA}, {"BrowserFavorites", 0xAB},
    {"BrowserHome", 0xAC}, {"AudioVolumeMute", 0xAD}, {"AudioVolumeDown", 0xAE},
    {"AudioVolumeUp", 0xAF}, {"MediaTrackNext", 0xB0}, {"MediaTrackPrevious", 0xB1},
    {"MediaStop", 0xB2}, {"MediaPlayPause", 0xB3}, {"LaunchMail", 0xB4},
    {"LaunchMediaPlayer", 0xB5}, {"LaunchApplication1", 0xB6}, {"LaunchApplication2", 0xB7},
    {";", 0xBA}, {"=", 0xBB}, {"+", 0xBB}, {",", 0xBC}, {"-", 0xBD}, {".", 0xBE},
    {"/", 0xBF}, {"`", 0xC0}, {"[", 0xDB}, {"\\", 0xDC}, {"]", 0xDD}, {"'", 0xDE},
};

// Keys by where they sit (KeyboardEvent.code): the numeric keypad, whose
// keys the layout names like the main ones, and every key whose name the
// layout gives as some other character (an umlaut, a dead key), named as
// on a US keyboard.
constexpr NamedKey codeTable[] = {
    {"Numpad0", 0x60}, {"Numpad1", 0x61}, {"Numpad2", 0x62}, {"Numpad3", 0x63},
    {"Numpad4", 0x64}, {"Numpad5", 0x65}, {"Numpad6", 0x66}, {"Numpad7", 0x67},
    {"Numpad8", 0x68}, {"Numpad9", 0x69}, {"NumpadMultiply", 0x6A}, {"NumpadAdd", 0x6B},
    {"NumpadComma", 0x6C}, {"NumpadSubtract", 0x6D}, {"NumpadDecimal", 0x6E},
    {"NumpadDivide", 0x6F}, {"NumpadEnter", 0x0D},
    {"Enter", 0x0D}, {"Escape", 0x1B}, {"Backspace", 0x08}, {"Tab", 0x09}, {"Space", 0x20},
    {"Delete", 0x2E}, {"ShiftLeft", 0x10}, {"ShiftRight", 0x10}, {"ControlLeft", 0x11},
    {"ControlRight", 0x11}, {"AltLeft", 0x12}, {"AltRight", 0x12}, {"MetaLeft", 0x5B},
    {"MetaRight", 0x5C}, {"ContextMenu", 0x5D}, {"CapsLock", 0x14},
    {"Semicolon", 0xBA}, {"Equal", 0xBB}, {"Comma", 0xBC}, {"Minus", 0xBD},
    {"Period", 0xBE}, {"Slash", 0xBF}, {"Backquote", 0xC0}, {"BracketLeft", 0xDB},
    {"Backslash", 0xDC}, {"BracketRight", 0xDD}, {"Quote", 0xDE}, {"IntlBackslash", 0xE2},
};

template <size_t N>
uint32_t lookUp(const NamedKey (&table)[N], std::string_view name) {
    for (const NamedKey& entry : table) {
        if (entry.name == name) return entry.code;
    }
    return 0;
}

// "KeyQ" -> 'Q', "Digit7" -> '7': the key's position, as on a US keyboard.
uint32_t fromPosition(std::string_view code) {
    if (code.size() == 4 && code.substr(0, 3) == "Key" && code[3] >= 'A' && code[3] <= 'Z')
        return static_cast<uint32_t>(code[3]);
    if (code.size() == 6 && code.substr(0, 5) == "Digit" && code[5] >= '0' && code[5] <= '9')
        return static_cast<uint32_t>(code[5]);
    return 0;
}

}  // namespace

uint32_t virtualKey(std::string_view key, std::string_view code) {
    // The keypad first: with Num Lock on its keys are named "1", "." ...
    if (code.substr(0, 6) == "Numpad") {
        if (const uint32_t found = lookUp(codeTable, code)) return found;
    }
    // A letter is the letter the layout puts there, whatever the case.
    if (key.size() == 1) {
        const char c = key[0];
        if (c >= 'a' && c <= 'z') return static_cast<uint32_t>(c - 'a') + 0x41;
        if (c >= 'A' && c <= 'Z') return static_cast<uint32_t>(c);
        if (c >= '0' && c <= '9') return static_cast<uint32_t>(c);
    }
    if (const uint32_t found = lookUp(keyTable, key)) return found;
    // A layout without Latin letters, or with symbols on the digit row: the
    // key's position decides, so the game stays playable on every layout.
    if (const uint32_t found = fromPosition(code)) return found;
    if (const uint32_t found = lookUp(codeTable, code)) return found;
    return VK_UNASSIGNED;
}

bool isSystemKey(uint32_t virtualKey, bool altHeld) {
    return altHeld || virtualKey == VK_MENU || virtualKey == VK_F10;
}

}  // namespace plat::web
