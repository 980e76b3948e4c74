// Text over the picture (platform/soft/overlay.h): a line at the foot, a
// panel of several in the middle, lit text in reverse, the font's letters,
// and key caps.
#include "platform/soft/overlay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

using plat::OverlayBox;
using plat::overlayBox;

constexpr uint32_t BOX = 1, BORDER = 2, INK = 3;

TEST(Overlay, OneLineAtTheFootSeveralInTheMiddle) {
    // 17 cells of 6 pixels less the last one's blank column, 3 of padding
    // and a border each side; a cell of 12 rows, 2 of padding above (the
    // cell's top row is blank), 3 below.
    EXPECT_EQ(overlayBox("00:00 / 01:00  1x", 640, 480), (OverlayBox{265, 457, 374, 476}));
    // Three lines 13 pixels apart, the last one a cell high, centred.
    EXPECT_EQ(overlayBox("ab\nabcd\n", 640, 480), (OverlayBox{304, 217, 335, 262}));
    // The marks take no room.
    const std::string lit = std::string(1, plat::OVERLAY_INVERSE) + "abcd" + plat::OVERLAY_INVERSE;
    EXPECT_EQ(overlayBox("ab\n" + lit + "\n", 640, 480), overlayBox("ab\nabcd\n", 640, 480));
    // More than the frame holds is cut to it.
    const OverlayBox tall = overlayBox(std::string(100, '\n') + std::string(200, 'x'), 640, 480);
    EXPECT_LE(tall.bottom, 480u);
    EXPECT_LE(tall.right, 640u);
    EXPECT_TRUE(overlayBox("", 640, 480).empty());
}

TEST(Overlay, LitTextIsDrawnInReverse) {
    const std::string text = std::string("i") + plat::OVERLAY_INVERSE + "i" + plat::OVERLAY_INVERSE;
    const OverlayBox box = overlayBox(text, 64, 32);
    std::vector<uint32_t> pixels(64 * 32, 0);
    plat::paintOverlay(text, box, pixels.data(), 64, 1, {BOX, BORDER, INK});
    auto at = [&](uint32_t x, uint32_t y) { return pixels[y * 64 + x]; };
    const uint32_t left = box.left + 4, top = box.top + 3;  // the first letter's cell
    EXPECT_EQ(at(box.left, box.top), BORDER);
    // The dot of an i: its third column, second row.
    EXPECT_EQ(at(left + 2, top + 1), INK);
    EXPECT_EQ(at(left + 6 + 2, top + 1), BOX) << "the lit i is drawn in the box's colour";
    EXPECT_EQ(at(left, top + 1), BOX);
    EXPECT_EQ(at(left + 6, top + 1), INK) << "on ink";
    EXPECT_EQ(at(left + 6 - 1, top), INK) << "which takes its cell and the column before it";
    EXPECT_EQ(at(left + 6 - 1, top + plat::OVERLAY_CELL_HEIGHT - 1), INK);
    EXPECT_EQ(at(left + 6 - 1, top + plat::OVERLAY_CELL_HEIGHT), BOX);
}

// One letter painted alone at 1x: which pixels of its cell are ink.
struct Cell {
    std::vector<uint32_t> pixels;
    uint32_t left = 0, top = 0, width = 0;
    bool ink(uint32_t column, uint32_t row) const {
        return pixels[(top + row) * width + left + column] == INK;
    }
    // The rows with ink, first and last; -1 when none.
    std::pair<int, int> rows() const {
        int first = -1, last = -1;
        for (uint32_t row = 0; row < plat::OVERLAY_CELL_HEIGHT; ++row)
            for (uint32_t column = 0; column < plat::OVERLAY_CELL_WIDTH; ++column)
                if (ink(column, row)) {
                    if (first < 0) first = static_cast<int>(row);
                    last = static_cast<int>(row);
                }
        return {first, last};
    }
};

Cell paintedAlone(char letter) {
    const std::string text(1, letter);
    Cell cell;
    cell.width = 32;
    cell.pixels.assign(32 * 32, 0);
    const OverlayBox box = overlayBox(text, 32, 32);
    plat::paintOverlay(text, box, cell.pixels.data(), 32, 1, {BOX, BORDER, INK});
    cell.left = box.left + 4;
    cell.top = box.top + 3;
    return cell;
}

