// The largest pictures and surfaces we take: far above the game's (640 x 480
// at most), refused past that with the platform's own results, and a header
// claiming a large picture over a few bytes costs no more than it holds.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/display.h"
#include "platform/gdi.h"
#include "platform/headless/headless.h"
#include "platform/kernel.h"
#include "platform/soft/display_core.h"  // the platform's own result codes
#include "platform/soft/image_decode.h"
#include "platform/soft/resources.h"
#include "support/surface_descs.h"
#include "tests/platform/bitmap_bytes.h"

using namespace plat;
using bitmap_bytes::Layout;

namespace {

// Tries sizes at and just past the platform's limits on surfaces and on loaded bitmaps, taking
// both limits from the decoder's constants so the cases move with them. One helper asks the device
// for an off-screen surface and hands back the result code; the other registers a tiny run-length
// bitmap as a resource and loads it by name. The fixture installs the headless platform and makes
// a device before a test, then releases the device and clears the resources after it.
constexpr int32_t SIDE = static_cast<int32_t>(image::MAX_SIDE);
constexpr int64_t PIXELS = image::MAX_PIXELS;

class BitmapLimits : public ::testing::Test {
protected:
    void SetUp() override {
        headless::install().echoToStderr = false;
        ASSERT_EQ(DirectDrawCreate(nullptr, &device, nullptr), DD_OK);
    }
    void TearDown() override {
        device->Release();
        resetResources();
    }

    // Sizes come in as 64 bits so that SIDE + 1 and 0xFFFFFFFF can be written as they are and
    // narrowed just once, to DWORD. Besides returning the code it checks that a surface comes back
    // exactly when the result is DD_OK, and releases it at once so the largest ones don't pile up.
    HRESULT create(int64_t width, int64_t height) {
        DDSURFACEDESC desc{};
        desc.dwSize = DDSURFACEDESC_SIZE;
        desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
        desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
        desc.dwWidth = static_cast<DWORD>(width);
        desc.dwHeight = static_cast<DWORD>(height);
        DisplaySurface* surface = nullptr;
        const HRESULT result = device->CreateSurface(&desc, &surface, nullptr);
        EXPECT_EQ(surface != nullptr, result == DD_OK);
        if (surface) surface->Release();
        return result;
    }

    // A run-length bitmap of the given size whose stream draws one run of
    // `run` pixels of index 5 on the bottom row and stops.
    HBITMAP load(int32_t width, int32_t height, uint8_t run = 3) {
        // The bytes go into a member, so they outlive this call. In RLE8 the pair 0, 1 ends the
        // bitmap, so the pixel data is four bytes whatever size the header claims.
        held = bitmap_bytes::resource(
            Layout{width, height, 8, BI_RLE8, bitmap_bytes::greys(256), {run, 5, 0, 1}});
        setResource("LARGE", RT_BITMAP, held.data(), static_cast<uint32_t>(held.size()));
        return LoadImageA(GetModuleHandleA(nullptr), "LARGE", IMAGE_BITMAP, 0, 0,
                          LR_CREATEDIBSECTION);
    }

    DisplayDevice* device = nullptr;
    std::vector<uint8_t> held;
};

TEST_F(BitmapLimits, SurfacesUpToTheLimitAreMadeLargerOnesRefused) {
    struct Case {
        int64_t width, height;
        HRESULT expected;
    };
    // PIXELS / SIDE is the tallest full-width surface within the pixel count, and one more row
    // passes it. A side that is too long gives DDERR_INVALIDPARAMS, but legal sides with too many
    // pixels give DDERR_OUTOFMEMORY.
    const Case cases[] = {
        {640, 480, DD_OK},
        {SIDE, 1, DD_OK},
        {1, SIDE, DD_OK},
        {SIDE, PIXELS / SIDE, DD_OK},
        {SIDE + 1, 1, DDERR_INVALIDPARAMS},
        {1, SIDE + 1, DDERR_INVALIDPARAMS},
        {SIDE, PIXELS / SIDE + 1, DDERR_OUTOFMEMORY},
        {0, 1, DDERR_INVALIDPARAMS},
        {int64_t{0xFFFFFFFF}, 1, DDERR_INVALIDPARAMS},
    };
    for (const Case& c : cases)
        EXPECT_EQ(create(c.width, c.height), c.expected) << c.width << " x " << c.height;
}

TEST_F(BitmapLimits, BitmapsUpToTheLimitLoadLargerOnesAreRefused) {
    struct Case {
        int32_t width, height;
        bool loads;
    };
    const Case cases[] = {
        {SIDE, 1, true},
        {SIDE, static_cast<int32_t>(PIXELS / SIDE), true},
        {SIDE + 1, 1, false},
        {4, SIDE + 1, false},
        {SIDE, static_cast<int32_t>(PIXELS / SIDE) + 1, false},
        {INT32_MAX, 1, false},
    };
    for (const Case& c : cases) {
        HBITMAP bitmap = load(c.width, c.height);
        EXPECT_EQ(bitmap != nullptr, c.loads) << c.width << " x " << c.height;
        if (bitmap) DeleteObject(bitmap);
    }
}

TEST_F(BitmapLimits, ALargeMostlyEmptyPictureIsZeroWhereNothingWasDrawn) {
    const int32_t height = static_cast<int32_t>(PIXELS / SIDE);
    HBITMAP bitmap = load(SIDE, height, 200);
    ASSERT_NE(bitmap, nullptr);
    BITMAP info{};
    ASSERT_EQ(GetObjectA(bitmap, sizeof info, &info), static_cast<int>(sizeof info));
    EXPECT_EQ(info.bmWidth, SIDE);
    EXPECT_EQ(info.bmHeight, height);
    const auto* bits = static_cast<const uint8_t*>(info.bmBits);
    // The file's bottom row is the last one in memory here, so the run is looked for at row height
    // - 1. The cast comes before the multiplication to keep the offset from being worked out in 32
    // bits.
    const uint8_t* bottom = bits + static_cast<size_t>(height - 1) * info.bmWidthBytes;
    EXPECT_EQ(bottom[0], 5);
    EXPECT_EQ(bottom[199], 5);
    // The run of 200 covers columns 0 to 199, so this is the first pixel after it.
    EXPECT_EQ(bottom[200], 0);
    // Samples across the rest: never drawn, so zero.
    for (int32_t y = 0; y < height - 1; y += 97)
        for (int32_t x = 0; x < SIDE; x += 131)
            ASSERT_EQ(bits[static_cast<size_t>(y) * info.bmWidthBytes + x], 0) << x << ", " << y;
    DeleteObject(bitmap);
}

}  // namespace
