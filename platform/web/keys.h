// From the browser's key events to the virtual-key codes the game's window
// procedure sees, as the SDL backend gives them: letters by what the layout
// says they are whatever Shift or Caps Lock say, the arrows, both Enter keys
// as Return, the function keys, and a code for every other key so that any
// press still counts as a key press.
//
// A key event names the key twice: `key` is what the layout makes of it
// ("a", "Enter", "ArrowLeft", "ü", "Dead") and `code` where it sits on the
// keyboard ("KeyA", "Enter", "NumpadEnter", "ArrowLeft"). Both are text from
// outside and may be anything.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/window.h"

namespace plat::web {

// The virtual-key code of a key; never 0 (VK_UNASSIGNED for keys the tables
// do not know).
uint32_t virtualKey(std::string_view key, std::string_view code);

// Alt, F10 and keys pressed while Alt is held arrive as system keys
// (WM_SYSKEYDOWN / WM_SYSKEYUP), which the game does not take as key presses.
bool isSystemKey(uint32_t virtualKey, bool altHeld);

}  // namespace plat::web
