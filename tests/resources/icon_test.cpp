// The program icon: the five images the group icon holds, in id order, and
// the desktop PNGs at their sizes.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "display/bytes.h"

namespace {

// A file that can't be opened reads as an empty vector rather than an error, so a missing file
// shows up at the caller's size check.
std::vector<uint8_t> readFile(const std::string& relative) {
    std::ifstream in(std::string(GRINDLOR_SOURCE_DIR) + "/" + relative, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

uint32_t le32(const std::vector<uint8_t>& b, size_t o) { return readU32(b.data() + o); }
uint16_t le16(const std::vector<uint8_t>& b, size_t o) { return readU16(b.data() + o); }
// Byte 0 is widened before its shift because 128 or more shifted by 24 does not fit in a signed
// int.
uint32_t be32(const std::vector<uint8_t>& b, size_t o) {
    return (static_cast<uint32_t>(b[o]) << 24) | (b[o + 1] << 16) | (b[o + 2] << 8) | b[o + 3];
}

TEST(Icon, GroupIconHoldsTheFiveImagesInOrder) {
    const std::vector<uint8_t> ico = readFile("resources/icon/grindlor.ico");
    // Six header bytes and five 16-byte entries make 86. The check is an ASSERT because the reads
    // below index without a bounds check.
    ASSERT_GE(ico.size(), 6u + 5 * 16);
    EXPECT_EQ(le16(ico, 0), 0);
    EXPECT_EQ(le16(ico, 2), 1);  // icon, not cursor
    ASSERT_EQ(le16(ico, 4), 5);
    struct Want {
        int size, bits;
    };
    const Want want[] = {{32, 4}, {32, 8}, {32, 1}, {16, 4}, {48, 8}};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const size_t e = 6 + 16 * i;
        EXPECT_EQ(ico[e], want[i].size);
        EXPECT_EQ(ico[e + 1], want[i].size);
        // The colour count is a single byte: 4 bits give 16 and 1 bit gives 2, but the 256 of 8
        // bits does not fit and is stored as 0.
        EXPECT_EQ(ico[e + 2], want[i].bits < 8 ? 1 << want[i].bits : 0);
        EXPECT_EQ(le16(ico, e + 6), want[i].bits);
        const uint32_t bytes = le32(ico, e + 8), offset = le32(ico, e + 12);
        // Summed in 64 bits, since a 32-bit sum could wrap and pass.
        ASSERT_LE(static_cast<uint64_t>(offset) + bytes, ico.size());
        // The image itself: an info header of twice the height (colour bits
        // and mask), the bit count, its colour table, both bit planes.
        EXPECT_EQ(le32(ico, offset), 40u);
        EXPECT_EQ(le32(ico, offset + 4), static_cast<uint32_t>(want[i].size));
        EXPECT_EQ(le32(ico, offset + 8), static_cast<uint32_t>(2 * want[i].size));
        EXPECT_EQ(le16(ico, offset + 14), want[i].bits);
        // Rows are padded to whole 32-bit words: 16 pixels at 4 bits are 64 bits, so 8 bytes,
        // while the 1-bit mask row of 16 pixels still takes 4.
        const uint32_t stride = ((want[i].size * want[i].bits + 31) / 32) * 4;
        const uint32_t mask = ((want[i].size + 31) / 32) * 4;
        // For 48 pixels at 8 bits: 40 + 1024 + (48 + 8) * 48 = 3752 bytes.
        EXPECT_EQ(bytes, 40 + 4 * (1u << want[i].bits) + (stride + mask) * want[i].size);
    }
}

TEST(Icon, DesktopPngsHaveTheirSizes) {
    for (int size : {16, 32, 48, 64, 128, 256}) {
        SCOPED_TRACE(size);
        const std::vector<uint8_t> png =
            readFile("resources/icon/grindlor-" + std::to_string(size) + ".png");
        // Signature (8), chunk length (4), chunk type (4), width (4) and height (4) end at byte
        // 24.
        ASSERT_GE(png.size(), 24u);
        EXPECT_EQ(std::string(png.begin() + 1, png.begin() + 4), "PNG");
        EXPECT_EQ(std::string(png.begin() + 12, png.begin() + 16), "IHDR");
        EXPECT_EQ(be32(png, 16), static_cast<uint32_t>(size));
        EXPECT_EQ(be32(png, 20), static_cast<uint32_t>(size));
    }
}

}  // namespace
