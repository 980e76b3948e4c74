// Little-endian numbers read byte by byte from wherever they lie in a file
// image: bitmap headers and wave chunks come with no alignment promised, and
// this way the machine's own byte order never matters.
#pragma once

#include <cstdint>

inline uint16_t readU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

inline uint32_t readU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
