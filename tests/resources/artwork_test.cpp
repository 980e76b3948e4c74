// Checks the committed bitmaps against the layout the drawing code relies on:
// format, the sheet's atlas and transparent space, opaque tiles, the
// background's colours, the title palette's gold ramp and the picture's areas.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "controls/bindings.h"
#include "display/bytes.h"
#include "frontend/title_caps.h"
#include "platform/soft/overlay.h"
#include "render/atlas.h"

namespace {

struct Rgb {
    uint8_t r, g, b;
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
    bool operator<(const Rgb& o) const {
        return r != o.r ? r < o.r : g != o.g ? g < o.g : b < o.b;
    }
};

// When error is set, the size, colours and pixels may be missing or half filled. Tests assert on
// error before they look at anything else.
struct Picture {
    std::string error;  // empty when the file was read
    int32_t width = 0, height = 0;
    std::array<Rgb, 256> colours{};
    std::vector<uint8_t> pixels;  // top-down

    // There is no bounds check, so callers must keep x and y inside the picture.
    uint8_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// Neither reader checks the length. They may be used on the headers only after readBitmap has made
// sure that 1078 bytes are there.
uint32_t u32(const std::vector<uint8_t>& b, size_t o) { return readU32(b.data() + o); }
uint16_t u16(const std::vector<uint8_t>& b, size_t o) { return readU16(b.data() + o); }

// Reads a bitmap file the way the game's resources hold it: a file header, a
// 40-byte info header, 256 colours and BI_RLE8 pixels, bottom-up. Any other
// form is an error here, since the game's bitmaps are all written this way.
Picture readBitmap(const std::string& name) {
    Picture p;
    std::ifstream in(std::string(GRINDLOR_SOURCE_DIR) + "/resources/" + name, std::ios::binary);
    std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The comma sets the error and then returns the picture. A missing file gives an empty buffer
    // and ends here too, so it is reported as too short.
    if (b.size() < 14 + 40 + 1024) return p.error = "too short", p;
    if (b[0] != 'B' || b[1] != 'M') return p.error = "no BM", p;
    if (u32(b, 2) != b.size()) return p.error = "file size field", p;
    const uint32_t offset = u32(b, 10);
    // The pixels must start at byte 1078, directly after the headers and the 256 colours of four
    // bytes each.
    if (offset != 14 + 40 + 1024) return p.error = "pixel offset", p;
    if (u32(b, 14) != 40) return p.error = "info header size", p;
    p.width = static_cast<int32_t>(u32(b, 18));
    p.height = static_cast<int32_t>(u32(b, 22));
    // A negative height would mean rows stored top-down, which the bottom-up decoding below does
    // not handle. The check also keeps the sizes of the pixel buffers positive.
    if (p.width <= 0 || p.height <= 0) return p.error = "size", p;
    if (u16(b, 26) != 1 || u16(b, 28) != 8) return p.error = "planes or bit count", p;
    if (u32(b, 30) != 1) return p.error = "not BI_RLE8", p;
    if (u32(b, 34) != b.size() - offset) return p.error = "image size field", p;
    if (u32(b, 46) != 256 || u32(b, 50) != 256) return p.error = "colours used/important", p;
    for (int i = 0; i < 256; ++i) {
        // The colours start after the 14 and 40 bytes of headers and are stored blue, green, red,
        // reserved, hence the reversed order in the next line.
        const size_t e = 54 + 4 * i;
        p.colours[i] = {b[e + 2], b[e + 1], b[e]};
        if (b[e + 3] != 0) return p.error = "reserved byte", p;
    }
    // Every pixel must be written exactly once, and the stream must end with
    // the end-of-bitmap code after the last row.
    std::vector<int> written(static_cast<size_t>(p.width) * p.height, 0);
    p.pixels.assign(written.size(), 0);
    size_t i = offset;
    int x = 0, row = 0;  // row counts from the bottom
    auto put = [&](uint8_t v) {
        if (x >= p.width || row >= p.height) return false;
        const size_t k = static_cast<size_t>(p.height - 1 - row) * p.width + x++;
        p.pixels[k] = v;
        ++written[k];
        return true;
    };
    for (;;) {
        // Each code takes two bytes, so both must be there before either is read.
        if (i + 2 > b.size()) return p.error = "stream ends without end of bitmap", p;
        const uint8_t n = b[i], v = b[i + 1];
        i += 2;
        // An encoded run: n copies of index v, so the bytes 5, 40 give five pixels of index 40.
        if (n > 0) {
            for (int k = 0; k < n; ++k)
                if (!put(v)) return p.error = "run past the row", p;
        } else if (v == 0) {
            // The format lets a row end early and leaves the rest undefined. Here a row must be
            // full before its end-of-line code.
            if (x != p.width) return p.error = "short row", p;
            x = 0;
            ++row;
        } else if (v == 1) {
            // The last row is closed by the end-of-bitmap code itself. An end-of-line code before
            // it would have moved row to the height and set x to 0, which fails here.
            if (x != p.width || row != p.height - 1) return p.error = "early end of bitmap", p;
            if (i != b.size()) return p.error = "bytes after end of bitmap", p;
            break;
        } else if (v == 2) {
            return p.error = "delta (leaves pixels unwritten)", p;
        } else {
            // From here v is 3 to 255 and counts literal pixels. They are padded to an even number
            // of bytes, so 5 pixels take 6; the padding is part of the length check, which must
            // come before the bytes are read.
            if (i + v + (v & 1) > b.size()) return p.error = "absolute run past the end", p;
            for (int k = 0; k < v; ++k)
                if (!put(b[i + k])) return p.error = "absolute run past the row", p;
            i += v + (v & 1);
        }
    }
    // The checks above already keep rows full and in order. This confirms the result for each
    // pixel, whichever codes wrote it.
    for (int w : written)
        if (w != 1) return p.error = "pixel not written exactly once", p;
    return p;
}

// The file is read at the first call and kept, so the tests share one decoded copy. A failed read
// is kept as well and shows up in each test that uses it.
const Picture& sprites() {
    static const Picture p = readBitmap("sprites.bmp");
    return p;
}
const Picture& back() {
    static const Picture p = readBitmap("back.bmp");
    return p;
}
const Picture& intropic() {
    static const Picture p = readBitmap("intropic.bmp");
    return p;
}

// Right and bottom are exclusive, so rectangles that share an edge do not both claim its pixels.
bool inside(const SpriteRect& r, int x, int y) {
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// Counts pixels of rect r whose index satisfies pred.
template <class Pred>
int count(const Picture& p, const SpriteRect& r, Pred pred) {
    // The rectangle must lie inside the picture, since the pixels are read without a bounds check.
    // An empty rectangle counts 0.
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            if (pred(p.at(x, y))) ++n;
    return n;
}
// Counts the pixels that are not index 0, which is transparent in the sheet and black in all three
// files.
int ink(const Picture& p, const SpriteRect& r) {
    return count(p, r, [](uint8_t v) { return v != 0; });
}

// Lists each image of the sheet once, 95 in all: 64 tanks, 17 tiles, the shell, 8 images that come
// one per player, 4 explosions and the prompt. An image added to the sheet must be added here too,
// or its pixels count as stray.
std::vector<SpriteRect> atlas() {
    std::vector<SpriteRect> all;
    for (int p = 0; p < 2; ++p)
        for (int h = 0; h < 16; ++h)
            for (int t = 0; t < 2; ++t) all.push_back(SPR_TANK(p, h, t));
    for (int k = 0; k < 17; ++k) all.push_back(SPR_TILE(k));
    all.push_back(SPR_SHELL);
    for (int p = 0; p < 2; ++p) {
        all.push_back(SPR_HEALTH(p));
        all.push_back(SPR_CAPACITY(p));
        all.push_back(SPR_BANNER(p));
        all.push_back(SPR_SMOKE(p));
    }
    for (int f = 0; f < 4; ++f) all.push_back(SPR_EXPLOSION(f));
    all.push_back(SPR_PROMPT);
    return all;
}

// The usual video weights for brightness. They add up to 1, so the result runs from 0 for black to
// 255 for white.
double luminance(const Rgb& c) { return 0.299 * c.r + 0.587 * c.g + 0.114 * c.b; }

TEST(Artwork, FilesAreRle8BitmapsOfTheirSizes) {
    struct Case {
        const Picture* picture;
        const char* name;
        int height;
    };
    // The sheet is only 254 rows high; the other two fill the whole 640 x 480 screen.
    for (const Case& c : {Case{&sprites(), "sprites", 254}, Case{&back(), "back", 480},
                          Case{&intropic(), "intropic", 480}}) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(c.picture->error, "");
        EXPECT_EQ(c.picture->width, 640);
        EXPECT_EQ(c.picture->height, c.height);
        EXPECT_EQ(c.picture->colours[0], (Rgb{0, 0, 0}));
    }
}

TEST(Artwork, SheetPaletteHasOneBlackAndTheNearBlack) {
    const Picture& s = sprites();
    ASSERT_EQ(s.error, "");
    // Index 0 is black and transparent, so no other index may be pure black. Artwork that should
    // look black but stay opaque uses index 31, which differs only by a little blue.
    for (int i = 1; i < 256; ++i) EXPECT_FALSE(s.colours[i] == (Rgb{0, 0, 0})) << i;
    EXPECT_EQ(s.colours[31], (Rgb{0, 0, 15}));
}

TEST(Artwork, SheetIsTransparentOutsideTheAtlas) {
    const Picture& s = sprites();
    ASSERT_EQ(s.error, "");
    const auto rects = atlas();
    int stray = 0;
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x) {
            // Images may overlap, so a pixel counts as covered as soon as one rectangle holds it.
            bool covered = false;
            for (const SpriteRect& r : rects) covered = covered || inside(r, x, y);
            if (!covered && s.at(x, y) != 0) ++stray;
        }
    EXPECT_EQ(stray, 0);
    // Two areas that no image uses, checked by themselves so that a rectangle growing into them is
    // noticed even though its pixels would then count as covered.
    EXPECT_EQ(ink(s, {624, 0, 640, 156}), 0);
    EXPECT_EQ(ink(s, {544, 156, 640, 188}), 0);
}

TEST(Artwork, EveryAtlasImageHasSomethingToShow) {
    const Picture& s = sprites();
    ASSERT_EQ(s.error, "");
    // More than an eighth of each rectangle must be opaque. For a tank of 39 x 39 = 1521 pixels
    // that means more than 190, so an empty or misplaced image fails.
    for (const SpriteRect& r : atlas())
        EXPECT_GT(ink(s, r), (r.right - r.left) * (r.bottom - r.top) / 8)
            << r.left << "," << r.top;
}

TEST(Artwork, TransparentRowsAndRings) {
    const Picture& s = sprites();
    ASSERT_EQ(s.error, "");
    // The shell's bottom row is also the top row of the first banner.
    EXPECT_EQ(ink(s, {SPR_SHELL.left, SPR_SHELL.bottom - 1, SPR_SHELL.right, SPR_SHELL.bottom}),
              0);
    for (int p = 0; p < 2; ++p) {
        // The top row of the health image is transparent, so it adds nothing to the bar on screen.
        const SpriteRect h = SPR_HEALTH(p);
        EXPECT_EQ(ink(s, {h.left, h.top, h.right, h.top + 1}), 0) << p;
    }
    // Tile 16 is the one tile with a transparent edge: a ring one pixel wide around a face of 30 x
    // 30 pixels that must be completely opaque.
    const SpriteRect token = SPR_TILE(16);
    const SpriteRect ring[] = {{token.left, token.top, token.right, token.top + 1},
                               {token.left, token.bottom - 1, token.right, token.bottom},
                               {token.left, token.top, token.left + 1, token.bottom},
                               {token.right - 1, token.top, token.right, token.bottom}};
    for (const SpriteRect& r : ring) EXPECT_EQ(ink(s, r), 0);
    const SpriteRect face = {token.left + 1, token.top + 1, token.right - 1, token.bottom - 1};
    EXPECT_EQ(ink(s, face), 30 * 30);
}

TEST(Artwork, MazeTilesAreOpaqueAndTheDarkFloorIsNearBlack) {
    const Picture& s = sprites();
    ASSERT_EQ(s.error, "");
    // A single pixel of index 0 in a maze tile would count as transparent, so all 1024 must have
    // another index. The dark floor, tile 15, is index 31 throughout.
    for (int k = 0; k < 16; ++k) EXPECT_EQ(ink(s, SPR_TILE(k)), 32 * 32) << k;
    EXPECT_EQ(count(s, SPR_TILE(15), [](uint8_t v) { return v == 31; }), 32 * 32);
}

TEST(Artwork, FloorsAreDarkerThanEveryWall) {
    const Picture& s = sprites();
    ASSERT_EQ(s.error, "");
    // Averages the brightness of the colours behind the indices, since the indices themselves say
    // nothing about how bright a tile is.
    auto mean = [&](int k) {
        double sum = 0;
        const SpriteRect r = SPR_TILE(k);
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) sum += luminance(s.colours[s.at(x, y)]);
        return sum / 1024;
    };
    // Tiles 12 to 15 are floors and 0 to 11 walls. The starting values are the two extremes, so
    // the first tile replaces them. Comparing the brightest floor with the darkest wall covers
    // every pair, with a margin of 20 out of 255.
    double brightestFloor = 0, darkestWall = 255;
    for (int k = 12; k < 16; ++k) brightestFloor = std::max(brightestFloor, mean(k));
    for (int k = 0; k < 12; ++k) darkestWall = std::min(darkestWall, mean(k));
    EXPECT_LT(brightestFloor + 20, darkestWall);
}

