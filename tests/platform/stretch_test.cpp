// The copy of a bitmap into a surface by colour, against the plain
// definition worked out pixel by pixel: placed, clipped, scaled, from part
// of the bitmap, through its own palette and through another; matches that
// follow the screen palette as it changes; and the packed depths unpacked
// at every width.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/display.h"
#include "platform/gdi.h"
#include "platform/headless/headless.h"
#include "platform/kernel.h"
#include "platform/soft/resources.h"
#include "support/surface_descs.h"
#include "tests/platform/bitmap_bytes.h"

using namespace plat;
using bitmap_bytes::Layout;
using bitmap_bytes::Rgb;

namespace {

constexpr int32_t SURFACE_W = 40;
constexpr int32_t SURFACE_H = 30;
constexpr int32_t BITMAP_W = 16;
constexpr int32_t BITMAP_H = 12;
constexpr uint8_t BACKGROUND = 0xFE;

// 256 colours, all different.
Rgb screenColour(int i) {
    return {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i * 5)};
}

uint8_t sourceIndex(int x, int y) { return static_cast<uint8_t>(x * 7 + y * 13); }

class Stretching : public ::testing::Test {
protected:
    void SetUp() override {
        headless::install().echoToStderr = false;
        ASSERT_EQ(DirectDrawCreate(nullptr, &device, nullptr), DD_OK);
        DDSURFACEDESC desc = testing_support::flippingPrimaryDesc();
        ASSERT_EQ(device->CreateSurface(&desc, &primary, nullptr), DD_OK);
        desc = DDSURFACEDESC{};
        desc.dwSize = DDSURFACEDESC_SIZE;
        desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
        desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
        desc.dwWidth = SURFACE_W;
        desc.dwHeight = SURFACE_H;
        ASSERT_EQ(device->CreateSurface(&desc, &surface, nullptr), DD_OK);
        PALETTEENTRY e[256];
        for (int i = 0; i < 256; ++i) {
            const Rgb c = screenColour(i);
            e[i] = {c.r, c.g, c.b, 0};
        }
        ASSERT_EQ(device->CreatePalette(DDPCAPS_8BIT, e, &palette, nullptr), DD_OK);
        primary->SetPalette(palette);
    }
    void TearDown() override {
        device->Release();
        resetResources();
    }

    HBITMAP load(const Layout& layout) {
        held = bitmap_bytes::resource(layout);
        setResource("STRETCH", RT_BITMAP, held.data(), static_cast<uint32_t>(held.size()));
        return LoadImageA(GetModuleHandleA(nullptr), "STRETCH", IMAGE_BITMAP, 0, 0,
                          LR_CREATEDIBSECTION);
    }

    // Fills the surface with BACKGROUND, copies the bitmap over it and
    // reads the whole surface back.
    std::vector<uint8_t> copy(HBITMAP bitmap, const RECT& to, const RECT& from) {
        DDBLTFX fx{};
        fx.dwSize = DDBLTFX_SIZE;
        fx.dwFillColor = BACKGROUND;
        EXPECT_EQ(surface->Blt(nullptr, nullptr, nullptr, DDBLT_COLORFILL, &fx), DD_OK);
        HDC memory = CreateCompatibleDC(nullptr);
        SelectObject(memory, bitmap);
        HDC dc = nullptr;
        EXPECT_EQ(surface->GetDC(&dc), DD_OK);
        EXPECT_TRUE(StretchBlt(dc, to.left, to.top, to.right, to.bottom, memory, from.left,
                               from.top, from.right, from.bottom, SRCCOPY));
        surface->ReleaseDC(dc);
        DeleteDC(memory);
        return pixels();
    }

    std::vector<uint8_t> pixels() {
        DDSURFACEDESC d{};
        d.dwSize = DDSURFACEDESC_SIZE;
        EXPECT_EQ(surface->Lock(nullptr, &d, 0, nullptr), DD_OK);
        const auto* p = static_cast<const uint8_t*>(d.lpSurface);
        std::vector<uint8_t> out;
        for (int32_t y = 0; y < SURFACE_H; ++y) out.insert(out.end(), p + y * d.lPitch, p + y * d.lPitch + SURFACE_W);
        surface->Unlock(nullptr);
        return out;
    }

