// Bitmap and palette loading: surfaces by colour under the attached palette,
// the two palette sources and their header rules, colour matching for keys,
// and the loaders' diagnostics.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "display/bitmap.h"
#include "platform/soft/faults.h"
#include "platform/gdi.h"
#include "platform/headless/headless.h"
#include "platform/kernel.h"
#include "tests/platform/bitmap_bytes.h"
#include "support/surface_descs.h"
#include "platform/soft/resources.h"

using namespace plat;
using bitmap_bytes::Layout;

namespace {

PALETTEENTRY grey(int level) {
    const auto v = static_cast<uint8_t>(level);
    return PALETTEENTRY{v, v, v, 0};
}

class Loading : public ::testing::Test {
protected:
    void SetUp() override {
        backend = &headless::install();
        backend->echoToStderr = false;
        ASSERT_EQ(DirectDrawCreate(nullptr, &device, nullptr), DD_OK);
        ASSERT_EQ(device->SetDisplayMode(640, 480, 8), DD_OK);
        DDSURFACEDESC desc = testing_support::flippingPrimaryDesc();
        ASSERT_EQ(device->CreateSurface(&desc, &primary, nullptr), DD_OK);
        // Two palettes of the same 256 greys at different places: in `plain`
        // grey g is entry g, in `shifted` it is entry g + 7 (black at 7).
        PALETTEENTRY e[256];
        for (int i = 0; i < 256; ++i) e[i] = grey(i);
        ASSERT_EQ(device->CreatePalette(DDPCAPS_8BIT, e, &plain, nullptr), DD_OK);
        for (int i = 0; i < 256; ++i) e[i] = grey((i + 256 - 7) % 256);
        ASSERT_EQ(device->CreatePalette(DDPCAPS_8BIT, e, &shifted, nullptr), DD_OK);
        path = bitmap_bytes::scratchPath("grindlor-bitmap");
    }
    void TearDown() override {
        device->Release();
        resetResources();
        std::filesystem::remove(path);
    }

    void addResource(const char* name, const std::vector<uint8_t>& bytes) {
        held.push_back(bytes);
        setResource(name, RT_BITMAP, held.back().data(), static_cast<uint32_t>(held.back().size()));
    }
    static std::vector<uint8_t> pixels(DisplaySurface* s) {
        DDSURFACEDESC d{};
        d.dwSize = plat::DDSURFACEDESC_SIZE;
        EXPECT_EQ(s->Lock(nullptr, &d, 0, nullptr), DD_OK);
        const auto* p = static_cast<const uint8_t*>(d.lpSurface);
        std::vector<uint8_t> out(p, p + d.dwWidth * d.dwHeight);
        s->Unlock(nullptr);
        return out;
    }
    static void setPixel0(DisplaySurface* s, uint8_t v) {
        DDSURFACEDESC d{};
        d.dwSize = plat::DDSURFACEDESC_SIZE;
        ASSERT_EQ(s->Lock(nullptr, &d, 0, nullptr), DD_OK);
        static_cast<uint8_t*>(d.lpSurface)[0] = v;
        s->Unlock(nullptr);
    }
    static std::vector<PALETTEENTRY> entries(DisplayPalette* p) {
        std::vector<PALETTEENTRY> out(256);
        EXPECT_NE(p, nullptr);
        if (p) {
            EXPECT_EQ(p->GetEntries(0, 0, 256, out.data()), DD_OK);
        }
        return out;
    }

    // A 4 x 1 surface in display memory: unlike the artwork's system memory,
    // a lost display takes it away.
    DisplaySurface* displayMemorySurface() {
        DDSURFACEDESC desc{};
        desc.dwSize = plat::DDSURFACEDESC_SIZE;
        desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
        desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN;
        desc.dwWidth = 4;
        desc.dwHeight = 1;
        DisplaySurface* s = nullptr;
        EXPECT_EQ(device->CreateSurface(&desc, &s, nullptr), DD_OK);
        return s;
    }

    // A 4 x 1 picture of the greys 0, 10, 20, 255.
    static Layout greyPicture() {
        return Layout{4, 1, 8, 0, bitmap_bytes::greys(256), {0, 10, 20, 255}};
    }

