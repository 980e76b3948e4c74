// The surface descriptions the tests ask the display for, spelled once.
#pragma once

#include "platform/display.h"

namespace testing_support {

// The flipping primary with one back buffer, as the game asks for it.
inline plat::DDSURFACEDESC flippingPrimaryDesc() {
    plat::DDSURFACEDESC desc{};
    desc.dwSize = plat::DDSURFACEDESC_SIZE;
    desc.dwFlags = plat::DDSD_CAPS | plat::DDSD_BACKBUFFERCOUNT;
    desc.ddsCaps.dwCaps = plat::DDSCAPS_PRIMARYSURFACE | plat::DDSCAPS_FLIP | plat::DDSCAPS_COMPLEX;
    desc.dwBackBufferCount = 1;
    return desc;
}

}  // namespace testing_support
