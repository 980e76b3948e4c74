// Bitmap and palette loading. A bitmap is transferred into a surface by
// colour: each pixel gets the index of the entry of the palette attached to
// the primary surface (at that moment) nearest to the pixel's colour.
#pragma once

#include "platform/display.h"

// A new plain off-screen surface in system memory of the given size, or none.
plat::DisplaySurface* createOffscreenSurface(plat::DisplayDevice* device, plat::DWORD width,
                                             plat::DWORD height);
// A new off-screen surface holding the named bitmap (resource, else file of
// that name), or none. width and height 0 keep the bitmap's own size.
plat::DisplaySurface* loadBitmapSurface(plat::DisplayDevice* device, const char* name,
                                        int width, int height);
// Loads the named bitmap into an existing surface; 0 or a failure code.
plat::HRESULT reloadBitmap(plat::DisplaySurface* surface, const char* name);
// Transfers the bitmap rectangle at (x, y) of the given size (0 meaning the
// bitmap's own) onto the whole surface; 0 or a failure code.
plat::HRESULT copyBitmapToSurface(plat::DisplaySurface* surface, plat::HBITMAP bitmap, int x,
                                  int y, int width, int height);
// A new 256-entry palette from the named bitmap's colour table, or none.
plat::DisplayPalette* loadPalette(plat::DisplayDevice* device, const char* name);
// The pixel value the colour takes on the surface, or CLR_INVALID.
plat::DWORD matchColor(plat::DisplaySurface* surface, plat::COLORREF color);
// Makes the colour's pixel value the surface's source colour key.
plat::HRESULT setColorKey(plat::DisplaySurface* surface, plat::COLORREF color);