TEST(Artwork, TreadFramesDifferAndBothPlayersDiffer) {
    const Picture& s = sprites();
    ASSERT_EQ(s.error, "");
    // Counts differing pixels at the same place within two tank images. It compares indices, so
    // two indices with the same colour would count as different.
    auto differ = [&](SpriteRect a, SpriteRect b) {
        int n = 0;
        for (int y = 0; y < 39; ++y)
            for (int x = 0; x < 39; ++x)
                if (s.at(a.left + x, a.top + y) != s.at(b.left + x, b.top + y)) ++n;
        return n;
    };
    for (int p = 0; p < 2; ++p)
        for (int h = 0; h < 16; ++h) {
            // More than 4 changed pixels make the treads seem to move, while fewer than 12 of the
            // 1521 may switch between opaque and transparent, so the outline hardly changes from
            // frame to frame.
            EXPECT_GT(differ(SPR_TANK(p, h, 0), SPR_TANK(p, h, 1)), 4) << p << " " << h;
            // Same shape (transparent pixels) in both tread frames.
            int shape = 0;
            const SpriteRect a = SPR_TANK(p, h, 0), b = SPR_TANK(p, h, 1);
            for (int y = 0; y < 39; ++y)
                for (int x = 0; x < 39; ++x)
                    if ((s.at(a.left + x, a.top + y) == 0) != (s.at(b.left + x, b.top + y) == 0))
                        ++shape;
            EXPECT_LT(shape, 12) << p << " " << h;
        }
    // More than 300 of 1521 pixels, about a fifth, must differ at each heading so that the two
    // players can be told apart.
    for (int h = 0; h < 16; ++h)
        EXPECT_GT(differ(SPR_TANK(0, h, 0), SPR_TANK(1, h, 0)), 300) << h;
}

