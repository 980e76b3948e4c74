// The window procedure: the keyboard, activation, the cursor and shutdown;
// and the game's own keys of the two tanks, which everything that presses
// them (the controls, the computer, online play) takes from here.
#pragma once

#include "game/records.h"
#include "platform/window.h"

constexpr uint32_t VK_KEY_A = 0x41;
constexpr uint32_t VK_KEY_C = 0x43;
constexpr uint32_t VK_KEY_D = 0x44;
constexpr uint32_t VK_KEY_G = 0x47;
constexpr uint32_t VK_KEY_R = 0x52;

// What a tank does, in the order every table of a tank's keys keeps.
enum TankAction : int {
    TANK_FORWARD,
    TANK_BACKWARD,
    TANK_TURN_LEFT,
    TANK_TURN_RIGHT,
    TANK_FIRE,
    TANK_ACTION_COUNT
};

// A tank's key: the virtual key, and its bit of inputMask while held.
struct TankKey {
    uint32_t virtualKey;
    uint32_t inputBit;
};

// Player 1 drives with R C D G and fires with A, player 2 with the arrows
// and Return.
constexpr TankKey TANK_KEYS[TANK_COUNT][TANK_ACTION_COUNT] = {
    {{VK_KEY_R, INPUT_P1_FORWARD},
     {VK_KEY_C, INPUT_P1_BACKWARD},
     {VK_KEY_D, INPUT_P1_TURN_LEFT},
     {VK_KEY_G, INPUT_P1_TURN_RIGHT},
     {VK_KEY_A, INPUT_P1_FIRE}},
    {{plat::VK_UP, INPUT_P2_FORWARD},
     {plat::VK_DOWN, INPUT_P2_BACKWARD},
     {plat::VK_LEFT, INPUT_P2_TURN_LEFT},
     {plat::VK_RIGHT, INPUT_P2_TURN_RIGHT},
     {plat::VK_RETURN, INPUT_P2_FIRE}},
};

// The player (0 or 1) and action of a tank's key, or player -1 for any
// other key.
struct TankKeyPlace {
    int player;
    int action;
};
constexpr TankKeyPlace tankKeyPlace(uint32_t virtualKey) {
    for (int p = 0; p < TANK_COUNT; ++p)
        for (int a = 0; a < TANK_ACTION_COUNT; ++a)
            if (TANK_KEYS[p][a].virtualKey == virtualKey) return {p, a};
    return {-1, -1};
}

plat::LRESULT windowProc(plat::HWND window, plat::UINT message, plat::WPARAM wParam,
                         plat::LPARAM lParam);
