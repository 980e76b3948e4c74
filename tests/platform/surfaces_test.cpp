// The software display: start-up failures, copies, keys, fills, stretched
// and mirrored copies, rectangles that leave a surface, flips and what is
// shown, loss and restore, and the fault counters.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/display.h"
#include "platform/soft/faults.h"
#include "platform/headless/headless.h"
#include "support/surface_descs.h"

using namespace plat;

namespace {

// Drives the software display through its public calls and checks result codes and pixels. The
// fixture sets up a 640 x 480, 8-bit full-screen display with a primary and its back buffer, and
// its helpers make surfaces, write known indices, fill, and read rectangles back through Lock. A
// typical test prepares pixels, copies, fills or flips, then compares what it reads, or looks at
// the headless backend's shown frame and count of presents. Faults are platform-wide state, so
// tests set them just before the operations they should hit; the start-up test makes its own
// device instead of using the fixture.
class Display : public ::testing::Test {
protected:
    // Goes through the same five steps, in the same order, as the start-up fault test: device,
    // level, mode, primary, back buffer. Each needs what the one before it made, so a failed
    // ASSERT ends the set-up there.
    void SetUp() override {
        backend = &headless::install();
        backend->echoToStderr = false;
        ASSERT_EQ(DirectDrawCreate(nullptr, &device, nullptr), DD_OK);
        ASSERT_EQ(device->SetCooperativeLevel(nullptr, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN), DD_OK);
        ASSERT_EQ(device->SetDisplayMode(640, 480, 8), DD_OK);
        DDSURFACEDESC desc = testing_support::flippingPrimaryDesc();
        ASSERT_EQ(device->CreateSurface(&desc, &primary, nullptr), DD_OK);
        DDSCAPS caps{DDSCAPS_BACKBUFFER};
        ASSERT_EQ(primary->GetAttachedSurface(&caps, &back), DD_OK);
    }
    // Releasing the device ends every surface and palette still held.
    void TearDown() override {
        // Google Test calls TearDown even after a fatal failure in SetUp, so the device may still
        // be null here.
        if (device) device->Release();
    }

    // Callers don't release the surface, since it ends with the device. A failed creation is
    // recorded as a test failure but doesn't stop the caller. Leaving DDSCAPS_SYSTEMMEMORY out of
    // `caps` gives a surface that is lost along with the display.
    DisplaySurface* offscreen(int w, int h,
                              DWORD caps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY) {
        DDSURFACEDESC desc{};
        desc.dwSize = plat::DDSURFACEDESC_SIZE;
        desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
        desc.ddsCaps.dwCaps = caps;
        desc.dwWidth = static_cast<DWORD>(w);
        desc.dwHeight = static_cast<DWORD>(h);
        DisplaySurface* s = nullptr;
        EXPECT_EQ(device->CreateSurface(&desc, &s, nullptr), DD_OK);
        return s;
    }

    // Rows of a surface through Lock.
    static std::vector<uint8_t> read(DisplaySurface* s, const RECT& r) {
        DDSURFACEDESC d{};
        d.dwSize = plat::DDSURFACEDESC_SIZE;
        std::vector<uint8_t> out;
        // A lost or busy surface gives an empty vector, so a comparison with the expected pixels
        // fails without touching memory that was never locked.
        if (s->Lock(nullptr, &d, 0, nullptr) != DD_OK) return out;
        auto* p = static_cast<uint8_t*>(d.lpSurface);
        // Right and bottom are exclusive, and rows are stepped by the pitch, which may be larger
        // than the width.
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) out.push_back(p[y * d.lPitch + x]);
        s->Unlock(nullptr);
        return out;
    }
    // Pixels are given row by row, and `w` has to be the width they were laid out for. With w = 3,
    // pixel 4 goes to row 1, column 1. The ASSERT leaves just this helper, so after a failed Lock
    // the calling test carries on.
    static void write(DisplaySurface* s, int w, const std::vector<uint8_t>& pixels) {
        DDSURFACEDESC d{};
        d.dwSize = plat::DDSURFACEDESC_SIZE;
        ASSERT_EQ(s->Lock(nullptr, &d, 0, nullptr), DD_OK);
        auto* p = static_cast<uint8_t*>(d.lpSurface);
        for (size_t i = 0; i < pixels.size(); ++i)
            p[(i / w) * d.lPitch + i % w] = pixels[i];
        s->Unlock(nullptr);
    }
    // A null rectangle fills the whole surface. The result is returned unchecked because several
    // tests expect the fill to be refused.
    static HRESULT fill(DisplaySurface* s, const RECT* r, DWORD index) {
        DDBLTFX fx{};
        fx.dwSize = plat::DDBLTFX_SIZE;
        fx.dwFillColor = index;
        return s->Blt(const_cast<RECT*>(r), nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx);
    }
    // Entries start at zero, so those `shape` leaves alone are black. It is a plain function
    // pointer, which means a lambda passed here can't capture anything.
    DisplayPalette* palette(void (*shape)(PALETTEENTRY*)) {
        PALETTEENTRY e[256] = {};
        shape(e);
        DisplayPalette* p = nullptr;
        EXPECT_EQ(device->CreatePalette(DDPCAPS_8BIT, e, &p, nullptr), DD_OK);
        return p;
    }

