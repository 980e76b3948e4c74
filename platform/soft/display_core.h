// Inside the software display: what the drawing service needs to reach the
// pixels of a surface and the palette the screen is shown through. Not for
// the game, which reaches pixels only through Lock.
#pragma once

#include <cstdint>

#include "platform/display.h"

namespace plat {

// Result codes the game never tells apart (they are all just failures) but
// that the platform gives.
constexpr HRESULT DDERR_NOCOLORKEY = resultCode(0x887600D7u);
constexpr HRESULT DDERR_NOTFLIPPABLE = resultCode(0x88760246u);
constexpr HRESULT DDERR_NOTLOCKED = resultCode(0x88760248u);
constexpr HRESULT DDERR_DCALREADYCREATED = resultCode(0x8876026Cu);
constexpr HRESULT DDERR_PRIMARYSURFACEALREADYEXISTS = resultCode(0x88760234u);
constexpr HRESULT DDERR_OUTOFMEMORY = E_OUTOFMEMORY;

namespace core {

class Surface;

// A surface's pixels: `height` rows of `width` indices, `pitch` bytes apart.
struct PixelView {
    uint8_t* pixels;
    int32_t width;
    int32_t height;
    int32_t pitch;
};

PixelView pixelsOf(Surface* surface);

// The 256 entries the screen is shown through for a surface made by a
// device: those of the palette attached to that device's primary surface,
// or none when no palette is attached.
const PALETTEENTRY* displayEntries(Surface* surface);

// The 3-3-2 palette used for colour matching when nothing is attached.
const PALETTEENTRY* defaultEntries();

// Index of the entry nearest to (r, g, b) by squared distance; on a tie the
// entry `preferred` (if it is one of the tied ones), else the lowest index.
uint8_t nearestEntry(const PALETTEENTRY* entries, uint8_t r, uint8_t g, uint8_t b,
                     int preferred);

// nearestEntry for many colours against one set of entries. A search looks
// at all 256 entries; what it finds is remembered for as long as the entries
// stay as they are, since the same artwork is matched against the same
// palette on every reload.
class ColourMatcher {
public:
    explicit ColourMatcher(const PALETTEENTRY* entries);
    uint8_t nearest(uint8_t r, uint8_t g, uint8_t b, int preferred);

private:
    const PALETTEENTRY* entries_;
};

}  // namespace core

// A drawing context: either a surface's (made by GetDC) or a memory one
// holding a selected bitmap (made by CreateCompatibleDC).
struct GdiContext {
    core::Surface* surface = nullptr;
    GdiObject* selected = nullptr;
};

}  // namespace plat
