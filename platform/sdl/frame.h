// Turning the 8-bit frame into the 32-bit pixels of the window's texture.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/types.h"

namespace plat::sdl {

// ARGB8888, opaque, one entry per palette index. No palette shows black.
void buildColorTable(const PALETTEENTRY* palette, uint32_t table[256]);

// Every pixel of a width x height frame through the table, each drawn as a
// scale x scale block. Pitches in bytes for the source and in pixels for
// the destination, which must hold width * scale by height * scale pixels.
void convertFrame(const uint8_t* source, int32_t sourcePitch, uint32_t* destination,
                  int32_t destinationPitch, uint32_t width, uint32_t height, uint32_t scale,
                  const uint32_t table[256]);

// A rectangle of the frame, right and bottom edges exclusive.
struct FrameRect {
    uint32_t left, top, right, bottom;
};

// Where two width x height frames (tightly packed rows) differ, as at most
// maxRects rectangles from top to bottom that together cover every changed
// pixel. Changed rows close together share a rectangle, and once maxRects
// are used the last one grows to take the rest. Returns how many it wrote:
// 0 when the frames are the same.
size_t changedRects(const uint8_t* before, const uint8_t* after, uint32_t width, uint32_t height,
                    FrameRect* rects, size_t maxRects);

}  // namespace plat::sdl