    headless::HeadlessBackend* backend = nullptr;
    DisplayDevice* device = nullptr;
    DisplaySurface* primary = nullptr;
    // Belongs to the primary's chain, so it must not be used once the primary has been released.
    DisplaySurface* back = nullptr;
};

TEST(DisplayStartup, EachFaultFailsItsOwnStep) {
    struct Case {
        bool Faults::*fault;
        int failingStep;  // 0 device, 1 level, 2 mode, 3 primary, 4 back buffer
    };
    const Case cases[] = {{&Faults::createDevice, 0},
                          {&Faults::cooperativeLevel, 1},
                          {&Faults::displayMode, 2},
                          {&Faults::primarySurface, 3},
                          {&Faults::backBuffer, 4}};
    for (const Case& c : cases) {
        // A case leaves its fault set when it ends, so this relies on install() to clear it.
        // Otherwise the first case's createDevice fault would stop all the later ones at step 0.
        headless::install().echoToStderr = false;
        faults().*c.fault = true;
        // Stays at -1 if no step fails, which matches none of the cases.
        int failed = -1;
        DisplayDevice* device = nullptr;
        DisplaySurface* primary = nullptr;
        DisplaySurface* back = nullptr;
        DDSURFACEDESC desc = testing_support::flippingPrimaryDesc();
        DDSCAPS caps{DDSCAPS_BACKBUFFER};
        // The chain stops at the first failure, so no step runs on a pointer that an earlier one
        // failed to fill in.
        if (DirectDrawCreate(nullptr, &device, nullptr) != DD_OK) failed = 0;
        else if (device->SetCooperativeLevel(nullptr, 17) != DD_OK) failed = 1;
        else if (device->SetDisplayMode(640, 480, 8) != DD_OK) failed = 2;
        else if (device->CreateSurface(&desc, &primary, nullptr) != DD_OK) failed = 3;
        else if (primary->GetAttachedSurface(&caps, &back) != DD_OK) failed = 4;
        EXPECT_EQ(failed, c.failingStep);
        if (failed == 0) {
            EXPECT_EQ(device, nullptr);
        }
        if (failed == 4) {
            EXPECT_EQ(back, nullptr);
        }
        // Null when the device itself was the failing step; otherwise this also ends whatever
        // surfaces were made before the fault struck.
        if (device) device->Release();
    }
}

TEST_F(Display, OnlyTheGamesModeIsOffered) {
    EXPECT_EQ(device->SetDisplayMode(800, 600, 8), DDERR_UNSUPPORTED);
    EXPECT_EQ(device->SetDisplayMode(640, 480, 16), DDERR_UNSUPPORTED);
    // The fixture has already set this mode, so it also shows that setting the current mode again
    // is accepted.
    EXPECT_EQ(device->SetDisplayMode(640, 480, 8), DD_OK);
}

