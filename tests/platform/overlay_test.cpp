// Text over the picture (platform/soft/overlay.h): a line at the foot, a
// panel of several in the middle, and lit text in reverse.
#include "platform/soft/overlay.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using plat::OverlayBox;
using plat::overlayBox;

constexpr uint32_t BOX = 1, BORDER = 2, INK = 3;

TEST(Overlay, OneLineAtTheFootSeveralInTheMiddle) {
    // 17 letters of 6 pixels less the last gap, 3 of padding and a border each side.
    EXPECT_EQ(overlayBox("00:00 / 01:00  1x", 640, 480), (OverlayBox{265, 461, 374, 476}));
    // Three lines of 10 pixels less the last gap, centred.
    EXPECT_EQ(overlayBox("ab\nabcd\n", 640, 480), (OverlayBox{304, 222, 335, 257}));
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
    const uint32_t left = box.left + 4, top = box.top + 4;  // the first letter's corner
    EXPECT_EQ(at(box.left, box.top), BORDER);
    // The dot of an i: its third column, first row.
    EXPECT_EQ(at(left + 2, top), INK);
    EXPECT_EQ(at(left + 6 + 2, top), BOX) << "the lit i is drawn in the box's colour";
    EXPECT_EQ(at(left, top), BOX);
    EXPECT_EQ(at(left + 6, top), INK) << "on ink";
    EXPECT_EQ(at(left + 6 - 1, top - 1), INK) << "which goes one pixel round it";
}

}  // namespace
