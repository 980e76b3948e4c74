// The 8-bit frame through the palette into the window's 32-bit texture.
#include <gtest/gtest.h>

#include <vector>

#include "platform/sdl/frame.h"

namespace {

using plat::PALETTEENTRY;

TEST(SdlFrame, ColourTableIsOpaqueRgb) {
    PALETTEENTRY palette[256] = {};
    palette[1] = {0x12, 0x34, 0x56, 0};
    palette[255] = {255, 255, 255, 4};  // flags never reach the colour
    uint32_t table[256];
    plat::sdl::buildColorTable(palette, table);
    EXPECT_EQ(table[0], 0xFF000000u);
    EXPECT_EQ(table[1], 0xFF123456u);
    EXPECT_EQ(table[255], 0xFFFFFFFFu);

    plat::sdl::buildColorTable(nullptr, table);
    for (uint32_t colour : table) EXPECT_EQ(colour, 0xFF000000u);
}

// Each frame pixel becomes a scale x scale block; pitches wider than the
// rows on both sides: padding is neither read into the picture nor written.
TEST(SdlFrame, ConvertsAndScalesWithinThePitches) {
    constexpr uint32_t width = 5, height = 3;
    constexpr int32_t sourcePitch = 8;
    std::vector<uint8_t> source(sourcePitch * height, 0xEE);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) source[y * sourcePitch + x] = uint8_t(y * width + x);
    uint32_t table[256];
    for (uint32_t i = 0; i < 256; ++i) table[i] = 0xFF000000u | (i * 0x010101u);

    for (uint32_t scale : {1u, 2u, 3u}) {
        const int32_t pitch = int32_t(width * scale + 2);
        std::vector<uint32_t> destination(pitch * height * scale + pitch, 0xDEADBEEFu);
        plat::sdl::convertFrame(source.data(), sourcePitch, destination.data(), pitch, width,
                                height, scale, table);
        for (uint32_t y = 0; y < height * scale + 1; ++y) {
            for (int32_t x = 0; x < pitch; ++x) {
                const uint32_t got = destination[y * pitch + x];
                const bool inside = x < int32_t(width * scale) && y < height * scale;
                const uint32_t want =
                    inside ? table[(y / scale) * width + x / scale] : 0xDEADBEEFu;
                ASSERT_EQ(got, want) << "scale " << scale << " at " << x << "," << y;
            }
        }
    }
}

// Only what changed is drawn again: each changed pixel lies in a rectangle,
// rows close together share one, far apart ones do not, and the rectangles
// never run short.
TEST(SdlFrame, ChangedRectanglesCoverEveryChangedPixel) {
    using plat::sdl::FrameRect;
    constexpr uint32_t width = 40, height = 60;
    const std::vector<uint8_t> before(width * height, 7);
    struct Case {
        const char* what;
        std::vector<std::pair<uint32_t, uint32_t>> pixels;  // x, y changed
        size_t maxRects;
        std::vector<FrameRect> want;
    };
    const Case cases[] = {
        {"nothing", {}, 4, {}},
        {"one pixel at each corner of a row", {{0, 5}, {39, 5}}, 4, {{0, 5, 40, 6}}},
        {"close rows merge", {{3, 10}, {9, 16}}, 4, {{3, 10, 10, 17}}},
        {"a later row widens it to the left", {{9, 10}, {3, 14}, {5, 15}}, 4, {{3, 10, 10, 16}}},
        {"rows within it add nothing", {{2, 20}, {30, 20}, {10, 22}}, 4, {{2, 20, 31, 23}}},
        {"far rows apart", {{3, 10}, {9, 30}, {0, 59}}, 4,
         {{3, 10, 4, 11}, {9, 30, 10, 31}, {0, 59, 1, 60}}},
        {"the last one takes the rest", {{3, 10}, {9, 30}, {20, 50}}, 2,
         {{3, 10, 4, 11}, {9, 30, 21, 51}}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> after = before;
        for (auto [x, y] : c.pixels) after[y * width + x] = 9;
        FrameRect rects[8] = {};
        const size_t count = plat::sdl::changedRects(before.data(), after.data(), width, height,
                                                     rects, c.maxRects);
        ASSERT_EQ(count, c.want.size()) << c.what;
        for (size_t i = 0; i < count; ++i) {
            EXPECT_EQ(rects[i].left, c.want[i].left) << c.what << " #" << i;
            EXPECT_EQ(rects[i].top, c.want[i].top) << c.what << " #" << i;
            EXPECT_EQ(rects[i].right, c.want[i].right) << c.what << " #" << i;
            EXPECT_EQ(rects[i].bottom, c.want[i].bottom) << c.what << " #" << i;
        }
    }
}

}  // namespace