TEST_F(Display, SurfacesDescribeThemselves) {
    DisplaySurface* s = offscreen(640, 254);
    DDSURFACEDESC d{};
    d.dwSize = plat::DDSURFACEDESC_SIZE;
    ASSERT_EQ(s->GetSurfaceDesc(&d), DD_OK);
    EXPECT_EQ(d.dwWidth, 640u);
    EXPECT_EQ(d.dwHeight, 254u);
    EXPECT_EQ(d.lPitch, 640);
    EXPECT_EQ(d.dwRGBBitCount, 8u);
    // The caps come back exactly as they were asked for, with nothing added.
    EXPECT_EQ(d.ddsCaps.dwCaps, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY);
    ASSERT_EQ(back->GetSurfaceDesc(&d), DD_OK);
    EXPECT_EQ(d.dwWidth, 640u);
    EXPECT_EQ(d.dwHeight, 480u);
    EXPECT_TRUE(d.ddsCaps.dwCaps & DDSCAPS_BACKBUFFER);
}

TEST_F(Display, BltFastCopiesOneToOneAndSkipsTheKey) {
    DisplaySurface* src = offscreen(3, 2);
    write(src, 3, {1, 2, 3, 4, 0, 6});
    ASSERT_EQ(fill(back, nullptr, 9), DD_OK);
    RECT whole{0, 0, 3, 2};
    ASSERT_EQ(back->BltFast(10, 20, src, &whole, DDBLTFAST_NOCOLORKEY), DD_OK);
    // Reads one column more on either side of the copy, so the 9s at both ends show that nothing
    // spilled over. The 0 is copied because this call ignores keys.
    EXPECT_EQ(read(back, {9, 20, 14, 22}), (std::vector<uint8_t>{9, 1, 2, 3, 9, 9, 4, 0, 6, 9}));

    // A key is a range from low to high; with both at 0 it is index 0 alone.
    DDCOLORKEY key{0, 0};
    ASSERT_EQ(src->SetColorKey(DDCKEY_SRCBLT, &key), DD_OK);
    ASSERT_EQ(fill(back, nullptr, 9), DD_OK);
    ASSERT_EQ(back->BltFast(10, 20, src, nullptr, DDBLTFAST_SRCCOLORKEY), DD_OK);
    // Source pixel (1, 1) holds the key, so the 9 already at (11, 21) shows through.
    EXPECT_EQ(read(back, {10, 20, 13, 22}), (std::vector<uint8_t>{1, 2, 3, 4, 9, 6}));
    // Without the key flag the key colour is copied like any other.
    ASSERT_EQ(back->BltFast(10, 20, src, nullptr, DDBLTFAST_NOCOLORKEY), DD_OK);
    // Column 11, row 21 is where the source's 0 lands. The key is still set on the source, so it
    // is the flag on the call that decides.
    EXPECT_EQ(read(back, {11, 21, 12, 22}), (std::vector<uint8_t>{0}));
}

TEST_F(Display, ACopyWithinOneSurfaceMayOverlap) {
    DisplaySurface* s = offscreen(6, 1);
    write(s, 6, {1, 2, 3, 4, 5, 6});
    RECT first{0, 0, 4, 1};
    // Source and destination share columns 2 and 3. Copying left to right in place would read
    // pixels already overwritten and give 1, 2, 1, 2, 1, 2, so the source has to be taken as it
    // was before the copy.
    ASSERT_EQ(s->BltFast(2, 0, s, &first, 0), DD_OK);
    EXPECT_EQ(read(s, {0, 0, 6, 1}), (std::vector<uint8_t>{1, 2, 1, 2, 3, 4}));
}

