// The bitmap decoder behind LoadImageA: an info header, its colour table and
// the pixels (plain 1, 4 or 8 bits per pixel, bottom-up or top-down, or 8-bit
// run-length encoded) into 8-bit indices. Every read is checked against the
// length given: a short or lying input is refused, never read past.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace plat::image {

// Far above the game's bitmaps, low enough that a lying header cannot make
// us allocate more than a few tens of megabytes.
constexpr int64_t MAX_SIDE = 16384;
constexpr int64_t MAX_PIXELS = int64_t{16} << 20;

struct Colour {
    uint8_t red;
    uint8_t green;
    uint8_t blue;
};

struct Image {
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0;            // bytes from one row to the next, a multiple of 4
    uint16_t bitCount = 0;         // bits per pixel of the source
    std::vector<uint8_t> indices;  // top row first, one byte per pixel
    Colour colours[256] = {};      // entries past colourCount stay black
    uint32_t colourCount = 0;
};

// `data` starts with the info header. `pixelOffset` is where the pixels start,
// counted from the header; below 0 means straight after the colour table.
bool decodeInfo(const uint8_t* data, size_t size, int64_t pixelOffset, Image& out);

// A whole bitmap file: the 14-byte file header, then as above.
bool decodeFile(const uint8_t* data, size_t size, Image& out);

// Scales to width x height by the nearest source pixel. 0 keeps that side.
bool scaleImage(Image& image, int width, int height);

}  // namespace plat::image