TEST(Artwork, BackgroundColoursStandAtTheSameIndexInTheSheet) {
    const Picture& b = back();
    const Picture& s = sprites();
    ASSERT_EQ(b.error, "");
    ASSERT_EQ(s.error, "");
    // Only indices that some pixel uses have to agree with the sheet. Unused entries may differ
    // without any effect on the picture.
    std::set<int> used(b.pixels.begin(), b.pixels.end());
    for (int i : used) EXPECT_EQ(b.colours[i], s.colours[i]) << i;
}

TEST(Artwork, BackgroundIsBlackButForTheTwoLabels) {
    const Picture& b = back();
    ASSERT_EQ(b.error, "");
    const SpriteRect label1 = {7, 1, 127, 31}, label2 = {329, 1, 442, 31};
    int stray = 0;
    for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width; ++x)
            if (b.at(x, y) != 0 && !inside(label1, x, y) && !inside(label2, x, y)) ++stray;
    EXPECT_EQ(stray, 0);
    EXPECT_GT(ink(b, label1), 100);
    EXPECT_GT(ink(b, label2), 100);
}

// The first of the 32 entries, 80 to 111, that the title's palette rotation turns.
constexpr int kGold = 80;
// Entries of the ramp that share a colour. Each pair adds up to 191, as in 80 + 111 and 92 + 99,
// because the ramp gets darker and then brighter again. The other ten mirrored pairs must differ.
constexpr std::array<std::pair<int, int>, 6> kGoldPairs = {
    {{80, 111}, {81, 110}, {82, 109}, {83, 108}, {84, 107}, {92, 99}}};