TEST(Overlay, LettersHangBelowTheLineWhereTheyShould) {
    // Capitals and x-height letters sit on one baseline (the cell's tenth
    // row); g, j, p, q, y go below it, and nothing goes past the cell.
    const int baseline = paintedAlone('a').rows().second;
    EXPECT_EQ(paintedAlone('A').rows().second, baseline);
    EXPECT_EQ(paintedAlone('x').rows().second, baseline);
    EXPECT_LT(paintedAlone('h').rows().first, paintedAlone('x').rows().first) << "an ascender";
    for (char letter : std::string("gjpqy,")) {
        EXPECT_GT(paintedAlone(letter).rows().second, baseline) << letter;
        EXPECT_LT(paintedAlone(letter).rows().second, static_cast<int>(plat::OVERLAY_CELL_HEIGHT))
            << letter;
    }
    // 9 and g no longer look alike.
    const Cell g = paintedAlone('g'), nine = paintedAlone('9');
    EXPECT_NE(g.rows(), nine.rows());
    // Every printable letter but the space shows something.
    for (char letter = '!'; letter <= '~'; ++letter) EXPECT_GE(paintedAlone(letter).rows().first, 0) << letter;
    EXPECT_EQ(paintedAlone(' ').rows().first, -1);
}

TEST(Overlay, ALetterTheFontLacksIsABox) {
    for (char letter : {'\x7f', '\t', '\xc3', '\x02'}) {
        const Cell cell = paintedAlone(letter);
        const auto [first, last] = cell.rows();
        ASSERT_GE(first, 0) << int(letter);
        uint32_t right = 0;
        while (cell.ink(right + 1, static_cast<uint32_t>(first))) ++right;
        ASSERT_GE(right, 2u) << int(letter);
        for (int row = first; row <= last; ++row)
            for (uint32_t column = 0; column <= right; ++column) {
                const bool edge = row == first || row == last || column == 0 || column == right;
                EXPECT_EQ(cell.ink(column, static_cast<uint32_t>(row)), edge)
                    << int(letter) << " at " << column << "," << row;
            }
    }
}

TEST(Overlay, TextWidthIsTheWidestLinesCells) {
    const std::string on(1, plat::OVERLAY_INVERSE);
    const std::pair<std::string, uint32_t> cases[] = {
        {"", 0}, {"a", 6}, {"abc", 18}, {"ab\nabcd\n", 24}, {on + "abcd" + on + "\nx", 24},
        {"\n\n", 0}, {std::string(100, 'm'), 600},
    };
    for (const auto& [text, width] : cases) EXPECT_EQ(plat::overlayTextWidth(text), width) << text;
}

TEST(Overlay, TextCutToTheBoxPaintsNothingOutsideIt) {
    const std::string text = std::string(40, 'W') + "\n" + std::string(40, 'g') + "\n" +
                             std::string(30, '\n') + "last";
    const uint32_t w = 100, h = 60;
    const OverlayBox box = overlayBox(text, w, h);
    ASSERT_FALSE(box.empty());
    EXPECT_LE(box.right, w);
    EXPECT_LE(box.bottom, h);
    std::vector<uint32_t> pixels(w * h, 0);
    plat::paintOverlay(text, box, pixels.data(), static_cast<int32_t>(w), 1, {BOX, BORDER, INK});
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const bool inside = x >= box.left && x < box.right && y >= box.top && y < box.bottom;
            const bool border = inside && (x == box.left || x == box.right - 1 || y == box.top ||
                                           y == box.bottom - 1);
            if (!inside) {
                EXPECT_EQ(pixels[y * w + x], 0u) << x << "," << y;
            } else if (border) {
                EXPECT_EQ(pixels[y * w + x], BORDER) << x << "," << y;
            }
        }
}

}  // namespace

namespace keycap {

constexpr uint32_t FACE = 0xFF616167, LABEL = 0xFFFAFAFA, UNDER = 0x12345678;

struct Painted {
    std::vector<uint32_t> pixels;
    uint32_t width = 0;
    uint32_t at(uint32_t x, uint32_t y) const { return pixels[y * width + x]; }
};

Painted paint(const std::string& label, const OverlayBox& cap, uint32_t scale) {
    Painted p;
    p.width = 80 * scale;
    p.pixels.assign(static_cast<size_t>(p.width) * 40 * scale, UNDER);
    plat::paintKeyCap(label, cap, p.pixels.data(), static_cast<int32_t>(p.width), scale, FACE, LABEL);
    return p;
}

// Each byte of a pixel, compared alike.
bool lighter(uint32_t a, uint32_t b) {
    for (uint32_t shift = 0; shift < 24; shift += 8)
        if (((a >> shift) & 0xFF) <= ((b >> shift) & 0xFF)) return false;
    return (a >> 24) == (b >> 24);
}

}  // namespace keycap

