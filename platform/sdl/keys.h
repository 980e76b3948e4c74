// From SDL's key events to the virtual-key codes the game's window procedure
// sees: letters by their key whatever Shift or Caps Lock say, the arrows,
// both Enter keys as Return, the function keys, and a code for every other
// key so that any press still counts as a key press.
#pragma once

#include <cstdint>
#include <string>

#include <SDL_keyboard.h>

#include "platform/window.h"

namespace plat::sdl {

// The virtual-key code of a key; never 0 (VK_UNASSIGNED for keys the table
// does not know).
uint32_t virtualKey(SDL_Keycode key, SDL_Scancode scancode);

// The key as the settings name it (controls/names.h): by SDL's name for it,
// or, for a key the layout names in another script, by the letter or digit
// it gives the game; controls::NO_KEY for a key the settings cannot name.
int controlsKey(SDL_Keycode key, SDL_Scancode scancode);
// What the controls screen calls a key: SDL's name, or its scancode's.
std::string keyLabel(SDL_Keycode key, SDL_Scancode scancode);

// Alt, F10 and keys pressed while Alt is held arrive as system keys
// (WM_SYSKEYDOWN / WM_SYSKEYUP), which the game does not take as key presses.
bool isSystemKey(SDL_Keycode key, uint16_t modifiers);

}  // namespace plat::sdl
