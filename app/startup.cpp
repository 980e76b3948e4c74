/*
 * Builds the window, the full-screen display, the artwork and the sound in that order, then
 * alternates between handling messages and running frames until a quit message arrives. Once the
 * window exists, a fatal step goes through one failure path that releases what was built so far.
 * The display objects are shared globals, null while absent, and the teardown relies on that to
 * work after a partial start as well as at a normal close.
 */
#include "app/startup.h"

#include "app/keyboard.h"
#include "app/tick.h"
#include "display/bitmap.h"
#include "display/display.h"
#include "game/maze.h"
#include "game/random.h"
#include "game/records.h"
#include "platform/gdi.h"
#include "platform/kernel.h"
#include "render/title.h"
#include "sound/effects.h"

using namespace plat;

HWND mainWindow = nullptr;

namespace {

constexpr const char* GAME_NAME = "Grindlor";

// A bitmap that cannot be loaded leaves a black surface of its size in its
// place, so that everything drawn from it draws nothing instead of failing.
DisplaySurface* loadArtwork(const char* name, DWORD width, DWORD height) {
    if (DisplaySurface* surface = loadBitmapSurface(displayDevice, name, 0, 0)) return surface;
    DisplaySurface* blank = createOffscreenSurface(displayDevice, width, height);
    if (!blank) return nullptr;
    // Zeroing the structure also sets the fill colour to 0, so the fill writes index 0 to every
    // pixel.
    DDBLTFX fx{};
    fx.dwSize = DDBLTFX_SIZE;
    blank->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx);
    return blank;
}

}  // namespace

int failStartup(HWND window) {
    // Releasing first takes down the full-screen display before the message box needs to be seen.
    // DestroyWindow then sends WM_DESTROY, whose own releaseAll finds no device and returns at
    // once.
    releaseAll();
    MessageBoxA(window, "DirectDraw Init FAILED", GAME_NAME, MB_OK);
    DestroyWindow(window);
    return 0;
}

void releaseAll() {
    // The device stands for the whole set: without it nothing has been built, or all has been
    // released already. initApplication starts the sound only after the device exists, so
    // returning here skips no sound of its making.
    if (!displayDevice) return;
    if (primarySurface) {
        primarySurface->Release();
        primarySurface = nullptr;
        backBuffer = nullptr;  // attached to the primary, gone with it
    }
    if (backgroundSurface) {
        backgroundSurface->Release();
        backgroundSurface = nullptr;
    }
    if (spriteSurface) {
        spriteSurface->Release();
        spriteSurface = nullptr;
    }
    if (spritePalette) {
        spritePalette->Release();
        spritePalette = nullptr;
    }
    if (titlePalette) {
        titlePalette->Release();
        titlePalette = nullptr;
    }
    // Releasing the device ends the title surface with everything else.
    displayDevice->Release();
    displayDevice = nullptr;
    titleSurface = nullptr;

    releaseSound();
}

int initApplication(HINSTANCE instance, int showCommand) {
    WNDCLASSA windowClass{};
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = windowProc;
    windowClass.cbClsExtra = 0;
    windowClass.cbWndExtra = 0;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconA(instance, IDI_APPLICATION);
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    windowClass.lpszMenuName = GAME_NAME;
    windowClass.lpszClassName = GAME_NAME;
    RegisterClassA(&windowClass);

    int height = GetSystemMetrics(SM_CYSCREEN);
    int width = GetSystemMetrics(SM_CXSCREEN);
    mainWindow = CreateWindowExA(0, GAME_NAME, GAME_NAME, WS_POPUP, 0, 0, width, height,
                                 nullptr, nullptr, instance, nullptr);
    // No device or window exists yet, so there is nothing for failStartup to undo.
    if (!mainWindow) return 0;

    ShowWindow(mainWindow, showCommand);
    UpdateWindow(mainWindow);
    SetFocus(mainWindow);

    // A lost display brings the background back without the maze's walls.
    afterBackgroundReload = [] { repaintMaze(); };
    if (DirectDrawCreate(nullptr, &displayDevice, nullptr) != DD_OK) {
        displayDevice = nullptr;
        return failStartup(mainWindow);
    }
    if (displayDevice->SetCooperativeLevel(mainWindow, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN) !=
        DD_OK)
        return failStartup(mainWindow);
    // With 8 bits a pixel the surfaces hold palette indices, which is why palettes are loaded and
    // attached below.
    if (displayDevice->SetDisplayMode(SCREEN_WIDTH, SCREEN_HEIGHT, 8) != DD_OK)
        return failStartup(mainWindow);

    DDSURFACEDESC desc{};
    desc.dwSize = DDSURFACEDESC_SIZE;
    desc.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
    desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
    desc.dwBackBufferCount = 1;
    if (displayDevice->CreateSurface(&desc, &primarySurface, nullptr) != DD_OK) {
        // Cleared so that releaseAll, called by failStartup, does not release a surface that was
        // never made.
        primarySurface = nullptr;
        return failStartup(mainWindow);
    }
    DDSCAPS backCaps{DDSCAPS_BACKBUFFER};
    if (primarySurface->GetAttachedSurface(&backCaps, &backBuffer) != DD_OK) {
        backBuffer = nullptr;
        return failStartup(mainWindow);
    }

    spritePalette = loadPalette(displayDevice, "SPRITES");
    titlePalette = loadPalette(displayDevice, "INTROPIC");
    primarySurface->SetPalette(titlePalette);

    backgroundSurface = loadArtwork("BACK", SCREEN_WIDTH, SCREEN_HEIGHT);
    spriteSurface = loadArtwork("SPRITES", SCREEN_WIDTH, 254);
    titleSurface = loadArtwork("INTROPIC", SCREEN_WIDTH, SCREEN_HEIGHT);
    setColorKey(spriteSurface, RGB(0, 0, 0));

    seedRandom(calendarSeconds());

    // Copies entries 80 to 111 of the title palette as the starting colours of its rotation. A
    // missing title palette is therefore fatal, unlike a missing bitmap.
    if (!titlePalette || titlePalette->GetEntries(0, 80, 32, cycleEntries) != DD_OK)
        return failStartup(mainWindow);

    // Without sound the game simply runs silent.
    initSound(mainWindow);
    // Loops until leaving the title stops it.
    playSound(sndIntro, DSBPLAY_LOOPING);

    return 1;
}

int winMain(HINSTANCE instance, HINSTANCE, const char*, int showCommand) {
    if (!initApplication(instance, showCommand)) return 0;
    for (;;) {
        MSG msg;
        // The message is only looked at here, so GetMessageA finds it waiting and does not block.
        // Its zero return means WM_QUIT, whose wParam is the exit code. Waiting messages are all
        // handled before the next frame runs.
        if (PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
            if (!GetMessageA(&msg, nullptr, 0, 0)) return static_cast<int>(msg.wParam);
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        } else if (appActive) {
            // Paces itself by waiting for the next tick, so the loop adds no delay.
            runFrame();
        } else {
            // While the application is inactive this sleeps instead of spinning, and no tick runs.
            WaitMessage();
        }
    }
}