TEST(KeyCap, TheLabelIsCentredOnTheFaceAndSmallerWhenItIsLong) {
    using namespace keycap;
    struct Case {
        const char* label;
        OverlayBox cap;  // frame pixels
        uint32_t scale;
        uint32_t rows;  // of ink in the font
        bool smaller;   // than the font's own size
    };
    const Case cases[] = {
        {"W", {10, 5, 21, 16}, 1, 8, false},
        {"W", {10, 5, 21, 16}, 3, 8, false},
        {"Up", {10, 5, 30, 16}, 1, 10, true},  // its p hangs below the face
        {"Up", {10, 5, 30, 20}, 2, 10, false},  // not on a taller cap
        {"RETURN", {3, 5, 45, 16}, 1, 8, false},
        {"Right Shift", {3, 5, 45, 16}, 1, 11, true},
        {"Right Shift", {3, 5, 45, 16}, 2, 11, true},
        {"F1", {4, 4, 16, 15}, 1, 8, true},  // too narrow for it
        {"F1", {4, 4, 20, 15}, 4, 8, false},
    };
    for (const Case& c : cases) {
        const Painted p = paint(c.label, c.cap, c.scale);
        const uint32_t s = c.scale;
        const uint32_t left = c.cap.left * s, top = c.cap.top * s;
        const uint32_t right = c.cap.right * s, bottom = c.cap.bottom * s;
        // The label's ink: all on the face, within the edges.
        uint32_t inkLeft = UINT32_MAX, inkRight = 0, inkTop = UINT32_MAX, inkBottom = 0;
        for (uint32_t y = 0; y < 40 * s; ++y)
            for (uint32_t x = 0; x < p.width; ++x) {
                if (p.at(x, y) != LABEL) continue;
                inkLeft = std::min(inkLeft, x), inkRight = std::max(inkRight, x + 1);
                inkTop = std::min(inkTop, y), inkBottom = std::max(inkBottom, y + 1);
            }
        ASSERT_LT(inkLeft, inkRight) << c.label << " at " << s << "x";
        EXPECT_GE(inkLeft, left + s) << c.label << " at " << s << "x";
        EXPECT_LE(inkRight, right - s) << c.label << " at " << s << "x";
        EXPECT_GE(inkTop, top + s) << c.label << " at " << s << "x";
        EXPECT_LE(inkBottom, bottom - s) << c.label << " at " << s << "x";
        // Centred across the cap, and down the face above its foot.
        const int32_t across = static_cast<int32_t>(inkLeft - left) - static_cast<int32_t>(right - inkRight);
        const int32_t down = static_cast<int32_t>(inkTop - (top + s)) - static_cast<int32_t>(bottom - s - inkBottom);
        EXPECT_LE(std::abs(across), static_cast<int32_t>(s)) << c.label << " at " << s << "x";
        EXPECT_LE(std::abs(down), static_cast<int32_t>(s)) << c.label << " at " << s << "x";
        // At the font's own size, each of its pixels a scale x scale block.
        if (c.smaller) {
            EXPECT_LT(inkBottom - inkTop, c.rows * s) << c.label << " at " << s << "x";
        } else {
            EXPECT_EQ(inkBottom - inkTop, c.rows * s) << c.label << " at " << s << "x";
        }
    }
}

TEST(KeyCap, TheCapHasTheTitlesShapeAndShades) {
    using namespace keycap;
    const OverlayBox cap{10, 5, 21, 16};
    const Painted p = paint("", cap, 1);
    // The rounded corners leave what was there.
    for (auto [x, y] : {std::pair{10u, 5u}, {20u, 5u}, {10u, 15u}, {20u, 15u}})
        EXPECT_EQ(p.at(x, y), UNDER) << x << "," << y;
    EXPECT_EQ(p.at(9, 8), UNDER);
    EXPECT_EQ(p.at(21, 8), UNDER);
    const uint32_t lit = p.at(12, 5), shaded = p.at(12, 15), foot = p.at(12, 14);
    EXPECT_EQ(p.at(10, 9), lit) << "the left edge as the top";
    EXPECT_EQ(p.at(20, 9), shaded) << "the right edge as the bottom";
    EXPECT_EQ(p.at(15, 10), FACE);
    EXPECT_TRUE(lighter(lit, FACE)) << std::hex << lit;
    EXPECT_TRUE(lighter(FACE, foot)) << std::hex << foot;
    EXPECT_TRUE(lighter(foot, shaded)) << std::hex << shaded;
    // The title's own greys: 163 lit, 54 shaded, 83 the foot, about a face of 97.
    EXPECT_EQ(lit & 0xFF0000, 163u << 16);
    EXPECT_EQ(shaded & 0xFF0000, 54u << 16);
    EXPECT_EQ(foot & 0xFF0000, 83u << 16);
    // Too small a box paints nothing.
    EXPECT_EQ(paint("W", {10, 5, 12, 16}, 1).pixels, paint("", {}, 1).pixels);
}
