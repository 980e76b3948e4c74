#include "app/keyboard.h"

#include "app/startup.h"
#include "app/tick.h"
#include "game/maze.h"
#include "game/records.h"

using namespace plat;

namespace {

struct GameKey {
    uint32_t virtualKey;
    uint32_t bit;
};

constexpr GameKey GAME_KEYS[] = {
    {VK_KEY_G, INPUT_P1_TURN_RIGHT},
    {VK_KEY_C, INPUT_P1_BACKWARD},
    {VK_KEY_D, INPUT_P1_TURN_LEFT},
    {VK_KEY_R, INPUT_P1_FORWARD},
    {VK_KEY_A, INPUT_P1_FIRE},
    {VK_RIGHT, INPUT_P2_TURN_RIGHT},
    {VK_DOWN, INPUT_P2_BACKWARD},
    {VK_LEFT, INPUT_P2_TURN_LEFT},
    {VK_UP, INPUT_P2_FORWARD},
    {VK_RETURN, INPUT_P2_FIRE},
};

uint32_t bitOfKey(WPARAM key) {
    for (const GameKey& k : GAME_KEYS)
        if (k.virtualKey == key) return k.bit;
    return 0;
}

int32_t toggled(int32_t flag) { return flag != 1 ? 1 : 0; }

}  // namespace

LRESULT windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_KEYDOWN:
            keyIsDown = 1;
            switch (wParam) {
                case VK_F1: startNewMatch(); break;
                case VK_F2: soundEnabled = toggled(soundEnabled); break;
                case VK_F3: stereoSwap = toggled(stereoSwap); break;
                case VK_ESCAPE: PostMessageA(window, WM_CLOSE, 0, 0); return 0;
                default: inputMask |= bitOfKey(wParam); break;
            }
            break;
        case WM_KEYUP:
            keyIsDown = 0;
            inputMask &= ~bitOfKey(wParam);
            break;
        case WM_ACTIVATEAPP:
            appActive = static_cast<int32_t>(wParam);
            break;
        case WM_SETCURSOR:
            SetCursor(nullptr);
            return 1;
        case WM_DESTROY:
            releaseAll();
            PostQuitMessage(0);
            break;
        default:
            break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}
