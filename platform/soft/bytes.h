// Little-endian numbers read byte by byte from wherever they lie: file
// headers, resources and sound formats come with no alignment promised, and
// this way the host's own byte order never matters.
#pragma once

#include <cstdint>

namespace plat {

inline uint16_t readU16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

inline uint32_t readU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Two's complement, as the widths and heights of bitmap headers are stored.
inline int32_t readS32(const uint8_t* p) { return static_cast<int32_t>(readU32(p)); }

}  // namespace plat
