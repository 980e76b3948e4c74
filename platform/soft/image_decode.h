// The bitmap decoder behind LoadImageA: an info header, its colour table and
// the pixels (plain 1, 4 or 8 bits per pixel, bottom-up or top-down, or 8-bit
// run-length encoded) into 8-bit indices. Every read is checked against the
// length given: a short or lying input is refused, never read past.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace plat::image {

// Far above the game's bitmaps (640 x 480 at most), low enough that a lying header stays cheap.
constexpr int64_t MAX_SIDE = 4096;                // 6.4 times 640
constexpr int64_t MAX_PIXELS = int64_t{1} << 22;  // 2048 x 2048, 13 times 640 x 480

struct Colour {
    uint8_t red;
    uint8_t green;
    uint8_t blue;
};

// One byte per pixel, all zero to begin with. The memory is asked for ready
// zeroed instead of being cleared byte by byte: pages never written are never
// touched, so a header claiming a large picture over a few bytes of pixels
// costs next to nothing.
class Indices {
public:
    bool allocate(size_t count);  // false when the memory is not there
    uint8_t* data() { return bytes_.get(); }
    const uint8_t* data() const { return bytes_.get(); }
    size_t size() const { return size_; }
    uint8_t& operator[](size_t at) { return bytes_[at]; }
    uint8_t operator[](size_t at) const { return bytes_[at]; }

private:
    struct Free {
        void operator()(uint8_t* bytes) const { std::free(bytes); }
    };
    std::unique_ptr<uint8_t[], Free> bytes_;
    size_t size_ = 0;
};

struct Image {
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0;            // bytes from one row to the next, a multiple of 4
    uint16_t bitCount = 0;         // bits per pixel of the source
    Indices indices;               // top row first, one byte per pixel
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
