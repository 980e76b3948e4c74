// A backend's own copy of the frame the platform core presents: the rows of
// `pixels` (`pitch` bytes apart) packed into `into`, which is sized to fit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace plat {

inline void copyFrame(const uint8_t* pixels, int32_t pitch, uint32_t width, uint32_t height,
                      std::vector<uint8_t>& into) {
    into.resize(size_t{width} * height);
    for (uint32_t y = 0; y < height; ++y)
        std::memcpy(into.data() + size_t{y} * width, pixels + static_cast<ptrdiff_t>(y) * pitch,
                    width);
}

}  // namespace plat