TEST(Artwork, TitlePaletteHoldsTheClosedGoldRamp) {
    const Picture& t = intropic();
    ASSERT_EQ(t.error, "");
    EXPECT_EQ(t.colours[80], (Rgb{255, 255, 0}));
    EXPECT_EQ(t.colours[96], (Rgb{179, 131, 0}));
    EXPECT_EQ(t.colours[111], (Rgb{255, 255, 0}));
    // Darkening from 80 to 96, brightening from 96 to 111.
    for (int i = 80; i < 96; ++i) EXPECT_GT(luminance(t.colours[i]), luminance(t.colours[i + 1]));
    for (int i = 96; i < 111; ++i) EXPECT_LT(luminance(t.colours[i]), luminance(t.colours[i + 1]));
    // Goes through all 496 pairs in the ramp and wants equal colours for exactly the six listed,
    // so both a missing pair and an extra one fail.
    for (int a = kGold; a < kGold + 32; ++a)
        for (int b = a + 1; b < kGold + 32; ++b) {
            bool pair = false;
            for (auto [x, y] : kGoldPairs) pair = pair || (a == x && b == y);
            EXPECT_EQ(t.colours[a] == t.colours[b], pair) << a << " " << b;
        }
    // The loader matches by colour: the gold must not appear anywhere else.
    for (int i = 0; i < 256; ++i)
        for (int g = kGold; g < kGold + 32; ++g)
            if (i < kGold || i >= kGold + 32) {
                EXPECT_FALSE(t.colours[i] == t.colours[g]) << i;
            }
}