TEST_F(Display, RectanglesLeavingEitherSurfaceFailAndChangeNothing) {
    DisplaySurface* src = offscreen(4, 4);
    write(src, 4, std::vector<uint8_t>(16, 7));
    struct Case {
        DWORD x, y;
        RECT source;
        HRESULT expected;
    };
    // Nothing is clipped: a copy fits entirely or is refused. 636 + 4 = 640 just fits, while 637 +
    // 4 = 641 doesn't. For the last case, 0xFFFFFFFF + 4 would wrap to 3 in 32 bits and look in
    // range, so the bounds check must not wrap.
    const Case cases[] = {
        {636, 476, {0, 0, 4, 4}, DD_OK},                // touches the corner
        {637, 0, {0, 0, 4, 4}, DDERR_INVALIDRECT},      // one column past the right
        {0, 477, {0, 0, 4, 4}, DDERR_INVALIDRECT},      // one row past the bottom
        {0, 0, {-1, 0, 3, 4}, DDERR_INVALIDRECT},       // source starts left of it
        {0, 0, {0, 0, 5, 4}, DDERR_INVALIDRECT},        // source wider than it
        {0xFFFFFFFF, 0, {0, 0, 4, 4}, DDERR_INVALIDRECT},  // a negative x seen as huge
    };
    for (const Case& c : cases) {
        ASSERT_EQ(fill(back, nullptr, 0), DD_OK);
        EXPECT_EQ(back->BltFast(c.x, c.y, src, &c.source, 0), c.expected) << c.x << "," << c.y;
        if (c.expected != DD_OK) {
            // The source is all 7s, so even a copy cut down to the part that fits would show
            // against the zeros.
            EXPECT_EQ(read(back, {0, 0, 640, 480}), std::vector<uint8_t>(640 * 480, 0));
        }
    }
    // Fills and stretched copies obey the same bounds.
    RECT outside{600, 470, 641, 480};
    // The right edge of 641 is one column past the surface, though most of the rectangle lies on
    // it.
    EXPECT_EQ(fill(back, &outside, 3), DDERR_INVALIDRECT);
    DDBLTFX fx{100, 0, 0};
    EXPECT_EQ(back->Blt(&outside, src, nullptr, DDBLT_DDFX, &fx), DDERR_INVALIDRECT);
    RECT badSource{0, 0, 4, 5};
    RECT dest{0, 0, 8, 8};
    EXPECT_EQ(back->Blt(&dest, src, &badSource, DDBLT_DDFX, &fx), DDERR_INVALIDRECT);
    // The last case in the loop cleared the surface and was refused, so it is still all zeros
    // unless one of these three calls drew something.
    EXPECT_EQ(read(back, {0, 0, 640, 480}), std::vector<uint8_t>(640 * 480, 0));
}

TEST_F(Display, ColourFillCoversItsRectangleOrTheWholeSurface) {
    RECT part{2, 1, 4, 3};
    ASSERT_EQ(fill(back, nullptr, 5), DD_OK);
    EXPECT_EQ(read(back, {0, 0, 640, 480}), std::vector<uint8_t>(640 * 480, 5));
    // 0x1FE keeps its low byte, 0xFE. The read below takes in a border one pixel wide around the
    // part, which must keep its 5s.
    ASSERT_EQ(fill(back, &part, 0x1FE), DD_OK);  // only the low byte is an index
    EXPECT_EQ(read(back, {1, 0, 5, 4}),
              (std::vector<uint8_t>{5, 5, 5, 5, 5, 0xFE, 0xFE, 5, 5, 0xFE, 0xFE, 5, 5, 5, 5, 5}));
}

// An empty destination (as the emblem turning edge-on gives) draws nothing
// and is no failure.
TEST_F(Display, AnEmptyDestinationDrawsNothing) {
    DisplaySurface* src = offscreen(2, 2);
    write(src, 2, {1, 2, 3, 4});
    ASSERT_EQ(fill(back, nullptr, 0), DD_OK);
    DDBLTFX fx{100, 0, 0};
    // No width, no height, and a right edge left of the left one (30 to 20). All lie within the
    // surface, so DD_OK here comes from their being empty and not from a bounds check.
    const RECT empties[] = {{60, 0, 60, 100}, {10, 10, 20, 10}, {30, 0, 20, 10}};
    for (const RECT& r : empties) {
        EXPECT_EQ(back->Blt(&r, src, nullptr, DDBLT_DDFX, &fx), DD_OK);
        EXPECT_EQ(fill(back, &r, 9), DD_OK);
    }
    EXPECT_EQ(read(back, {0, 0, 640, 480}), std::vector<uint8_t>(640 * 480, 0));
}

