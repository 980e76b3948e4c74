// Small bitmaps built byte by byte, as a resource holds them (info header,
// colour table, pixels) or as a file does (behind the file header).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "platform/gdi.h"
#include "support/scratch_folder.h"

namespace bitmap_bytes {

struct Rgb {
    uint8_t r, g, b;
};

struct Layout {
    int32_t width = 1;
    int32_t height = 1;  // negative: top-down
    uint16_t bits = 8;
    uint32_t compression = 0;
    std::vector<Rgb> colours;      // written in table order (blue, green, red, reserved)
    std::vector<uint8_t> pixels;   // written as they stand (rows already padded, or a stream)
    uint32_t headerSize = plat::BITMAP_INFO_HEADER_SIZE;  // extra bytes past it are zero
    int64_t clrUsed = -1;          // -1: the number of colours given
    uint32_t sizeImage = 0;
    uint8_t reserved = 0;          // the fourth byte of every table entry
};

inline void put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
inline void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Info header, colour table and pixels.
inline std::vector<uint8_t> resource(const Layout& s) {
    std::vector<uint8_t> out;
    put32(out, s.headerSize);
    put32(out, static_cast<uint32_t>(s.width));
    put32(out, static_cast<uint32_t>(s.height));
    put16(out, 1);
    put16(out, s.bits);
    put32(out, s.compression);
    put32(out, s.sizeImage);
    put32(out, 2835);
    put32(out, 2835);
    put32(out, s.clrUsed < 0 ? static_cast<uint32_t>(s.colours.size())
                             : static_cast<uint32_t>(s.clrUsed));
    put32(out, 0);
    out.resize(s.headerSize < plat::BITMAP_INFO_HEADER_SIZE ? plat::BITMAP_INFO_HEADER_SIZE
                                                            : s.headerSize,
               0);
    for (const Rgb& c : s.colours) {
        out.push_back(c.b);
        out.push_back(c.g);
        out.push_back(c.r);
        out.push_back(s.reserved);
    }
    out.insert(out.end(), s.pixels.begin(), s.pixels.end());
    return out;
}

// The same behind a file header whose pixel offset is `offBits` (0: right
// after the table).
inline std::vector<uint8_t> file(const Layout& s, uint32_t offBits = 0) {
    std::vector<uint8_t> info = resource(s);
    const uint32_t tableEnd =
        plat::BITMAP_FILE_HEADER_SIZE + static_cast<uint32_t>(info.size() - s.pixels.size());
    std::vector<uint8_t> out{'B', 'M'};
    put32(out, static_cast<uint32_t>(plat::BITMAP_FILE_HEADER_SIZE + info.size()));
    put32(out, 0);
    put32(out, offBits ? offBits : tableEnd);
    out.insert(out.end(), info.begin(), info.end());
    return out;
}

// A bitmap file's name in a fresh folder of this test program's own, removed
// when the program ends: ctest runs every test in a process of its own,
// several at once, and sanitized builds place objects alike.
inline std::string scratchPath(const std::string& stem) {
    static const testing_support::ScratchFolder folder("grindlor-bitmaps");
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    return folder.file(stem + "-" + (test ? test->name() : "") + ".bmp");
}

inline void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// A grey ramp of n colours: entry i is (i, i, i).
inline std::vector<Rgb> greys(int n) {
    std::vector<Rgb> out;
    for (int i = 0; i < n; ++i) out.push_back({uint8_t(i), uint8_t(i), uint8_t(i)});
    return out;
}

}  // namespace bitmap_bytes