TEST(Artwork, GoldPaintsOnlyTheTitleAndUsesBothMembersOfEachPair) {
    const Picture& t = intropic();
    ASSERT_EQ(t.error, "");
    const SpriteRect titleArea = {111, 12, 509, 91};
    std::set<int> used;
    int outside = 0;
    for (int y = 0; y < t.height; ++y)
        for (int x = 0; x < t.width; ++x) {
            const int v = t.at(x, y);
            if (v >= kGold && v < kGold + 32) {
                used.insert(v);
                if (!inside(titleArea, x, y)) ++outside;
            }
        }
    EXPECT_EQ(outside, 0);
    // All 32 entries must occur in the picture, including both of a pair. Entries 80 and 111 look
    // alike at rest, but after one rotation step 80 takes the colour of 111 and 111 that of 110,
    // so replacing one by the other would show once the gold turns.
    EXPECT_EQ(used.size(), 32u);
}

TEST(Artwork, TitlePictureIsBlackOutsideItsAreas) {
    const Picture& t = intropic();
    ASSERT_EQ(t.error, "");
    struct Area {
        const char* name;
        SpriteRect r;  // content bounds, right and bottom exclusive
    };
    // The emblem lies within the spin's source, (440, 300) to (560, 400), and the credits within
    // the wave's, (24, 404) to (180, 460). Moving either beyond those bounds would cut it off in
    // the effect.
    const Area areas[] = {{"title", {111, 12, 509, 91}},
                          {"key help", {44, 141, 609, 261}},
                          {"dedication", {97, 336, 431, 369}},
                          {"emblem", {450, 308, 552, 398}},
                          {"credits", {29, 410, 171, 457}}};
    int stray = 0;
    for (int y = 0; y < t.height; ++y)
        for (int x = 0; x < t.width; ++x) {
            bool in = false;
            for (const Area& a : areas) in = in || inside(a.r, x, y);
            if (!in && t.at(x, y) != 0) ++stray;
        }
    EXPECT_EQ(stray, 0);
    for (const Area& a : areas) EXPECT_GT(ink(t, a.r), 200) << a.name;
}