TEST_F(Display, StretchedCopiesTakeTheNearestPixelAndMirror) {
    DisplaySurface* row = offscreen(4, 1);
    write(row, 4, {1, 2, 3, 4});
    DisplaySurface* column = offscreen(1, 3);
    write(column, 1, {1, 2, 3});
    struct Case {
        DisplaySurface* source;
        RECT dest;
        DWORD effects;
        std::vector<uint8_t> expected;
    };
    // A destination pixel takes the source pixel under its centre. Squeezing 4 to 2, the centres
    // fall at (2 * 0 + 1) * 4 / 4 = 1 and (2 * 1 + 1) * 4 / 4 = 3, which hold 2 and 4. Mirroring a
    // single row up and down leaves it as it was.
    const Case cases[] = {
        {row, {0, 0, 8, 1}, 0, {1, 1, 2, 2, 3, 3, 4, 4}},
        {row, {0, 0, 8, 1}, DDBLTFX_MIRRORLEFTRIGHT, {4, 4, 3, 3, 2, 2, 1, 1}},
        {row, {0, 0, 4, 1}, DDBLTFX_MIRRORLEFTRIGHT, {4, 3, 2, 1}},
        {row, {0, 0, 2, 1}, 0, {2, 4}},  // squeezed: the pixels under the centres
        {row, {0, 0, 4, 1}, DDBLTFX_MIRRORUPDOWN, {1, 2, 3, 4}},
        {column, {0, 0, 1, 6}, DDBLTFX_MIRRORUPDOWN, {3, 3, 2, 2, 1, 1}},
        {column, {0, 0, 2, 3}, 0, {1, 1, 2, 2, 3, 3}},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(fill(back, nullptr, 0), DD_OK);
        DDBLTFX fx{100, c.effects, 0};
        ASSERT_EQ(back->Blt(&c.dest, c.source, nullptr, DDBLT_DDFX, &fx), DD_OK);
        EXPECT_EQ(read(back, c.dest), c.expected) << c.dest.right << "x" << c.dest.bottom;
    }
    // With the key flag, keyed source pixels leave the destination alone.
    DDCOLORKEY key{2, 2};
    // Set after the loop because the key stays on the surface from here on.
    ASSERT_EQ(row->SetColorKey(DDCKEY_SRCBLT, &key), DD_OK);
    ASSERT_EQ(fill(back, nullptr, 9), DD_OK);
    DDBLTFX fx{100, DDBLTFX_MIRRORLEFTRIGHT, 0};
    RECT dest{0, 0, 4, 1};
    ASSERT_EQ(back->Blt(&dest, row, nullptr, DDBLT_DDFX | DDBLT_KEYSRC, &fx), DD_OK);
    // Mirrored, the row reads 4, 3, 2, 1. The key is matched on source pixels, so the 2 is skipped
    // where it would land, at column 2, and the 9 stays.
    EXPECT_EQ(read(back, dest), (std::vector<uint8_t>{4, 3, 9, 1}));
}

TEST_F(Display, FlipShowsTheBackBufferThroughTheAttachedPalette) {
    DisplayPalette* pal = palette([](PALETTEENTRY* e) {
        e[5] = {10, 20, 30, 0};
        e[6] = {40, 50, 60, 0};
    });
    // The two buffers get different indices so that the colour shown tells which of them is in
    // front.
    ASSERT_EQ(fill(primary, nullptr, 6), DD_OK);
    ASSERT_EQ(fill(back, nullptr, 5), DD_OK);
    // Later counts are taken relative to this one, so presents made during set-up don't matter.
    const uint64_t before = backend->presents;
    ASSERT_EQ(primary->Flip(nullptr, 0), DD_OK);
    EXPECT_EQ(backend->presents, before + 1);
    // The shown frame has three bytes to a pixel, red, green and blue, with the palette already
    // applied.
    ASSERT_EQ(backend->shownFrame().size(), 640u * 480u * 3u);
    // No palette attached: everything shows black.
    EXPECT_EQ(backend->shownFrame()[0], 0);

    ASSERT_EQ(primary->SetPalette(pal), DD_OK);
    EXPECT_EQ(backend->presents, before + 2);  // the new colours show at once
    EXPECT_EQ((std::vector<uint8_t>(backend->shownFrame().begin(), backend->shownFrame().begin() + 3)),
              (std::vector<uint8_t>{10, 20, 30}));
    // The buffers changed places: the old front is now being drawn into.
    EXPECT_EQ(read(back, {0, 0, 1, 1}), std::vector<uint8_t>{6});

    PALETTEENTRY brighter{200, 210, 220, 0};
    ASSERT_EQ(pal->SetEntries(0, 5, 1, &brighter), DD_OK);
    EXPECT_EQ(backend->presents, before + 3);
    // Changing an entry of the attached palette recolours the picture on the screen with no flip
    // or redraw.
    EXPECT_EQ(backend->shownFrame()[0], 200);
    PALETTEENTRY got{};
    ASSERT_EQ(pal->GetEntries(0, 5, 1, &got), DD_OK);
    EXPECT_EQ(got.peGreen, 210);

    // A palette that is not attached changes nothing on the screen.
    DisplayPalette* other = palette([](PALETTEENTRY*) {});
    ASSERT_EQ(other->SetEntries(0, 5, 1, &brighter), DD_OK);
    EXPECT_EQ(backend->presents, before + 3);
    ASSERT_EQ(primary->Flip(nullptr, 0), DD_OK);
    // The second flip brings the first front buffer back, still filled with 6, whose red is 40.
    // The other palette's change to entry 5 has no part in it.
    EXPECT_EQ(backend->shownFrame()[0], 40);
}