    DisplayDevice* device = nullptr;
    DisplaySurface* primary = nullptr;
    DisplaySurface* surface = nullptr;
    DisplayPalette* palette = nullptr;
    std::vector<uint8_t> held;
};

// Each surface pixel whose centre falls in the destination takes the source
// pixel nearest to it, when that one is inside the bitmap, through `mapping`.
// `to` and `from` hold x, y, width, height.
std::vector<uint8_t> expected(const RECT& to, const RECT& from, const std::vector<uint8_t>& mapping) {
    std::vector<uint8_t> out(static_cast<size_t>(SURFACE_W) * SURFACE_H, BACKGROUND);
    for (int64_t y = 0; y < SURFACE_H; ++y) {
        const int64_t j = y - to.top;
        if (j < 0 || j >= to.bottom) continue;
        const int64_t sy = from.top + ((2 * j + 1) * from.bottom) / (2 * int64_t{to.bottom});
        if (sy < 0 || sy >= BITMAP_H) continue;
        for (int64_t x = 0; x < SURFACE_W; ++x) {
            const int64_t i = x - to.left;
            if (i < 0 || i >= to.right) continue;
            const int64_t sx = from.left + ((2 * i + 1) * from.right) / (2 * int64_t{to.right});
            if (sx < 0 || sx >= BITMAP_W) continue;
            out[static_cast<size_t>(y * SURFACE_W + x)] =
                mapping[sourceIndex(static_cast<int>(sx), static_cast<int>(sy))];
        }
    }
    return out;
}

TEST_F(Stretching, EveryPlacementMatchesThePixelByPixelDefinition) {
    // Rows of the 16 x 12 bitmap, bottom-up and padded (16 is already whole words).
    std::vector<uint8_t> rows;
    for (int y = BITMAP_H - 1; y >= 0; --y)
        for (int x = 0; x < BITMAP_W; ++x) rows.push_back(sourceIndex(x, y));

    // Through its own palette every index stays; through a shuffled table
    // index i holds screen colour 3i + 1 and lands there.
    std::vector<Rgb> own, shuffled;
    std::vector<uint8_t> keep, shuffle;
    for (int i = 0; i < 256; ++i) {
        own.push_back(screenColour(i));
        keep.push_back(static_cast<uint8_t>(i));
        shuffled.push_back(screenColour((3 * i + 1) % 256));
        shuffle.push_back(static_cast<uint8_t>((3 * i + 1) % 256));
    }

    struct Case {
        const char* name;
        RECT to;    // x, y, width, height
        RECT from;  // the same, in the bitmap
    };
    const Case cases[] = {
        {"same size at the corner", {0, 0, 16, 12}, {0, 0, 16, 12}},
        {"same size inside", {5, 3, 16, 12}, {0, 0, 16, 12}},
        {"cut by the left and top edges", {-4, -2, 16, 12}, {0, 0, 16, 12}},
        {"cut by the right and bottom edges", {30, 25, 16, 12}, {0, 0, 16, 12}},
        {"wholly outside", {45, 0, 16, 12}, {0, 0, 16, 12}},
        {"grown", {1, 1, 37, 29}, {0, 0, 16, 12}},
        {"shrunk", {2, 2, 7, 5}, {0, 0, 16, 12}},
        {"grown one way, shrunk the other", {0, 0, 39, 5}, {0, 0, 16, 12}},
        {"part of the bitmap", {3, 4, 8, 6}, {4, 3, 8, 6}},
        {"source past the bitmap's far edges", {0, 0, 16, 12}, {10, 8, 16, 12}},
        {"source before the bitmap's near edges", {0, 0, 16, 12}, {-3, -2, 16, 12}},
        {"source partly outside, scaled", {0, 0, 33, 21}, {-5, 4, 20, 9}},
        {"far wider than the surface", {-7, 0, 1 << 30, 12}, {0, 0, 16, 12}},
        {"far taller than the surface", {0, -1000000, 16, 1 << 30}, {0, 0, 16, 12}},
    };
    struct Table {
        const char* name;
        const std::vector<Rgb>& colours;
        const std::vector<uint8_t>& mapping;
    };
    const Table tables[] = {{"own palette", own, keep}, {"shuffled table", shuffled, shuffle}};
    for (const Table& t : tables) {
        HBITMAP bitmap = load(Layout{BITMAP_W, BITMAP_H, 8, 0, t.colours, rows});
        ASSERT_NE(bitmap, nullptr);
        for (const Case& c : cases)
            EXPECT_EQ(copy(bitmap, c.to, c.from), expected(c.to, c.from, t.mapping))
                << t.name << ": " << c.name;
        DeleteObject(bitmap);
    }
}