TEST(Artwork, KeyHelpSitsInThreeColumnsAndItsLines) {
    const Picture& t = intropic();
    ASSERT_EQ(t.error, "");
    // Columns: player 1, player 2, the function keys; nothing between them.
    EXPECT_EQ(ink(t, {172, 141, 233, 261}), 0);
    EXPECT_EQ(ink(t, {395, 141, 456, 261}), 0);
    const SpriteRect columns[] = {{44, 141, 172, 261}, {233, 141, 395, 261}, {456, 141, 609, 261}};
    // Key lines in each column. The third column has only four, so its fifth line must be empty.
    const int keys[] = {5, 5, 4};
    for (int c = 0; c < 3; ++c) {
        const SpriteRect col = columns[c];
        SCOPED_TRACE(c);
        EXPECT_GT(ink(t, {col.left, 141, col.right, 155}), 30);  // heading
        for (int k = 0; k < 5; ++k) {
            // Lines start every 18 pixels, at 178, 196, 214, 232 and 250. Each has 12 rows of text
            // and then 6 empty ones.
            const int y = 178 + 18 * k;
            const int line = ink(t, {col.left, y, col.right, y + 12});
            if (k < keys[c])
                EXPECT_GT(line, 40) << k;
            else
                EXPECT_EQ(line, 0) << k;
            // Between two key lines nothing is drawn.
            EXPECT_EQ(ink(t, {col.left, y + 12, col.right, y + 18}), 0) << k;
        }
    }
}

TEST(Artwork, EmblemReadsTheSameMirrored) {
    const Picture& t = intropic();
    ASSERT_EQ(t.error, "");
    // The spin area (440, 300)-(560, 400) turns about x = 499.5.
    int differ = 0;
    // Column x is compared with 999 - x, so 440 pairs with 559 and 499 with 500. The spin shows
    // its back mirrored, and this symmetry makes the back look the same as the front.
    for (int y = 300; y < 400; ++y)
        for (int x = 440; x < 500; ++x)
            if (t.at(x, y) != t.at(999 - x, y)) ++differ;
    EXPECT_EQ(differ, 0);
}

