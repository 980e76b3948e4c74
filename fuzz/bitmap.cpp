// The bitmap decoder on arbitrary bytes: as a bitmap file (file header
// first) and as a resource (info header first), plain or run-length, every
// bit depth; then through LoadImageA and the transfer into a surface by
// colour, as the game loads its artwork.
#include <cstdint>
#include <vector>

#include "display/bitmap.h"
#include "display/display.h"
#include "platform/gdi.h"
#include "platform/headless/headless.h"
#include "platform/soft/image_decode.h"
#include "platform/kernel.h"
#include "platform/soft/resources.h"

namespace {

void setUpDisplay() {
    static bool done = [] {
        plat::headless::HeadlessBackend& backend = plat::headless::install();
        backend.echoToStderr = false;
        plat::DirectDrawCreate(nullptr, &displayDevice, nullptr);
        displayDevice->SetDisplayMode(640, 480, 8);
        plat::DDSURFACEDESC desc{};
        desc.dwSize = plat::DDSURFACEDESC_SIZE;
        desc.dwFlags = plat::DDSD_CAPS | plat::DDSD_BACKBUFFERCOUNT;
        desc.ddsCaps.dwCaps =
            plat::DDSCAPS_PRIMARYSURFACE | plat::DDSCAPS_FLIP | plat::DDSCAPS_COMPLEX;
        desc.dwBackBufferCount = 1;
        displayDevice->CreateSurface(&desc, &primarySurface, nullptr);
        spritePalette = loadPalette(displayDevice, "SPRITES");
        primarySurface->SetPalette(spritePalette);
        return true;
    }();
    (void)done;
}

void check(const plat::image::Image& im) {
    // What a success promises the drawing code.
    if (im.width <= 0 || im.height <= 0 || im.stride < im.width || im.stride % 4 != 0 ||
        im.indices.size() != static_cast<size_t>(im.stride) * static_cast<size_t>(im.height) ||
        im.colourCount > 256)
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    setUpDisplay();
    std::vector<uint8_t> bytes(data, data + size);
    const uint8_t* p = bytes.empty() ? nullptr : bytes.data();

    plat::image::Image im;
    if (plat::image::decodeFile(p, size, im)) {
        check(im);
        plat::image::scaleImage(im, 7, 3);
        check(im);
    }
    // The resource form: the same bytes less a file header when they have one.
    const size_t skip = size >= plat::BITMAP_FILE_HEADER_SIZE && p[0] == 'B' && p[1] == 'M'
                            ? plat::BITMAP_FILE_HEADER_SIZE
                            : 0;
    plat::image::Image info;
    if (plat::image::decodeInfo(p ? p + skip : nullptr, size - skip, -1, info)) check(info);

    // The game's own path: a BITMAP resource loaded into a new surface by colour.
    // Only for pictures up to a million pixels, three times the game's
    // largest: a larger transfer by colour takes milliseconds and goes
    // through no code a smaller one does not.
    if (size - skip == 0 || int64_t{info.width} * info.height > (int64_t{1} << 20)) return 0;
    plat::setResource("FUZZ", plat::RT_BITMAP, p + skip, static_cast<uint32_t>(size - skip));
    if (plat::DisplaySurface* surface = loadBitmapSurface(displayDevice, "FUZZ", 0, 0)) {
        reloadBitmap(surface, "FUZZ");
        surface->Release();
    }
    plat::setResource("FUZZ", plat::RT_BITMAP, nullptr, 0);
    return 0;
}
