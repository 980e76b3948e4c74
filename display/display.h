// The display objects, the rule wrapped around every blit and flip, the
// recovery from lost surfaces, and the small drawing steps of the tick.
#pragma once

#include "platform/display.h"

extern plat::DisplayDevice* displayDevice;
extern plat::DisplaySurface* primarySurface;
extern plat::DisplaySurface* backBuffer;
extern plat::DisplaySurface* backgroundSurface;
extern plat::DisplaySurface* spriteSurface;
extern plat::DisplaySurface* titleSurface;
extern plat::DisplayPalette* spritePalette;
extern plat::DisplayPalette* titlePalette;

// Called by restoreSurfaces after the background picture and the sprite
// sheet were both reloaded: the picture came back plain, and whatever the
// game painted on it must be painted again. Set once at start-up.
extern void (*afterBackgroundReload)();

constexpr int SCREEN_WIDTH = 640;
constexpr int SCREEN_HEIGHT = 480;

plat::HRESULT restoreSurfaces();

// Every blit and flip goes through this: repeated while the display is still
// drawing; after a loss the surfaces are restored and the operation is
// dropped for this tick, whatever the restore gave. Returns 0 when the
// operation was carried out, otherwise the result that dropped it.
template <typename Operation>
plat::HRESULT retryBlit(Operation operation) {
    for (;;) {
        plat::HRESULT result = operation();
        if (result == plat::DD_OK) return result;
        if (result == plat::DDERR_SURFACELOST) result = restoreSurfaces();
        if (result != plat::DDERR_WASSTILLDRAWING) {
            // A restore that succeeded still leaves the operation undone.
            return result == plat::DD_OK ? plat::DDERR_SURFACELOST : result;
        }
    }
}

// One keyed or opaque BltFast of a sheet or picture rectangle into the back
// buffer, under retryBlit.
plat::HRESULT copyToBackBuffer(int32_t x, int32_t y, plat::DisplaySurface* source,
                               const plat::RECT& rect, plat::DWORD flags);

void clearAndFlip();
void flipPage();
void drawTitlePicture();
void drawBackground();
