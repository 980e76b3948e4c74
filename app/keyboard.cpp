/*
 * Turns window messages into shared game state: held tank keys become bits of inputMask, function
 * keys act at once, and activation sets the flag the main loop tests before it runs a frame.
 * Escape only posts WM_CLOSE; the teardown happens at WM_DESTROY, whose quit message then ends the
 * loop.
 */
#include "app/keyboard.h"

#include "app/startup.h"
#include "app/tick.h"
#include "game/maze.h"
#include "game/records.h"

using namespace plat;

namespace {

// Zero for a key that is no tank's, so setting or clearing the result leaves inputMask as it was.
uint32_t bitOfKey(WPARAM key) {
    for (const auto& player : TANK_KEYS)
        for (const TankKey& k : player)
            if (k.virtualKey == key) return k.inputBit;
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
            // A nonzero answer keeps the class's arrow cursor from coming back.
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