TEST_F(Stretching, MatchesFollowTheScreenPaletteAsItChanges) {
    // Index 0 is (200, 10, 10); the screen has nothing near it but entry 9.
    HBITMAP bitmap = load(Layout{1, 1, 8, 0, {{200, 10, 10}}, {0, 0, 0, 0}});
    ASSERT_NE(bitmap, nullptr);
    PALETTEENTRY e[256];
    ASSERT_EQ(palette->GetEntries(0, 0, 256, e), DD_OK);
    e[9] = {201, 10, 10, 0};
    ASSERT_EQ(palette->SetEntries(0, 0, 256, e), DD_OK);
    const RECT one{0, 0, 1, 1};
    EXPECT_EQ(copy(bitmap, one, one)[0], 9);
    EXPECT_EQ(copy(bitmap, one, one)[0], 9);  // the same again

    // Entry 4 becomes nearer still; then both go and the nearest of the
    // rest is found afresh.
    e[4] = {200, 10, 10, 0};
    ASSERT_EQ(palette->SetEntries(0, 4, 1, &e[4]), DD_OK);
    EXPECT_EQ(copy(bitmap, one, one)[0], 4);
    PALETTEENTRY fresh[256];
    for (int i = 0; i < 256; ++i) {
        const Rgb c = screenColour(i);
        fresh[i] = {c.r, c.g, c.b, 0};
    }
    ASSERT_EQ(palette->SetEntries(0, 0, 256, fresh), DD_OK);
    int nearest = 0;
    int32_t best = INT32_MAX;
    for (int i = 0; i < 256; ++i) {
        const int32_t dr = fresh[i].peRed - 200, dg = fresh[i].peGreen - 10, db = fresh[i].peBlue - 10;
        if (dr * dr + dg * dg + db * db < best) {
            best = dr * dr + dg * dg + db * db;
            nearest = i;
        }
    }
    EXPECT_EQ(copy(bitmap, one, one)[0], nearest);

    // Without a palette on the screen the default entries decide.
    primary->SetPalette(nullptr);
    // 3-3-2: reds 182 and 218 are as near to 200; the lower index wins.
    EXPECT_EQ(copy(bitmap, one, one)[0], 5 << 5);
    DeleteObject(bitmap);
}

TEST_F(Stretching, PackedDepthsUnpackAtEveryWidth) {
    for (uint16_t bits : {uint16_t{1}, uint16_t{4}}) {
        const int perByte = 8 / bits;
        for (int32_t width = 1; width <= 19; ++width) {
            const size_t rowBytes = static_cast<size_t>((width * bits + 31) / 32 * 4);
            std::vector<uint8_t> row(rowBytes);
            for (size_t i = 0; i < rowBytes; ++i) row[i] = static_cast<uint8_t>(0x5A ^ (i * 37 + width));
            HBITMAP bitmap = load(Layout{width, 1, bits, 0, bitmap_bytes::greys(1 << bits), row});
            ASSERT_NE(bitmap, nullptr) << bits << " bpp, " << width << " wide";
            BITMAP info{};
            ASSERT_EQ(GetObjectA(bitmap, sizeof info, &info), static_cast<int>(sizeof info));
            const auto* got = static_cast<const uint8_t*>(info.bmBits);
            for (int32_t x = 0; x < width; ++x) {
                const int shift = 8 - bits - (x % perByte) * bits;
                const int want = (row[static_cast<size_t>(x / perByte)] >> shift) & ((1 << bits) - 1);
                ASSERT_EQ(got[x], want) << bits << " bpp, " << width << " wide, x " << x;
            }
            for (int32_t x = width; x < info.bmWidthBytes; ++x)
                ASSERT_EQ(got[x], 0) << "padding, " << bits << " bpp, " << width << " wide";
            DeleteObject(bitmap);
        }
    }
}

}  // namespace
