// The walk through a RIFF/WAVE image: which chunks count, in which order,
// and that a damaged image fails without being read past its end.
#include <gtest/gtest.h>

#include <cstring>

#include "sound/wave.h"
#include "sound_fixture.h"
#include "platform/soft/resources.h"

using namespace sound_test;

namespace {

const Bytes FMT8 = pcmFormat(11025, 8);
const Bytes SAMPLES = {128, 140, 150, 140, 128, 116, 106};  // odd: padded

struct ParseCase {
    const char* name;
    Bytes image;
    bool askFormat, askSamples, askSize;
    int32_t result;
    // Expected offsets into the image, -1 for none.
    int64_t formatAt, samplesAt;
    uint32_t size;
};

std::vector<ParseCase> parseCases() {
    const Bytes twelve(12, 1);
    return {
        {"usual order", riffImage({{"fmt ", FMT8}, {"data", SAMPLES}}), true, true, true, 1, 20, 44, 7},
        {"data before fmt", riffImage({{"data", SAMPLES}, {"fmt ", FMT8}}), true, true, true, 1, 36, 20, 7},
        {"other chunks in front, odd sizes padded",
         riffImage({{"junk", {1, 2, 3}}, {"fmt ", FMT8}, {"LIST", {4, 5, 6, 7, 8}}, {"data", SAMPLES}}),
         true, true, true, 1, 32, 70, 7},
        {"first data chunk wins", riffImage({{"fmt ", FMT8}, {"data", SAMPLES}, {"data", {1, 2}}}),
         true, true, true, 1, 20, 44, 7},
        {"14-byte fmt is enough", riffImage({{"fmt ", Bytes(FMT8.begin(), FMT8.begin() + 14)}, {"data", SAMPLES}}),
         true, true, true, 1, 20, 42, 7},
        {"12-byte fmt fails despite valid data", riffImage({{"fmt ", twelve}, {"data", SAMPLES}}),
         true, true, true, 0, -1, -1, 0},
        {"12-byte fmt not asked for is passed over", riffImage({{"fmt ", twelve}, {"data", SAMPLES}}),
         false, true, true, 1, -1, 40, 7},
        {"only the format: stops at it, never sees the broken chunk behind",
         riffImage({{"fmt ", FMT8}, {"data", SAMPLES, 0xFFFFFF00u}}), true, false, false, 1, 20, -1, 0},
        {"only the size", riffImage({{"data", SAMPLES}}), false, false, true, 1, -1, -1, 7},
        {"nothing asked finds nothing", riffImage({{"fmt ", FMT8}, {"data", SAMPLES}}), false, false, false, 0,
         -1, -1, 0},
        {"no data chunk", riffImage({{"fmt ", FMT8}, {"LIST", {1, 2}}}), true, true, true, 0, 20, -1, 0},
        {"no fmt chunk", riffImage({{"data", SAMPLES}}), true, true, true, 0, -1, 20, 7},
        {"data beyond the RIFF size", riffImage({{"fmt ", FMT8}, {"data", SAMPLES}}, -16), true, true, true, 0, 20,
         -1, 0},
        {"RIFF size just the header", riffImage({}, 0), true, true, true, 0, -1, -1, 0},
    };
}

int64_t offsetOf(const Bytes& image, const void* p) {
    return p ? static_cast<const uint8_t*>(p) - image.data() : -1;
}

}  // namespace

TEST(WaveParse, ChunkRules) {
    for (const ParseCase& c : parseCases()) {
        SCOPED_TRACE(c.name);
        const void* format = reinterpret_cast<const void*>(1);  // must be emptied first
        const uint8_t* samples = reinterpret_cast<const uint8_t*>(1);
        uint32_t size = 99;
        int32_t result = parseWaveBounded(c.image.data(), static_cast<uint32_t>(c.image.size()),
                                          c.askFormat ? &format : nullptr,
                                          c.askSamples ? &samples : nullptr,
                                          c.askSize ? &size : nullptr);
        EXPECT_EQ(result, c.result);
        if (c.askFormat) {
            EXPECT_EQ(offsetOf(c.image, format), c.formatAt);
        }
        if (c.askSamples) {
            EXPECT_EQ(offsetOf(c.image, samples), c.samplesAt);
        }
        if (c.askSize) {
            EXPECT_EQ(size, c.size);
        }
    }
}

