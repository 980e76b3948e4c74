#include "platform/sdl/frame.h"

#include <cstring>

namespace plat::sdl {

void buildColorTable(const PALETTEENTRY* palette, uint32_t table[256]) {
    for (int i = 0; i < 256; ++i) {
        uint32_t rgb = 0;
        if (palette != nullptr) {
            rgb = (static_cast<uint32_t>(palette[i].peRed) << 16) |
                  (static_cast<uint32_t>(palette[i].peGreen) << 8) | palette[i].peBlue;
        }
        table[i] = 0xFF000000u | rgb;
    }
}

void convertFrame(const uint8_t* source, int32_t sourcePitch, uint32_t* destination,
                  int32_t destinationPitch, uint32_t width, uint32_t height, uint32_t scale,
                  const uint32_t table[256]) {
    // Runs at every shown frame: plain indexed loads through restrict
    // pointers let the compiler keep the table and both rows in registers.
    // Each row is converted once; its copies below are plain memory copies.
    const uint32_t* __restrict colours = table;
    const size_t rowBytes = static_cast<size_t>(width) * scale * sizeof(uint32_t);
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* __restrict in = source + static_cast<intptr_t>(y) * sourcePitch;
        uint32_t* __restrict out =
            destination + static_cast<intptr_t>(y) * scale * destinationPitch;
        if (scale == 1) {
            for (uint32_t x = 0; x < width; ++x) out[x] = colours[in[x]];
        } else if (scale == 2) {
            for (uint32_t x = 0; x < width; ++x) {
                const uint32_t colour = colours[in[x]];
                out[2 * x] = colour;
                out[2 * x + 1] = colour;
            }
        } else {
            for (uint32_t x = 0; x < width; ++x) {
                const uint32_t colour = colours[in[x]];
                for (uint32_t k = 0; k < scale; ++k) out[x * scale + k] = colour;
            }
        }
        for (uint32_t copy = 1; copy < scale; ++copy) {
            std::memcpy(out + static_cast<intptr_t>(copy) * destinationPitch, out, rowBytes);
        }
    }
}

size_t changedRects(const uint8_t* before, const uint8_t* after, uint32_t width, uint32_t height,
                    FrameRect* rects, size_t maxRects) {
    // Rows this close share a rectangle: one more rectangle for the screen
    // costs more than converting a few unchanged rows.
    constexpr uint32_t mergeGap = 8;
    size_t count = 0;
    for (uint32_t y = 0; y < height && maxRects > 0; ++y) {
        const uint8_t* was = before + static_cast<size_t>(y) * width;
        const uint8_t* now = after + static_cast<size_t>(y) * width;
        // A row changed from its first pixel on (a picture drawn anew) needs
        // no call to tell.
        if (was[0] == now[0] && std::memcmp(was, now, width) == 0) continue;
        if (count > 0 && (y - rects[count - 1].bottom < mergeGap || count == maxRects)) {
            // Only what lies outside the rectangle can widen it: a frame
            // changed everywhere reads no further than each row's start.
            FrameRect& last = rects[count - 1];
            last.bottom = y + 1;
            uint32_t left = 0;
            while (left < last.left && was[left] == now[left]) ++left;
            last.left = left;
            uint32_t right = width;
            while (right > last.right && was[right - 1] == now[right - 1]) --right;
            last.right = right;
        } else {
            uint32_t left = 0;
            while (was[left] == now[left]) ++left;
            uint32_t right = width;
            while (was[right - 1] == now[right - 1]) --right;
            rects[count++] = {left, y, right, y + 1};
        }
    }
    return count;
}

}  // namespace plat::sdl