// The table of the title's key caps (made with the picture) says where
// each of the players' caps lies, whole: one for each action of each
// player, each box the cap's own, and a cap painted there by the overlay's
// painter looks as the picture's does, but for its label.
TEST(Artwork, TitleCapsAreWhereThePictureDrawsThem) {
    const Picture& t = intropic();
    ASSERT_EQ(t.error, "");
    using frontend::TITLE_CAPS;
    const auto rgb = [](const frontend::CapColour& c) {
        return Rgb{c.red, c.green, c.blue};
    };
    const Rgb face = rgb(frontend::TITLE_CAP_COLOUR), label = rgb(frontend::TITLE_CAP_LABEL_COLOUR);
    // Packs a colour as 0xAARRGGBB with full alpha, the form in which the painted pixels are taken
    // apart again below.
    const auto pixel = [](const Rgb& c) { return 0xFF000000u | c.r << 16 | c.g << 8 | c.b; };
    std::set<std::pair<int, int>> shown;
    for (const frontend::TitleCap& cap : TITLE_CAPS) {
        SCOPED_TRACE(std::to_string(cap.player) + "/" + std::to_string(cap.action));
        EXPECT_TRUE(cap.player == 1 || cap.player == 2);
        EXPECT_TRUE(cap.action >= 0 && cap.action < controls::ACTION_COUNT);
        // insert reports false for a pair that is already there, so a second cap for the same
        // action fails here. The loop at the end finds actions that have no cap.
        EXPECT_TRUE(shown.insert({cap.player, cap.action}).second) << "one cap each";
        const int left = static_cast<int>(cap.left), top = static_cast<int>(cap.top);
        const int right = left + static_cast<int>(cap.width), bottom = top + static_cast<int>(cap.height);
        // Leaves at least one pixel on each side, because the ring check reads one column and one
        // row beyond the box. It must stop the test, or those reads could leave the picture.
        ASSERT_TRUE(left >= 1 && top >= 1 && right < t.width && bottom < t.height);
        // Black all round the box, and at its rounded corners.
        int round = 0;
        // Right and bottom are exclusive, so they already name the first column and row outside
        // the box. The horizontal loop runs from left - 1 to right and so includes the ring's four
        // corners.
        for (int x = left - 1; x <= right; ++x) round += (t.at(x, top - 1) != 0) + (t.at(x, bottom) != 0);
        for (int y = top; y < bottom; ++y) round += (t.at(left - 1, y) != 0) + (t.at(right, y) != 0);
        EXPECT_EQ(round, 0) << "the box holds the whole cap";
        // Joined by OR, the four corner indices give 0 only if each of them is 0.
        EXPECT_EQ(t.at(left, top) | t.at(right - 1, top) | t.at(left, bottom - 1) | t.at(right - 1, bottom - 1), 0);

        // Painted over the picture with the table's colours and no label.
        std::vector<uint32_t> painted(static_cast<size_t>(t.width) * t.height);
        // Built afresh for each cap, so the comparison starts from the untouched picture and
        // nothing painted for an earlier cap remains.
        for (size_t i = 0; i < painted.size(); ++i) painted[i] = pixel(t.colours[t.pixels[i]]);
        const plat::OverlayBox box{cap.left, cap.top, cap.left + cap.width, cap.top + cap.height};
        plat::paintKeyCap("", box, painted.data(), t.width, 1, pixel(face), pixel(label));
        int faces = 0, labels = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x) {
                const Rgb want = t.colours[t.at(x, y)];
                // Pixels in the label's colour are counted and not compared, since the painted cap
                // has no label to match them.
                if (want == label) {
                    ++labels;
                    continue;
                }
                faces += want == face;
                const uint32_t got = painted[static_cast<size_t>(y) * t.width + x];
                const int dr = static_cast<int>(got >> 16 & 0xFF) - want.r;
                const int dg = static_cast<int>(got >> 8 & 0xFF) - want.g;
                const int db = static_cast<int>(got & 0xFF) - want.b;
                // Each channel may be off by up to 4: where the picture has 100, the values 96 to
                // 104 pass and 105 fails.
                EXPECT_TRUE(std::abs(dr) <= 4 && std::abs(dg) <= 4 && std::abs(db) <= 4)
                    << x << "," << y << ": " << std::hex << got;
            }
        // These two counts keep the loop above from passing emptily, for example if the table's
        // label colour matched the whole cap and every pixel were skipped.
        EXPECT_GT(faces, 20) << "the face in the table's colour";
        EXPECT_GT(labels, 3) << "a label in the table's colour";
    }
    for (int player = 1; player <= controls::PLAYER_COUNT; ++player)
        for (int action = 0; action < controls::ACTION_COUNT; ++action)
            EXPECT_EQ(shown.count({player, action}), 1u) << player << "/" << action;
}

}  // namespace
