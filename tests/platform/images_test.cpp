// Bitmaps: decoding every layout the game's loaders may meet, refusing
// short or lying ones, the file form, scaling, and the copy into a surface
// by colour.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/gdi.h"
#include "platform/headless/headless.h"
#include "platform/kernel.h"
#include "tests/platform/bitmap_bytes.h"
#include "support/surface_descs.h"
#include "platform/soft/resources.h"

using namespace plat;
using bitmap_bytes::Layout;

namespace {

// Installs a headless backend for each test and clears the registered resources after it. That
// happens in TearDown, while the fixture's own byte buffer still exists, so no registered pointer
// outlives the bytes it points to.
class Images : public ::testing::Test {
protected:
    void SetUp() override { headless::install().echoToStderr = false; }
    void TearDown() override { resetResources(); }

    // Registers the bytes as the resource "FIXTURE" and loads it.
    HBITMAP load(const std::vector<uint8_t>& bytes, int cx = 0, int cy = 0) {
        // Copied into the fixture first, because setResource is handed a bare pointer and length,
        // and the caller's vector is often a temporary. A second load reuses both the buffer and
        // the name.
        held = bytes;
        setResource("FIXTURE", RT_BITMAP, held.data(), static_cast<uint32_t>(held.size()));
        // A size of 0 by 0 keeps the bitmap's own. The DIB section flag matters to rows(), which
        // reads the pixels through bmBits, a pointer that GetObject fills in for DIB sections.
        return LoadImageA(GetModuleHandleA(nullptr), "FIXTURE", IMAGE_BITMAP, cx, cy,
                          LR_CREATEDIBSECTION);
    }
    // Rows of indices, top row first.
    static std::vector<std::vector<uint8_t>> rows(HBITMAP bitmap) {
        BITMAP info{};
        EXPECT_EQ(GetObjectA(bitmap, sizeof info, &info), static_cast<int>(sizeof info));
        std::vector<std::vector<uint8_t>> out;
        const auto* bits = static_cast<const uint8_t*>(info.bmBits);
        // Steps by the padded row length but copies only the width, so padding never shows up in
        // an expected value. One byte is one pixel here even when the source had 4 or 1 bits, as
        // the loader is expected to widen them.
        for (int y = 0; y < info.bmHeight; ++y)
            out.emplace_back(bits + y * info.bmWidthBytes, bits + y * info.bmWidthBytes + info.bmWidth);
        return out;
    }

