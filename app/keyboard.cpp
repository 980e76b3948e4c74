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
    {VK_KEY_G, 0x001},  // player 1 turn right
    {VK_KEY_C, 0x002},  // player 1 backward
    {VK_KEY_D, 0x004},  // player 1 turn left
    {VK_KEY_R, 0x008},  // player 1 forward
    {VK_KEY_A, 0x010},  // player 1 fire
    {VK_RIGHT, 0x020},  // player 2 turn right
    {VK_DOWN, 0x040},   // player 2 backward
    {VK_LEFT, 0x080},   // player 2 turn left
    {VK_UP, 0x100},     // player 2 forward
    {VK_RETURN, 0x200}, // player 2 fire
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