TEST(WaveParse, BadHeadersFail) {
    Bytes good = simpleWave(11025, 8, SAMPLES);
    Bytes notRiff = good, notWave = good;
    notRiff[0] = 'X';
    notWave[11] = 'X';
    for (const Bytes* image : {&notRiff, &notWave}) {
        const void* format = nullptr;
        const uint8_t* samples = nullptr;
        uint32_t size = 0;
        EXPECT_EQ(parseWaveBounded(image->data(), static_cast<uint32_t>(image->size()), &format, &samples, &size), 0);
        EXPECT_EQ(format, nullptr);
        EXPECT_EQ(samples, nullptr);
    }
}

// The real length bounds the walk: a truncated or lying image fails, and
// nothing behind its last byte is read (a sanitizer build catches a read).
TEST(WaveParse, TruncatedImagesFailSafely) {
    const Bytes full = simpleWave(11025, 8, SAMPLES);
    for (size_t length = 0; length < full.size(); ++length) {
        SCOPED_TRACE(length);
        // A copy of exactly `length` bytes on the heap, so any overread is an error.
        std::vector<uint8_t> cut(full.begin(), full.begin() + static_cast<ptrdiff_t>(length));
        const void* format = nullptr;
        const uint8_t* samples = nullptr;
        uint32_t size = 0;
        // The pad byte of the odd data chunk is the only byte that may go.
        EXPECT_EQ(parseWaveBounded(cut.data(), static_cast<uint32_t>(length), &format, &samples, &size),
                  length >= full.size() - 1 ? 1 : 0);
    }
    // A skipped chunk whose size would wrap the walk around.
    const Bytes wrap = riffImage({{"junk", {1, 2}, 0xFFFFFFF8u}, {"fmt ", FMT8}, {"data", SAMPLES}}, 0);
    const void* format = nullptr;
    EXPECT_EQ(parseWaveBounded(wrap.data(), static_cast<uint32_t>(wrap.size()), &format, nullptr, nullptr), 0);
    // A RIFF size larger than the image does not matter while the chunks are there.
    const Bytes bigRiff = riffImage({{"fmt ", FMT8}, {"data", SAMPLES}}, 1000);
    uint32_t size = 0;
    EXPECT_EQ(parseWaveBounded(bigRiff.data(), static_cast<uint32_t>(bigRiff.size()), &format, nullptr, &size), 1);
    EXPECT_EQ(size, 7u);
}

TEST(WaveParse, FindWaveLooksUpWavResourcesByRealLength) {
    plat::headless::install().echoToStderr = false;
    const Bytes full = simpleWave(11025, 8, SAMPLES);
    // The same image as a "WAV" resource, whole and cut short in its data.
    plat::setResource("WHOLE", "WAV", full.data(), static_cast<uint32_t>(full.size()));
    plat::setResource("CUT", "WAV", full.data(), static_cast<uint32_t>(full.size() - 3));
    plat::setResource("OTHERTYPE", "SND", full.data(), static_cast<uint32_t>(full.size()));
    const void* format = nullptr;
    const uint8_t* samples = nullptr;
    uint32_t size = 0;
    EXPECT_EQ(findWave(nullptr, "WHOLE", &format, &samples, &size), 1);
    EXPECT_EQ(size, 7u);
    EXPECT_EQ(samples[1], 140);
    EXPECT_EQ(findWave(nullptr, "CUT", &format, &samples, &size), 0);
    EXPECT_EQ(findWave(nullptr, "OTHERTYPE", &format, &samples, &size), 0);
    EXPECT_EQ(findWave(nullptr, "MISSING", &format, &samples, &size), 0);
    EXPECT_EQ(samples, nullptr);
    plat::resetResources();
}
