/*
 * Draws each frame by copying pictures and sheet rectangles into the back buffer and then flipping
 * it to the front, all through shared surface pointers. When a blit or flip finds its surface
 * lost, retryBlit calls restoreSurfaces, which recovers the memory and loads the pictures again.
 * The pointers for the primary surface and back buffer must be set before anything here is called.
 */
#include "display/display.h"

#include "display/bitmap.h"

using namespace plat;

DisplayDevice* displayDevice = nullptr;
DisplaySurface* primarySurface = nullptr;
DisplaySurface* backBuffer = nullptr;
DisplaySurface* backgroundSurface = nullptr;
DisplaySurface* spriteSurface = nullptr;
DisplaySurface* titleSurface = nullptr;
DisplayPalette* spritePalette = nullptr;
DisplayPalette* titlePalette = nullptr;
void (*afterBackgroundReload)() = nullptr;

HRESULT restoreSurfaces() {
    // While the primary surface stays lost nothing else is tried, which leaves the pictures to a
    // later call.
    HRESULT result = primarySurface->Restore();
    if (result != DD_OK) return result;
    bool backgroundReloaded = false;
    if (backgroundSurface && backgroundSurface->Restore() == DD_OK) {
        reloadBitmap(backgroundSurface, "BACK");
        backgroundReloaded = true;
    }
    // Without a sprite surface the result is a failure, which also holds back the repaint hook
    // below.
    result = spriteSurface ? spriteSurface->Restore() : DDERR_GENERIC;
    if (result == DD_OK) reloadBitmap(spriteSurface, "SPRITES");
    // The reload brought back the plain picture; the game puts the walls of
    // the current maze back on it so they never turn invisible.
    if (backgroundReloaded && result == DD_OK && afterBackgroundReload) afterBackgroundReload();
    return result;
}

HRESULT copyToBackBuffer(int32_t x, int32_t y, DisplaySurface* source, const RECT& rect,
                         DWORD flags) {
    return retryBlit([&] {
        return backBuffer->BltFast(static_cast<DWORD>(x), static_cast<DWORD>(y), source, &rect,
                                   flags);
    });
}

void flipPage() {
    retryBlit([] { return primarySurface->Flip(nullptr, 0); });
}

void clearAndFlip() {
    DDBLTFX fx{};
    fx.dwSize = DDBLTFX_SIZE;
    fx.dwFillColor = 0;
    // The flip follows even when the fill was dropped.
    retryBlit([&] {
        return backBuffer->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx);
    });
    flipPage();
}

void drawTitlePicture() {
    copyToBackBuffer(0, 0, titleSurface, {0, 0, SCREEN_WIDTH, SCREEN_HEIGHT},
                     DDBLTFAST_NOCOLORKEY);
}

void drawBackground() {
    copyToBackBuffer(0, 0, backgroundSurface, {0, 0, SCREEN_WIDTH, SCREEN_HEIGHT},
                     DDBLTFAST_NOCOLORKEY);
}
