// The virtual-key codes the game's window procedure gets from the browser's
// key events (platform/web/keys.h): the same as from SDL's for the same keys.
#include <gtest/gtest.h>

#include "platform/web/keys.h"

namespace {

using plat::web::isSystemKey;
using plat::web::virtualKey;

struct KeyCase {
    const char* key;   // KeyboardEvent.key
    const char* code;  // KeyboardEvent.code
    uint32_t virtualKey;
};

constexpr KeyCase keyCases[] = {
    // The game's ten keys, its function keys, and Shift or Caps Lock on them.
    {"g", "KeyG", 0x47}, {"C", "KeyC", 0x43}, {"d", "KeyD", 0x44}, {"r", "KeyR", 0x52},
    {"a", "KeyA", 0x41}, {"ArrowRight", "ArrowRight", 0x27}, {"ArrowDown", "ArrowDown", 0x28},
    {"ArrowLeft", "ArrowLeft", 0x25}, {"ArrowUp", "ArrowUp", 0x26}, {"Enter", "Enter", 0x0D},
    {"Enter", "NumpadEnter", 0x0D}, {"F1", "F1", 0x70}, {"F2", "F2", 0x71}, {"F3", "F3", 0x72},
    {"Escape", "Escape", 0x1B}, {" ", "Space", 0x20}, {"7", "Digit7", 0x37},
    // The letter follows the layout, not the key's position: on AZERTY the
    // key where US has Q types A, and that is player 1's fire key.
    {"a", "KeyQ", 0x41},
    // The keypad by its own codes, whatever Num Lock makes of its keys.
    {"1", "Numpad1", 0x61}, {"End", "Numpad1", 0x61}, {".", "NumpadDecimal", 0x6E},
    // A layout without Latin letters, a dead key, symbols on the digit row:
    // the position decides.
    {"\xD0\xBA", "KeyR", 0x52}, {"Dead", "BracketLeft", 0xDB}, {"&", "Digit1", 0x31},
    {"\xC3\xBC", "Semicolon", 0xBA},
    // Modifiers, and keys the tables do not know: still a key press.
    {"Shift", "ShiftRight", 0x10}, {"AltGraph", "AltRight", 0x12}, {"Alt", "AltLeft", 0x12},
    {"Unidentified", "", 0x88}, {"", "", 0x88}, {"F25", "F25", 0x88},
};

TEST(WebKeys, EachKeyHasTheCodeTheSdlBackendGivesIt) {
    for (const KeyCase& c : keyCases)
        EXPECT_EQ(virtualKey(c.key, c.code), c.virtualKey) << c.key << " / " << c.code;
}

TEST(WebKeys, AltF10AndKeysUnderAltAreSystemKeys) {
    EXPECT_TRUE(isSystemKey(0x12, false));
    EXPECT_TRUE(isSystemKey(0x79, false));
    EXPECT_TRUE(isSystemKey(0x52, true));
    EXPECT_FALSE(isSystemKey(0x52, false));
    EXPECT_FALSE(isSystemKey(0x0D, false));
}

}  // namespace