    std::vector<uint8_t> held;
};

using Rows = std::vector<std::vector<uint8_t>>;

TEST_F(Images, PlainLayoutsDecodeToIndicesTopRowFirst) {
    struct Case {
        const char* name;
        Layout layout;
        Rows expected;
    };
    // The first two cases hold the same bytes, 4 5 6 then 1 2 3, and differ only in the sign of
    // the height: 2 puts the row stored last on top, -2 the first. In the 4 bpp case 0xAB 0xC0
    // reads as A, B, C, and the spare low nibble is dropped. In the 1 bpp case pixels 9 and 10 are
    // the top two bits of the second byte, 0 and 1.
    const Case cases[] = {
        {"8 bpp bottom-up, rows padded to four bytes",
         {3, 2, 8, 0, bitmap_bytes::greys(256), {4, 5, 6, 0, 1, 2, 3, 0}},
         {{1, 2, 3}, {4, 5, 6}}},
        {"8 bpp top-down", {3, -2, 8, 0, bitmap_bytes::greys(256), {4, 5, 6, 0, 1, 2, 3, 0}},
         {{4, 5, 6}, {1, 2, 3}}},
        {"4 bpp, high nibble first",
         {3, 2, 4, 0, bitmap_bytes::greys(16), {0xAB, 0xC0, 0, 0, 0x12, 0x30, 0, 0}},
         {{1, 2, 3}, {0xA, 0xB, 0xC}}},
        {"1 bpp across a byte boundary",
         {10, 1, 1, 0, bitmap_bytes::greys(2), {0b10110000, 0b01000000, 0, 0}},
         {{1, 0, 1, 1, 0, 0, 0, 0, 0, 1}}},
    };
    for (const Case& c : cases) {
        HBITMAP bitmap = load(bitmap_bytes::resource(c.layout));
        ASSERT_NE(bitmap, nullptr) << c.name;
        EXPECT_EQ(rows(bitmap), c.expected) << c.name;
        EXPECT_TRUE(DeleteObject(bitmap));
    }
}

TEST_F(Images, RunLengthEscapesEachDoTheirPart) {
    // 4 x 3, bottom row first: a run; end of line; a literal run of three
    // (padded to a word) and a delta of one right and one up; a run then the
    // end of the bitmap. Pixels never written stay 0.
    const std::vector<uint8_t> stream = {
        4, 7,              // bottom row: 7 7 7 7
        0, 0,              // end of line
        0, 3, 1, 2, 3, 0,  // middle row: 1 2 3, padded
        0, 2, 0, 1,        // delta: same column (3), one row up
        1, 9,              // top row, x 3: 9
        0, 1,              // end of bitmap
        5, 5,              // after the end: never read
    };
    Layout layout{4, 3, 8, BI_RLE8, bitmap_bytes::greys(256), stream};
    HBITMAP bitmap = load(bitmap_bytes::resource(layout));
    ASSERT_NE(bitmap, nullptr);
    // The literal run ends at x 3 of the middle row and the delta moves straight up from there, so
    // that row's last pixel stays 0 and the 9 falls in the top row's last column.
    EXPECT_EQ(rows(bitmap), (Rows{{0, 0, 0, 9}, {1, 2, 3, 0}, {7, 7, 7, 7}}));
    DeleteObject(bitmap);

    // A stream that simply stops at a command boundary keeps what it drew.
    layout.pixels = {2, 6};
    bitmap = load(bitmap_bytes::resource(layout));
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(rows(bitmap), (Rows{{0, 0, 0, 0}, {0, 0, 0, 0}, {6, 6, 0, 0}}));
    DeleteObject(bitmap);
}

// Each case breaks one rule of the format, and the loader must give no bitmap at all instead of
// one drawn in part.
TEST_F(Images, ShortOrLyingBitmapsAreRefused) {
    // The bitmap is 4 x 2, which is what the streams are measured against: a run of 5 is one too
    // long, one pixel plus a literal run of 4 also makes 5, and two ends of line leave both rows
    // behind before the next run draws.
    const auto rle = [](std::vector<uint8_t> stream, uint32_t sizeImage = 0) {
        Layout s{4, 2, 8, BI_RLE8, bitmap_bytes::greys(256), std::move(stream)};
        s.sizeImage = sizeImage;
        return bitmap_bytes::resource(s);
    };
    // Rows are padded to four bytes, so a 3 x 2 bitmap needs 8 pixel bytes, and the case with 7 is
    // short by one.
    const auto plain = [](int32_t w, int32_t h, size_t pixelBytes) {
        return bitmap_bytes::resource(
            Layout{w, h, 8, 0, bitmap_bytes::greys(256), std::vector<uint8_t>(pixelBytes, 1)});
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases = {
        {"literal run cut short", rle({0, 4, 1, 2})},
        {"run command cut in half", rle({2, 1, 0})},
        {"delta cut short", rle({0, 2, 1})},
        {"run past the end of the row", rle({5, 1, 0, 1})},
        {"literal run past the end of the row", rle({1, 1, 0, 4, 1, 2, 3, 4, 0, 1})},
        {"delta past the right edge", rle({0, 2, 5, 0, 0, 1})},
        {"delta past the top", rle({0, 2, 0, 3, 0, 1})},
        {"rows past the top", rle({0, 0, 0, 0, 1, 1, 0, 1})},
        {"stated length longer than the data", rle({2, 1, 0, 1}, 100)},
        {"pixels one byte short", plain(3, 2, 7)},
        {"huge width", plain(1 << 20, 1, 8)},
        {"huge height", plain(4, -(1 << 30), 8)},
        {"no width", plain(0, 2, 8)},
        {"header only", plain(2, 2, 8)},
        {"shorter than a header", std::vector<uint8_t>(30, 0)},
    };
    // Cuts "header only" down to the 40 bytes of the info header, with neither colours nor pixels
    // left. The index counts from the top of the table, so a case put in before this one must move
    // it.
    cases[13].bytes.resize(40);
    {
        std::vector<uint8_t> bytes = plain(2, 2, 8);
        // Byte 3 is the high byte of the little-endian header size, which turns 40 into
        // 0x7F000028.
        bytes[3] = 0x7F;  // the header claims to be larger than the data
        cases.push_back({"header size past the data", bytes});
        Layout many{2, 2, 8, 0, bitmap_bytes::greys(256), std::vector<uint8_t>(8, 0)};
        // Overrides the count in the header alone. The table still has 256 entries, the most that
        // 8 bits can index.
        many.clrUsed = 300;
        cases.push_back({"more colours than the depth allows", bitmap_bytes::resource(many)});
        Layout topDownRle{4, -2, 8, BI_RLE8, bitmap_bytes::greys(256), {0, 1}};
        cases.push_back({"top-down run-length", bitmap_bytes::resource(topDownRle)});
        // The pixel is complete, three bytes padded to four, so the depth is the only thing left
        // to refuse.
        Layout deep{1, 1, 24, 0, {}, {1, 2, 3, 0}};
        cases.push_back({"24 bpp", bitmap_bytes::resource(deep)});
    }
    for (const Case& c : cases) {
        HBITMAP bitmap = load(c.bytes);
        EXPECT_EQ(bitmap, nullptr) << c.name;
        if (bitmap) DeleteObject(bitmap);
    }
    EXPECT_EQ(LoadImageA(nullptr, "NO SUCH BITMAP", IMAGE_BITMAP, 0, 0, 0), nullptr);
}

TEST_F(Images, FilesCarryAFileHeaderAndSayWhereThePixelsAre) {
    const std::string path = bitmap_bytes::scratchPath("grindlor-image");
    Layout layout{2, 2, 8, 0, bitmap_bytes::greys(4), {3, 2, 0, 0, 1, 0, 0, 0}};
    struct Case {
        std::vector<uint8_t> bytes;
        bool loads;
    };
    // The sum is the file header, the info header, four colours of four bytes, and a gap of four:
    // pixels at 74 instead of 70.
    std::vector<uint8_t> gap = bitmap_bytes::file(layout, 14 + 40 + 16 + 4);
    // A loader that ignored the offset would show these 9s as pixels. The size stated in the file
    // header is not raised by the four bytes, and the file is still expected to load.
    gap.insert(gap.begin() + 14 + 40 + 16, {9, 9, 9, 9});  // pixels start after a gap
    const Case cases[] = {
        {bitmap_bytes::file(layout), true},
        {gap, true},
        {bitmap_bytes::file(layout, 4000), false},  // offset past the end
        {std::vector<uint8_t>{'X', 'Y'}, false},
    };
    for (const Case& c : cases) {
        // The cases share one path, and each write truncates the file, so nothing of a longer one
        // before it remains.
        bitmap_bytes::writeFile(path, c.bytes);
        HBITMAP bitmap =
            LoadImageA(nullptr, path.c_str(), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION | LR_LOADFROMFILE);
        EXPECT_EQ(bitmap != nullptr, c.loads);
        if (bitmap) {
            EXPECT_EQ(rows(bitmap), (Rows{{1, 0}, {3, 2}}));
            DeleteObject(bitmap);
        }
    }
    // The same name is then tried without a file behind it, which must give null like a bad file.
    std::filesystem::remove(path);
    EXPECT_EQ(LoadImageA(nullptr, path.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE), nullptr);
}

TEST_F(Images, ARequestedSizeScalesByTheNearestPixel) {
    Layout layout{2, 1, 8, 0, bitmap_bytes::greys(256), {4, 5, 0, 0}};
    HBITMAP bitmap = load(bitmap_bytes::resource(layout), 4, 2);
    ASSERT_NE(bitmap, nullptr);
    // Going from 2 columns to 4, columns 0 and 1 take source pixel 0 and columns 2 and 3 take
    // pixel 1, with no blending between 4 and 5. The single row is repeated.
    EXPECT_EQ(rows(bitmap), (Rows{{4, 4, 5, 5}, {4, 4, 5, 5}}));
    DeleteObject(bitmap);
    bitmap = load(bitmap_bytes::resource(layout), 0, 3);  // 0 keeps that side
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(rows(bitmap), (Rows{{4, 5}, {4, 5}, {4, 5}}));
    DeleteObject(bitmap);
}

TEST_F(Images, ASelectedBitmapCannotBeDeleted) {
    HBITMAP bitmap = load(bitmap_bytes::resource(Layout{1, 1, 8, 0, bitmap_bytes::greys(2), {1, 0, 0, 0}}));
    ASSERT_NE(bitmap, nullptr);
    HDC memory = CreateCompatibleDC(nullptr);
    ASSERT_NE(memory, nullptr);
    EXPECT_NE(SelectObject(memory, bitmap), nullptr);  // gives the context's first bitmap
    // Refused while the memory context holds the bitmap. Deleting the context lets go of it
    // without the first bitmap being selected back, and the same call then succeeds.
    EXPECT_FALSE(DeleteObject(bitmap));
    EXPECT_TRUE(DeleteDC(memory));
    EXPECT_TRUE(DeleteObject(bitmap));
    EXPECT_FALSE(DeleteObject(bitmap));  // a second time: already gone
    EXPECT_NE(GetStockObject(BLACK_BRUSH), nullptr);
}

// Copies into a surface's drawing context, under palettes set up per case.
class Transfer : public Images {
protected:
    // The base comes first, since the backend must be installed before a display device is made.
    // The primary surface is there to carry the screen palette; the copies go into a separate 4 x
    // 1 surface in system memory.
    void SetUp() override {
        Images::SetUp();
        ASSERT_EQ(DirectDrawCreate(nullptr, &device, nullptr), DD_OK);
        DDSURFACEDESC desc = testing_support::flippingPrimaryDesc();
        ASSERT_EQ(device->CreateSurface(&desc, &primary, nullptr), DD_OK);
        // The description is reused, so its flags are set afresh to say which fields count for
        // this second surface.
        desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
        desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
        desc.dwWidth = 4;
        desc.dwHeight = 1;
        ASSERT_EQ(device->CreateSurface(&desc, &surface, nullptr), DD_OK);
    }
    void TearDown() override {
        device->Release();
        Images::TearDown();
    }
    void attach(const std::vector<bitmap_bytes::Rgb>& colours) {
        // Entries past the colours given stay black, so black has many matches and the rule for
        // ties decides which index it gets.
        PALETTEENTRY e[256] = {};
        for (size_t i = 0; i < colours.size(); ++i) e[i] = {colours[i].r, colours[i].g, colours[i].b, 0};
        DisplayPalette* p = nullptr;
        ASSERT_EQ(device->CreatePalette(DDPCAPS_8BIT, e, &p, nullptr), DD_OK);
        // The palette goes on the primary, not on the surface copied into, because the copy
        // matches colours against the screen's palette. SetPalette takes a reference of its own,
        // so releasing ours afterwards leaves it in place.
        primary->SetPalette(p);
        p->Release();
    }
    // Copies a 4 x 1 bitmap of indices 0..3 with these colours over the
    // surface, and reads the surface back.
    std::vector<uint8_t> transfer(const std::vector<bitmap_bytes::Rgb>& colours) {
        HBITMAP bitmap = load(bitmap_bytes::resource(Layout{4, 1, 8, 0, colours, {0, 1, 2, 3}}));
        EXPECT_NE(bitmap, nullptr);
        HDC memory = CreateCompatibleDC(nullptr);
        SelectObject(memory, bitmap);
        HDC dc = nullptr;
        EXPECT_EQ(surface->GetDC(&dc), DD_OK);
        EXPECT_TRUE(StretchBlt(dc, 0, 0, 4, 1, memory, 0, 0, 4, 1, SRCCOPY));
        // The context is given back before the lock, as DirectDraw keeps a surface locked while
        // its context is out.
        surface->ReleaseDC(dc);
        // Goes before the bitmap, which cannot be deleted while it is selected here.
        DeleteDC(memory);
        DeleteObject(bitmap);
        DDSURFACEDESC d{};
        // DirectDraw wants the structure's size filled in before it is passed to Lock.
        d.dwSize = plat::DDSURFACEDESC_SIZE;
        surface->Lock(nullptr, &d, 0, nullptr);
        const auto* p = static_cast<const uint8_t*>(d.lpSurface);
        // Copied out while the lock is held, since the pointer is good only until Unlock.
        std::vector<uint8_t> out(p, p + 4);
        surface->Unlock(nullptr);
        return out;
    }

    DisplayDevice* device = nullptr;
    DisplaySurface* primary = nullptr;
    DisplaySurface* surface = nullptr;
};

TEST_F(Transfer, PixelsTakeTheNearestColourOfTheScreenPalette) {
    struct Case {
        const char* name;
        std::vector<bitmap_bytes::Rgb> screen;
        std::vector<bitmap_bytes::Rgb> bitmap;
        std::vector<uint8_t> expected;
    };
    // Grey 160 is 3 x 60 x 60 = 10800 from 100 and 3 x 40 x 40 = 4800 from 200, so it takes index
    // 2. In the tie case source index 0 is the same grey as entries 1 to 3 but its own entry is
    // black, so it gets 1, the lowest tied, while index 2 stays 2.
    const Case cases[] = {
        {"exact colours at other indices",
         {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {9, 9, 9}},
         {{0, 0, 255}, {9, 9, 9}, {255, 0, 0}, {0, 0, 0}},
         {3, 4, 1, 0}},
        {"nearest by squared distance",
         {{0, 0, 0}, {100, 100, 100}, {200, 200, 200}},
         {{90, 90, 90}, {160, 160, 160}, {10, 0, 0}, {255, 255, 255}},
         {1, 2, 0, 2}},
        // Entries 1 and 2 are the same colour: each source index keeps its
        // own when it is one of the tied, else the lowest tied wins.
        {"ties keep the source's own index, else the lowest",
         {{0, 0, 0}, {50, 50, 50}, {50, 50, 50}, {50, 50, 50}},
         {{50, 50, 50}, {50, 50, 50}, {50, 50, 50}, {50, 50, 50}},
         {1, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        attach(c.screen);
        EXPECT_EQ(transfer(c.bitmap), c.expected) << c.name;
    }
}

TEST_F(Transfer, WithoutAPaletteTheDefaultThreeThreeTwoPaletteIsUsed) {
    // attach() is not called, so the primary has no palette. In the default one an index is three
    // bits of red, three of green and two of blue from the top down: pure red is 0xE0 and pure
    // blue 0x03.
    EXPECT_EQ(transfer({{0, 0, 0}, {255, 0, 0}, {255, 255, 255}, {0, 0, 255}}),
              (std::vector<uint8_t>{0, 0xE0, 0xFF, 0x03}));
}

TEST_F(Transfer, SinglePixelsGoThroughTheScreenPalette) {
    attach({{0, 0, 0}, {10, 10, 10}, {10, 10, 10}, {200, 0, 0}});
    HDC dc = nullptr;
    ASSERT_EQ(surface->GetDC(&dc), DD_OK);
    HDC second = nullptr;
    EXPECT_NE(surface->GetDC(&second), DD_OK);  // one context at a time
    // The return value is the palette colour that was written, not the one asked for. With no
    // source index to prefer, a tie goes to the lowest entry.
    EXPECT_EQ(SetPixel(dc, 0, 0, RGB(12, 12, 12)), RGB(10, 10, 10));  // tie: the lowest
    EXPECT_EQ(SetPixel(dc, 1, 0, RGB(180, 0, 0)), RGB(200, 0, 0));
    EXPECT_EQ(GetPixel(dc, 1, 0), RGB(200, 0, 0));
    // The surface is 4 wide, so x 4 is the first column outside it.
    EXPECT_EQ(GetPixel(dc, 4, 0), CLR_INVALID);
    EXPECT_EQ(SetPixel(dc, -1, 0, 0), CLR_INVALID);
    surface->ReleaseDC(dc);
    DDSURFACEDESC d{};
    d.dwSize = plat::DDSURFACEDESC_SIZE;
    ASSERT_EQ(surface->Lock(nullptr, &d, 0, nullptr), DD_OK);
    // Read as a raw index because entries 1 and 2 have the same colour, and GetPixel could not
    // tell which of them was stored.
    EXPECT_EQ(static_cast<uint8_t*>(d.lpSurface)[0], 1);
    EXPECT_EQ(static_cast<uint8_t*>(d.lpSurface)[1], 3);
    surface->Unlock(nullptr);
}

}  // namespace
