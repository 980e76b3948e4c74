// Turning the 8-bit frame into the 32-bit pixels of the window's texture.
#pragma once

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

}  // namespace plat::sdl
