#include "platform/soft/image_decode.h"

#include <cstring>

#include "platform/gdi.h"
#include "platform/soft/bytes.h"

namespace plat::image {
namespace {

constexpr uint32_t UNCOMPRESSED = 0;  // rows as they are; BI_RLE8 is the one other kind

int32_t strideFor(int64_t width) { return static_cast<int32_t>((width + 3) & ~int64_t{3}); }

bool allocate(Image& out, int64_t width, int64_t height) {
    if (width <= 0 || height <= 0 || width > MAX_SIDE || height > MAX_SIDE) return false;
    if (width * height > MAX_PIXELS) return false;
    out.width = static_cast<int32_t>(width);
    out.height = static_cast<int32_t>(height);
    out.stride = strideFor(width);
    return out.indices.allocate(static_cast<size_t>(out.stride) * static_cast<size_t>(height));
}

// Unpacks one row of `width` pixels of `bits` (1 or 4) per pixel, most
// significant first: a whole byte at a time, then what is left of the last.
void unpackRow(const uint8_t* in, int32_t width, int bits, uint8_t* line) {
    const int perByte = 8 / bits;
    const int mask = (1 << bits) - 1;
    const int32_t wholeBytes = width / perByte;
    for (int32_t i = 0; i < wholeBytes; ++i) {
        const uint8_t byte = in[i];
        uint8_t* to = line + static_cast<size_t>(i) * perByte;
        if (bits == 1) {
            for (int k = 0; k < 8; ++k) to[k] = static_cast<uint8_t>((byte >> (7 - k)) & 1);
        } else {
            to[0] = static_cast<uint8_t>(byte >> 4);
            to[1] = static_cast<uint8_t>(byte & 15);
        }
    }
    const int32_t left = width - wholeBytes * perByte;
    for (int32_t k = 0; k < left; ++k) {
        const int shift = 8 - bits - k * bits;
        line[wholeBytes * perByte + k] = static_cast<uint8_t>((in[wholeBytes] >> shift) & mask);
    }
}

// Plain rows, each padded to four bytes; `bits` per pixel, most significant first.
bool decodePlain(const uint8_t* pixels, size_t available, int bits, bool bottomUp, Image& out) {
    const size_t rowBytes = static_cast<size_t>((int64_t{out.width} * bits + 31) / 32 * 4);
    if (rowBytes * static_cast<size_t>(out.height) > available) return false;
    for (int32_t row = 0; row < out.height; ++row) {
        const uint8_t* in = pixels + rowBytes * static_cast<size_t>(row);
        const int32_t y = bottomUp ? out.height - 1 - row : row;
        uint8_t* line = out.indices.data() + static_cast<size_t>(y) * out.stride;
        if (bits == 8)
            std::memcpy(line, in, static_cast<size_t>(out.width));
        else
            unpackRow(in, out.width, bits, line);
    }
    return true;
}

// 8-bit run-length encoding, bottom-up. A run or jump that leaves the
// bitmap, or a command cut short, refuses the whole image. The stream may end
// without its end-of-bitmap mark; pixels never reached stay index 0.
bool decodeRle8(const uint8_t* data, size_t length, Image& out) {
    // Plain copies of what every command looks at: the loop below touches
    // nothing else, and a run is checked once, not pixel by pixel.
    const int64_t width = out.width;
    const int64_t height = out.height;
    const size_t stride = static_cast<size_t>(out.stride);
    uint8_t* const pixels = out.indices.data();
    size_t at = 0;
    int64_t x = 0;
    int64_t y = 0;  // counted from the bottom row
    while (length - at >= 2) {
        const uint8_t count = data[at];
        const uint8_t value = data[at + 1];
        at += 2;
        if (count > 0) {
            if (y >= height || count > width - x) return false;  // leaves the row
            std::memset(pixels + static_cast<size_t>(height - 1 - y) * stride +
                            static_cast<size_t>(x),
                        value, count);
            x += count;
            continue;
        }
        switch (value) {
        case 0:  // end of line
            x = 0;
            ++y;
            break;
        case 1:  // end of bitmap
            return true;
        case 2: {  // jump right and up
            if (length - at < 2) return false;
            x += data[at];
            y += data[at + 1];
            at += 2;
            if (x > width || y > height) return false;
            break;
        }
        default: {  // `value` literal pixels, padded to a whole word
            const size_t padded = (static_cast<size_t>(value) + 1) & ~size_t{1};
            if (length - at < padded) return false;
            if (y >= height || value > width - x) return false;  // leaves the row
            std::memcpy(pixels + static_cast<size_t>(height - 1 - y) * stride +
                            static_cast<size_t>(x),
                        data + at, value);
            x += value;
            at += padded;
            break;
        }
        }
    }
    return at == length;  // else one byte is left over: a command cut short
}

}  // namespace

bool Indices::allocate(size_t count) {
    bytes_.reset(static_cast<uint8_t*>(std::calloc(count ? count : 1, 1)));
    size_ = bytes_ ? count : 0;
    return bytes_ != nullptr;
}

bool decodeInfo(const uint8_t* data, size_t size, int64_t pixelOffset, Image& out) {
    if (!data || size < BITMAP_INFO_HEADER_SIZE) return false;
    const uint32_t headerSize = readU32(data);
    const int64_t width = readS32(data + 4);
    const int64_t height = readS32(data + 8);
    const uint16_t planes = readU16(data + 12);
    const uint16_t bits = readU16(data + 14);
    const uint32_t compression = readU32(data + 16);
    const uint32_t imageSize = readU32(data + 20);
    const uint32_t used = readU32(data + 32);

    if (headerSize < BITMAP_INFO_HEADER_SIZE || headerSize > size || planes != 1) return false;
    if (bits != 1 && bits != 4 && bits != 8) return false;
    const bool bottomUp = height > 0;
    if (compression == BI_RLE8) {
        if (bits != 8 || !bottomUp) return false;
    } else if (compression != UNCOMPRESSED) {
        return false;
    }
    const uint32_t maxColours = 1u << bits;
    const uint32_t colours = used ? used : maxColours;
    if (colours > maxColours) return false;
    const size_t tableEnd = headerSize + size_t{colours} * 4;
    if (tableEnd > size) return false;

    if (pixelOffset < 0) pixelOffset = static_cast<int64_t>(tableEnd);
    if (pixelOffset < static_cast<int64_t>(headerSize) || static_cast<size_t>(pixelOffset) > size)
        return false;

    Image image;
    if (!allocate(image, width, bottomUp ? height : -height)) return false;
    image.bitCount = bits;
    image.colourCount = colours;
    for (uint32_t i = 0; i < colours; ++i) {
        const uint8_t* quad = data + headerSize + size_t{i} * 4;
        image.colours[i] = Colour{quad[2], quad[1], quad[0]};
    }

    const uint8_t* pixels = data + pixelOffset;
    const size_t available = size - static_cast<size_t>(pixelOffset);
    bool decoded;
    if (compression == BI_RLE8) {
        // The stated length of the encoded pixels, when given, must all be there.
        if (imageSize > available) return false;
        decoded = decodeRle8(pixels, imageSize ? imageSize : available, image);
    } else {
        decoded = decodePlain(pixels, available, bits, bottomUp, image);
    }
    if (!decoded) return false;
    out = std::move(image);
    return true;
}

bool decodeFile(const uint8_t* data, size_t size, Image& out) {
    if (!data || size < BITMAP_FILE_HEADER_SIZE + BITMAP_INFO_HEADER_SIZE) return false;
    if (data[0] != 'B' || data[1] != 'M') return false;
    const uint32_t offBits = readU32(data + 10);
    // A file that does not say where its pixels are has them after the table.
    int64_t pixelOffset = -1;
    if (offBits != 0) {
        if (offBits < BITMAP_FILE_HEADER_SIZE) return false;
        pixelOffset = int64_t{offBits} - static_cast<int64_t>(BITMAP_FILE_HEADER_SIZE);
    }
    return decodeInfo(data + BITMAP_FILE_HEADER_SIZE, size - BITMAP_FILE_HEADER_SIZE, pixelOffset, out);
}

bool scaleImage(Image& image, int width, int height) {
    if (width < 0 || height < 0) return false;
    const int64_t w = width ? width : image.width;
    const int64_t h = height ? height : image.height;
    if (w == image.width && h == image.height) return true;
    Image scaled;
    if (!allocate(scaled, w, h)) return false;
    scaled.bitCount = image.bitCount;
    scaled.colourCount = image.colourCount;
    std::memcpy(scaled.colours, image.colours, sizeof scaled.colours);
    for (int64_t y = 0; y < h; ++y) {
        const int64_t sy = ((2 * y + 1) * image.height) / (2 * h);
        const uint8_t* in = image.indices.data() + sy * image.stride;
        uint8_t* line = scaled.indices.data() + y * scaled.stride;
        for (int64_t x = 0; x < w; ++x) line[x] = in[((2 * x + 1) * image.width) / (2 * w)];
    }
    image = std::move(scaled);
    return true;
}

}  // namespace plat::image
