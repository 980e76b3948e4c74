// Fault injection, for tests and the replay tool: make a start-up step fail,
// make the display report that it is still drawing, take surfaces or sound
// buffers away.
#pragma once

#include <cstdint>

namespace plat {

class DisplaySurface;

struct Faults {
    bool createWindow = false;      // CreateWindowExA gives none
    bool createDevice = false;      // DirectDrawCreate fails
    bool cooperativeLevel = false;  // SetCooperativeLevel fails
    bool displayMode = false;       // SetDisplayMode fails
    bool primarySurface = false;    // creating the flipping primary fails
    bool backBuffer = false;        // GetAttachedSurface fails
    bool paletteEntries = false;    // DisplayPalette::GetEntries fails
    bool memoryContext = false;     // CreateCompatibleDC gives none
    bool lockResource = false;      // LockResource gives none
    bool soundDevice = false;       // DirectSoundCreate fails
    // The next this many copies, fills or flips report DDERR_WASSTILLDRAWING.
    uint32_t stillDrawing = 0;
    // When above 0, counts copies, fills and flips down; the one that brings
    // it to 0 finds the display lost (see loseAllSurfaces).
    uint32_t loseSurfacesAt = 0;
};

Faults& faults();
void resetFaults();

// Marks every display surface lost that lives in display memory, as when
// another program takes the display: the primary, its back buffer and any
// surface not asked for in system memory.
void loseAllSurfaces();
// The version of a surface's pixels: any call that may change them (a copy
// or fill onto it, a flip, a lock not asked for reading only, a drawing
// context) gives it a version no surface has had before, so that two
// readings alike mean pixels alike.
uint64_t surfaceVersion(DisplaySurface* surface);
// Marks every sound buffer lost.
void loseAllSoundBuffers();

}  // namespace plat