    headless::HeadlessBackend* backend = nullptr;
    DisplayDevice* device = nullptr;
    DisplaySurface* primary = nullptr;
    DisplayPalette* plain = nullptr;
    DisplayPalette* shifted = nullptr;
    std::vector<std::vector<uint8_t>> held;
    std::string path;
};

bool sameEntry(const PALETTEENTRY& a, const PALETTEENTRY& b) {
    return a.peRed == b.peRed && a.peGreen == b.peGreen && a.peBlue == b.peBlue &&
           a.peFlags == b.peFlags;
}

// Entries of the default palette the tests look at.
struct DefaultEntry {
    int index;
    PALETTEENTRY entry;
};
constexpr DefaultEntry DEFAULT_ENTRIES[] = {
    {0, {0, 0, 0, 0}},      {2, {0, 0, 170, 0}},     {3, {0, 0, 255, 0}},
    {15, {0, 109, 255, 0}}, {16, {0, 145, 0, 0}},    {0xE0, {255, 0, 0, 0}},
    {255, {255, 255, 255, 0}},
};

PALETTEENTRY defaultEntry(int i) {
    for (const DefaultEntry& d : DEFAULT_ENTRIES)
        if (d.index == i) return d.entry;
    ADD_FAILURE() << "no default entry listed for " << i;
    return {};
}

TEST_F(Loading, TheDefaultPaletteIsThreeThreeTwo) {
    struct Case {
        int index;
        PALETTEENTRY expected;
    };
    const Case cases[] = {{0, {0, 0, 0, 0}},
                          {0xE0, {255, 0, 0, 0}},
                          {255, {255, 255, 255, 0}},
                          {0x49, {72, 72, 85, 0}},
                          {0x1C, {0, 255, 0, 0}}};
    // No name at all, and a name that is neither resource nor file.
    for (const char* name : {static_cast<const char*>(nullptr), "NO SUCH BITMAP"}) {
        const auto e = entries(loadPalette(device, name));
        for (const Case& c : cases) EXPECT_TRUE(sameEntry(e[c.index], c.expected)) << c.index;
    }
    EXPECT_TRUE(backend->debugLines.empty());
}

TEST_F(Loading, AResourceThatCannotBeLockedKeepsTheDefaultPalette) {
    plat::faults().lockResource = true;
    const auto e = entries(loadPalette(device, "SPRITES"));
    plat::faults().lockResource = false;
    EXPECT_TRUE(sameEntry(e[0xE0], defaultEntry(0xE0)));
    EXPECT_TRUE(sameEntry(e[255], defaultEntry(255)));
    EXPECT_EQ(backend->debugLines, std::vector<std::string>{"lock resource failed\n"});
}

TEST_F(Loading, AResourcePaletteTakesTheColourTableItsHeaderAllows) {
    const auto ramp = [](int n) {
        std::vector<bitmap_bytes::Rgb> out;
        for (int i = 0; i < n; ++i) out.push_back({uint8_t(i), uint8_t(100), uint8_t(255 - i)});
        return out;
    };
    struct Case {
        const char* name;
        Layout layout;
        int taken;  // entries below this come from the table, the rest are default
        size_t cut = 0;  // when not 0, the resource ends after this many bytes
    };
    std::vector<Case> cases = {
        {"8 bpp, no count: 256", Layout{1, 1, 8, 0, ramp(256), {0, 0, 0, 0}}, 256},
        {"4 bpp, no count: 16", Layout{1, 1, 4, 0, ramp(16), {0, 0, 0, 0}}, 16},
    };
    Layout counted{1, 1, 8, 0, ramp(3), {0, 0, 0, 0}};
    cases.push_back({"a count of 3", counted, 3});
    Layout longer{1, 1, 8, 0, ramp(256), {0, 0, 0, 0}};
    longer.headerSize = 44;
    cases.push_back({"a longer header: the table follows it", longer, 256});
    Layout shortHeader{1, 1, 8, 0, ramp(256), {0, 0, 0, 0}};
    shortHeader.headerSize = 36;
    cases.push_back({"a header below 40", shortHeader, 0});
    Layout deep{1, 1, 16, 0, ramp(256), {0, 0, 0, 0}};
    cases.push_back({"more than 8 bits", deep, 0});
    Layout negative{1, 1, 8, 0, ramp(256), {0, 0, 0, 0}};
    negative.clrUsed = 0x80000000u;
    cases.push_back({"a count that is negative as a signed number", negative, 0});
    Layout huge{1, 1, 8, 0, ramp(256), {0, 0, 0, 0}};
    huge.clrUsed = 5000;
    cases.push_back({"a count above 256", huge, 256});
    // A resource shorter than its table is read no further than it goes.
    cases.push_back({"a table cut after 3 entries", Layout{1, 1, 8, 0, ramp(256), {}}, 3, 40 + 3 * 4 + 2});
    cases.push_back({"shorter than a header", Layout{1, 1, 8, 0, ramp(256), {}}, 0, 39});

    for (Case& c : cases) {
        c.layout.reserved = 0x55;  // never becomes a flag in this branch
        std::vector<uint8_t> bytes = bitmap_bytes::resource(c.layout);
        if (c.cut) bytes.resize(c.cut);
        addResource("PALETTE", bytes);
        const auto e = entries(loadPalette(device, "PALETTE"));
        for (int i : {0, 2, 15, 16, 255}) {
            const PALETTEENTRY want = i < c.taken ? PALETTEENTRY{uint8_t(i), 100, uint8_t(255 - i), 0}
                                                  : defaultEntry(i);
            EXPECT_TRUE(sameEntry(e[i], want)) << c.name << ", entry " << i;
        }
    }
}

TEST_F(Loading, AFilePaletteNeedsExactlyFortyAndKeepsTheReservedBytes) {
    std::vector<bitmap_bytes::Rgb> colours = {{10, 20, 30}, {40, 50, 60}};
    Layout two{1, 1, 8, 0, colours, {0, 0, 0, 0}};
    two.reserved = 0x55;

    // Exactly 40: blue and red change places, the reserved byte is the flag;
    // the file ends early, so the rest of the entries stay default.
    bitmap_bytes::writeFile(path, bitmap_bytes::file(two));
    auto e = entries(loadPalette(device, path.c_str()));
    EXPECT_TRUE(sameEntry(e[0], {10, 20, 30, 0x55}));
    EXPECT_TRUE(sameEntry(e[1], {40, 50, 60, 0x55}));
    EXPECT_TRUE(sameEntry(e[3], defaultEntry(3)));

    // A longer header: the 1024 bytes after the first 40 go in as they stand.
    Layout longer = two;
    longer.headerSize = 44;
    bitmap_bytes::writeFile(path, bitmap_bytes::file(longer));
    e = entries(loadPalette(device, path.c_str()));
    EXPECT_TRUE(sameEntry(e[0], {0, 0, 0, 0}));  // the header's last four bytes
    EXPECT_TRUE(sameEntry(e[1], {30, 20, 10, 0x55}));  // blue, green, red, reserved
}

TEST_F(Loading, TheSameBitmapGivesDifferentIndicesUnderDifferentPalettes) {
    addResource("PICTURE", bitmap_bytes::resource(greyPicture()));
    primary->SetPalette(plain);
    DisplaySurface* underPlain = loadBitmapSurface(device, "PICTURE", 0, 0);
    primary->SetPalette(shifted);
    DisplaySurface* underShifted = loadBitmapSurface(device, "PICTURE", 0, 0);
    ASSERT_NE(underPlain, nullptr);
    ASSERT_NE(underShifted, nullptr);
    EXPECT_EQ(pixels(underPlain), (std::vector<uint8_t>{0, 10, 20, 255}));
    EXPECT_EQ(pixels(underShifted), (std::vector<uint8_t>{7, 17, 27, 6}));
    DDSURFACEDESC d{};
    d.dwSize = plat::DDSURFACEDESC_SIZE;
    underShifted->GetSurfaceDesc(&d);
    EXPECT_EQ(d.dwWidth, 4u);
    EXPECT_EQ(d.dwHeight, 1u);
    EXPECT_EQ(d.ddsCaps.dwCaps, DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY);
    // Reloading under the other palette follows the palette attached now.
    EXPECT_EQ(reloadBitmap(underShifted, "PICTURE"), DD_OK);
    EXPECT_EQ(pixels(underShifted), (std::vector<uint8_t>{7, 17, 27, 6}));
    primary->SetPalette(plain);
    EXPECT_EQ(reloadBitmap(underShifted, "PICTURE"), DD_OK);
    EXPECT_EQ(pixels(underShifted), (std::vector<uint8_t>{0, 10, 20, 255}));
    EXPECT_TRUE(backend->debugLines.empty());
}

TEST_F(Loading, ABitmapFileStandsInForAMissingResource) {
    bitmap_bytes::writeFile(path, bitmap_bytes::file(greyPicture()));
    primary->SetPalette(shifted);
    DisplaySurface* s = loadBitmapSurface(device, path.c_str(), 0, 0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(pixels(s), (std::vector<uint8_t>{7, 17, 27, 6}));
    // The requested size is passed on to the loader.
    DisplaySurface* wide = loadBitmapSurface(device, path.c_str(), 8, 2);
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(pixels(wide), (std::vector<uint8_t>{7, 7, 17, 17, 27, 27, 6, 6,
                                                  7, 7, 17, 17, 27, 27, 6, 6}));
    std::filesystem::remove(path);
    EXPECT_EQ(loadBitmapSurface(device, path.c_str(), 0, 0), nullptr);
    EXPECT_TRUE(backend->debugLines.empty());  // a missing bitmap here says nothing
}

TEST_F(Loading, ReloadFailuresWriteTheirDiagnostics) {
    addResource("PICTURE", bitmap_bytes::resource(greyPicture()));
    primary->SetPalette(plain);
    DisplaySurface* s = loadBitmapSurface(device, "PICTURE", 0, 0);
    ASSERT_NE(s, nullptr);

    EXPECT_EQ(reloadBitmap(s, "NO SUCH BITMAP"), E_FAIL);
    EXPECT_EQ(backend->debugLines, std::vector<std::string>{"handle is null\n"});

    // The surface refuses its drawing context while one is out.
    backend->debugLines.clear();
    HDC held = nullptr;
    ASSERT_EQ(s->GetDC(&held), DD_OK);
    EXPECT_NE(reloadBitmap(s, "PICTURE"), DD_OK);
    EXPECT_EQ(backend->debugLines, std::vector<std::string>{"ddcopybitmap failed\n"});
    s->ReleaseDC(held);

    // No memory context: the surface keeps its pixels, and the result is
    // still that of getting the surface's context.
    backend->debugLines.clear();
    setPixel0(s, 99);
    faults().memoryContext = true;
    EXPECT_EQ(reloadBitmap(s, "PICTURE"), DD_OK);
    EXPECT_EQ(backend->debugLines, std::vector<std::string>{"createcompatible dc failed\n"});
    EXPECT_EQ(pixels(s), (std::vector<uint8_t>{99, 10, 20, 255}));
    faults().memoryContext = false;

    EXPECT_EQ(copyBitmapToSurface(nullptr, nullptr, 0, 0, 0, 0), E_FAIL);
    EXPECT_EQ(copyBitmapToSurface(s, nullptr, 0, 0, 0, 0), E_FAIL);
}

TEST_F(Loading, AReloadBringsALostSurfaceBack) {
    addResource("PICTURE", bitmap_bytes::resource(greyPicture()));
    primary->SetPalette(plain);
    DisplaySurface* s = displayMemorySurface();
    ASSERT_NE(s, nullptr);
    setPixel0(s, 99);
    loseAllSurfaces();
    ASSERT_EQ(s->IsLost(), DDERR_SURFACELOST);
    EXPECT_EQ(reloadBitmap(s, "PICTURE"), DD_OK);
    EXPECT_EQ(s->IsLost(), DD_OK);
    EXPECT_EQ(pixels(s), (std::vector<uint8_t>{0, 10, 20, 255}));
}

TEST_F(Loading, MatchColorFindsTheIndexAndLeavesTheFirstPixelAlone) {
    addResource("PICTURE", bitmap_bytes::resource(greyPicture()));
    primary->SetPalette(shifted);
    DisplaySurface* s = loadBitmapSurface(device, "PICTURE", 0, 0);
    ASSERT_NE(s, nullptr);
    setPixel0(s, 50);
    EXPECT_EQ(matchColor(s, RGB(0, 0, 0)), 7u);
    EXPECT_EQ(matchColor(s, RGB(255, 255, 255)), 6u);
    EXPECT_EQ(pixels(s)[0], 50);
    // No colour: the stored value of the first pixel, untouched.
    EXPECT_EQ(matchColor(s, CLR_INVALID), 50u);
    EXPECT_EQ(pixels(s)[0], 50);

    ASSERT_EQ(setColorKey(s, RGB(0, 0, 0)), DD_OK);
    DDSURFACEDESC d{};
    d.dwSize = plat::DDSURFACEDESC_SIZE;
    s->GetSurfaceDesc(&d);
    EXPECT_EQ(d.ddckCKSrcBlt.dwColorSpaceLowValue, 7u);
    EXPECT_EQ(d.ddckCKSrcBlt.dwColorSpaceHighValue, 7u);

    // A surface that cannot be locked has no value for any colour, and that
    // is what becomes its key.
    s = displayMemorySurface();
    loseAllSurfaces();
    EXPECT_EQ(matchColor(s, RGB(0, 0, 0)), CLR_INVALID);
    ASSERT_EQ(setColorKey(s, RGB(0, 0, 0)), DD_OK);
    s->GetSurfaceDesc(&d);
    EXPECT_EQ(d.ddckCKSrcBlt.dwColorSpaceLowValue, CLR_INVALID);
}

}  // namespace