TEST_F(Display, PaletteEntriesAreBoundedAndCanBeFailed) {
    DisplayPalette* pal = palette([](PALETTEENTRY*) {});
    PALETTEENTRY e[256];
    // 250 + 7 = 257 runs one past the table's 256 entries, while 224 + 32 = 256 further down ends
    // exactly on it.
    EXPECT_EQ(pal->GetEntries(0, 250, 7, e), DDERR_INVALIDPARAMS);
    EXPECT_EQ(pal->SetEntries(0, 256, 1, e), DDERR_INVALIDPARAMS);
    EXPECT_EQ(pal->GetEntries(0, 224, 32, e), DD_OK);
    faults().paletteEntries = true;
    // Entries 80 to 111 are well within the table, so this failure can come just from the fault.
    EXPECT_NE(pal->GetEntries(0, 80, 32, e), DD_OK);
}

TEST_F(Display, LostSurfacesRefuseWorkUntilRestored) {
    // Artwork asked for in system memory survives the loss of the display;
    // a surface in display memory goes with the primary.
    DisplaySurface* art = offscreen(2, 2);
    // Made without DDSCAPS_SYSTEMMEMORY, which is what makes it go with the display.
    DisplaySurface* shown = offscreen(2, 2, DDSCAPS_OFFSCREENPLAIN);
    write(art, 2, {1, 2, 3, 4});
    write(shown, 2, {5, 6, 7, 8});
    ASSERT_EQ(fill(back, nullptr, 8), DD_OK);
    loseAllSurfaces();
    for (DisplaySurface* s : {primary, back, shown}) EXPECT_EQ(s->IsLost(), DDERR_SURFACELOST);
    EXPECT_EQ(art->IsLost(), DD_OK);
    EXPECT_EQ(back->BltFast(0, 0, art, nullptr, 0), DDERR_SURFACELOST);
    EXPECT_EQ(fill(back, nullptr, 1), DDERR_SURFACELOST);
    EXPECT_EQ(primary->Flip(nullptr, 0), DDERR_SURFACELOST);
    // A lost source is enough to refuse the copy, even though the destination survived.
    EXPECT_EQ(art->BltFast(0, 0, shown, nullptr, 0), DDERR_SURFACELOST);
    DDSURFACEDESC d{};
    d.dwSize = plat::DDSURFACEDESC_SIZE;
    EXPECT_EQ(shown->Lock(nullptr, &d, 0, nullptr), DDERR_SURFACELOST);
    HDC dc = nullptr;
    EXPECT_EQ(shown->GetDC(&dc), DDERR_SURFACELOST);
    // Neither the loss nor the refused copy into it has changed the artwork.
    EXPECT_EQ(read(art, {0, 0, 2, 2}), (std::vector<uint8_t>{1, 2, 3, 4}));

    // The primary brings its back buffer back; the other surface stays lost,
    // and a copy from a lost source fails too.
    ASSERT_EQ(primary->Restore(), DD_OK);
    // Nothing was called on the back buffer itself; restoring the primary covers its chain.
    EXPECT_EQ(back->IsLost(), DD_OK);
    EXPECT_EQ(shown->IsLost(), DDERR_SURFACELOST);
    EXPECT_EQ(back->BltFast(0, 0, shown, nullptr, 0), DDERR_SURFACELOST);
    ASSERT_EQ(shown->Restore(), DD_OK);
    // Restoring leaves the contents as they were.
    EXPECT_EQ(read(back, {0, 0, 1, 1}), std::vector<uint8_t>{8});
    // The same call was refused a moment ago. What changed is the surface's own Restore, and its
    // pixels from before the loss are still there to copy.
    EXPECT_EQ(back->BltFast(0, 0, shown, nullptr, 0), DD_OK);
    EXPECT_EQ(read(back, {0, 0, 2, 2}), (std::vector<uint8_t>{5, 6, 7, 8}));
    EXPECT_EQ(back->BltFast(0, 0, art, nullptr, 0), DD_OK);
    EXPECT_EQ(read(back, {0, 0, 2, 2}), (std::vector<uint8_t>{1, 2, 3, 4}));
}

