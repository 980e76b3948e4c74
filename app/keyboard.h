// The window procedure: the keyboard, activation, the cursor and shutdown.
#pragma once

#include "platform/window.h"

constexpr uint32_t VK_KEY_A = 0x41;
constexpr uint32_t VK_KEY_C = 0x43;
constexpr uint32_t VK_KEY_D = 0x44;
constexpr uint32_t VK_KEY_G = 0x47;
constexpr uint32_t VK_KEY_R = 0x52;

plat::LRESULT windowProc(plat::HWND window, plat::UINT message, plat::WPARAM wParam,
                         plat::LPARAM lParam);