TEST_F(Display, FaultCountersTurnAwayTheNextOperations) {
    DisplaySurface* art = offscreen(2, 2);
    // Still drawing: the next two operations of any kind are turned away.
    faults().stillDrawing = 2;
    // The count is shared by all surfaces: this flip uses up one, the fill on the back buffer the
    // other, and the copy after them goes through.
    EXPECT_EQ(primary->Flip(nullptr, 0), DDERR_WASSTILLDRAWING);
    EXPECT_EQ(fill(back, nullptr, 1), DDERR_WASSTILLDRAWING);
    EXPECT_EQ(back->BltFast(0, 0, art, nullptr, 0), DD_OK);
    EXPECT_EQ(read(back, {0, 0, 1, 1}), std::vector<uint8_t>{0});  // the fill never happened

    // The third operation from now finds everything lost.
    faults().loseSurfacesAt = 3;
    // Counts down 3, 2, 1: this fill and the copy after it succeed, and the flip is the one that
    // finds the surfaces lost.
    EXPECT_EQ(fill(back, nullptr, 1), DD_OK);
    EXPECT_EQ(back->BltFast(0, 0, art, nullptr, 0), DD_OK);
    // Asking IsLost isn't counted as an operation, or the loss would already have struck here.
    EXPECT_EQ(back->IsLost(), DD_OK);
    EXPECT_EQ(primary->Flip(nullptr, 0), DDERR_SURFACELOST);
    EXPECT_EQ(back->IsLost(), DDERR_SURFACELOST);
    // Back at zero the counter is off, so the loss happens once and later operations don't trigger
    // another.
    EXPECT_EQ(faults().loseSurfacesAt, 0u);

    // The loss strikes first, then the busy display answers.
    primary->Restore();
    faults().loseSurfacesAt = 1;
    faults().stillDrawing = 1;
    // Both counters run out on this one fill. It reports the busy display, yet the surfaces are
    // already gone, as the next check shows, so a caller that simply tries again meets
    // DDERR_SURFACELOST.
    EXPECT_EQ(fill(back, nullptr, 1), DDERR_WASSTILLDRAWING);
    EXPECT_EQ(back->IsLost(), DDERR_SURFACELOST);
    EXPECT_EQ(fill(back, nullptr, 1), DDERR_SURFACELOST);
}

TEST_F(Display, ReleasingThePrimaryEndsItsBackBuffer) {
    // The back buffer was handed out (and counted) once more by the fixture;
    // the chain still goes as a whole, and the device outlives it.
    EXPECT_EQ(primary->Release(), 0u);
    // Both pointers are dead after the release. TearDown uses just the device, so clearing them is
    // enough.
    primary = back = nullptr;
    DDSURFACEDESC desc = testing_support::flippingPrimaryDesc();
    DisplaySurface* again = nullptr;
    // Succeeds only if the old primary is really gone, since a second one is refused while the
    // first exists.
    EXPECT_EQ(device->CreateSurface(&desc, &again, nullptr), DD_OK);
    DisplaySurface* twice = nullptr;
    EXPECT_NE(device->CreateSurface(&desc, &twice, nullptr), DD_OK);  // one primary at a time
}

}  // namespace
