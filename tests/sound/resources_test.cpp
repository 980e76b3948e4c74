// The six committed sound files: their exact layout, that they are what the
// program carries, that they start and end quietly, and that the generator
// makes them again byte for byte.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "display/bytes.h"
#include "sound/wave.h"
#include "sound_fixture.h"
#include "support/scratch_folder.h"

using namespace sound_test;

namespace {

struct SoundFile {
    const char* file;
    const char* resource;
    uint32_t rate;
    uint16_t bits;
    uint32_t dataBytes;
    double seconds;
    std::vector<std::string> after;  // chunks behind "data"
    bool padded;                     // an odd data chunk followed by its pad byte
};

const SoundFile SOUND_FILES[] = {
    {"shoot.wav", "SHOOT", 11025, 8, 2951, 0.27, {}, false},
    {"hit.wav", "HIT", 16000, 16, 16546, 0.52, {"LIST"}, true},
    {"bounce.wav", "BOUNCE", 11025, 8, 5842, 0.53, {}, true},
    {"explode.wav", "EXPLODE", 11025, 8, 29710, 2.69, {"LIST", "fact"}, true},
    {"bonus.wav", "BONUS", 22050, 8, 77891, 3.53, {}, true},
    {"intro.wav", "INTRO", 11025, 8, 176499, 16.01, {}, false},
};

Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

uint32_t u32(const Bytes& b, size_t at) { return readU32(b.data() + at); }
uint16_t u16(const Bytes& b, size_t at) { return readU16(b.data() + at); }
std::string id(const Bytes& b, size_t at) { return std::string(b.begin() + at, b.begin() + at + 4); }

// Sample k as a value from -1 to 1.
double sampleAt(const SoundFile& f, const Bytes& b, uint32_t k) {
    if (f.bits == 8) return (b[44 + k] - 128) / 128.0;
    return static_cast<int16_t>(u16(b, 44 + 2 * k)) / 32768.0;
}

}  // namespace

TEST(SoundFiles, HaveTheirExactLayout) {
    for (const SoundFile& f : SOUND_FILES) {
        SCOPED_TRACE(f.file);
        const Bytes b = readFile(std::string(GRINDLOR_SOURCE_DIR) + "/resources/" + f.file);
        ASSERT_GT(b.size(), 44u);
        EXPECT_EQ(id(b, 0), "RIFF");
        EXPECT_EQ(u32(b, 4), b.size() - 8);
        EXPECT_EQ(id(b, 8), "WAVE");
        EXPECT_EQ(id(b, 12), "fmt ");
        EXPECT_EQ(u32(b, 16), 16u);
        const uint16_t align = f.bits / 8;
        EXPECT_EQ(u16(b, 20), 1);  // PCM
        EXPECT_EQ(u16(b, 22), 1);  // mono
        EXPECT_EQ(u32(b, 24), f.rate);
        EXPECT_EQ(u32(b, 28), f.rate * align);
        EXPECT_EQ(u16(b, 32), align);
        EXPECT_EQ(u16(b, 34), f.bits);
        EXPECT_EQ(id(b, 36), "data");
        EXPECT_EQ(u32(b, 40), f.dataBytes);
        EXPECT_NEAR(double(f.dataBytes) / align / f.rate, f.seconds, 0.005);
        // Behind the data: the pad byte where there is one, the listed chunks, and nothing else.
        size_t at = 44 + f.dataBytes + ((f.dataBytes & 1) && f.padded ? 1 : 0);
        for (const std::string& chunk : f.after) {
            ASSERT_LE(at + 8, b.size());
            EXPECT_EQ(id(b, at), chunk);
            const uint32_t size = u32(b, at + 4);
            if (chunk == "fact") {
                EXPECT_EQ(size, 4u);
                EXPECT_EQ(u32(b, at + 8), f.dataBytes / align);
            }
            if (chunk == "LIST") {
                EXPECT_EQ(id(b, at + 8), "INFO");
            }
            at += 8 + size + (size & 1);
        }
        EXPECT_EQ(at, b.size());

        // What the program carries is this very file, and it parses to its data chunk.
        plat::headless::install().echoToStderr = false;
        const void* format = nullptr;
        const uint8_t* samples = nullptr;
        uint32_t size = 0;
        ASSERT_EQ(findWave(nullptr, f.resource, &format, &samples, &size), 1);
        EXPECT_EQ(size, f.dataBytes);
        EXPECT_EQ(static_cast<const uint8_t*>(format) - samples, 20 - 44);
        EXPECT_TRUE(std::equal(samples, samples + size, b.begin() + 44));
    }
}

// Clean signals: centred, never pinned at the limits, starting and ending
// on silence, and the title tune's seam no bigger a step than its music.
TEST(SoundFiles, AreCentredUnclippedAndClickFree) {
    for (const SoundFile& f : SOUND_FILES) {
        SCOPED_TRACE(f.file);
        const Bytes b = readFile(std::string(GRINDLOR_SOURCE_DIR) + "/resources/" + f.file);
        ASSERT_GE(b.size(), 44u + f.dataBytes);
        const uint32_t frames = f.dataBytes / (f.bits / 8);
        double sum = 0, peak = 0, biggestStep = 0;
        for (uint32_t k = 0; k < frames; ++k) {
            const double v = sampleAt(f, b, k);
            sum += v;
            peak = std::max(peak, std::abs(v));
            if (k) biggestStep = std::max(biggestStep, std::abs(v - sampleAt(f, b, k - 1)));
        }
        EXPECT_LT(std::abs(sum / frames), 0.002);  // no DC offset
        EXPECT_LT(peak, 0.99);                     // no clipping
        EXPECT_GT(peak, 0.5);                      // and loud enough to be heard
        const double first = sampleAt(f, b, 0), last = sampleAt(f, b, frames - 1);
        if (std::string(f.resource) == "INTRO") {
            EXPECT_LE(std::abs(first - last), biggestStep);
        } else {
            EXPECT_LT(std::abs(first), 0.02);
            EXPECT_LT(std::abs(last), 0.02);
        }
    }
}

TEST(SoundFiles, GeneratorMakesThemAgainByteForByte) {
    if (std::system("/usr/bin/python3 -c pass >/dev/null 2>&1") != 0) GTEST_SKIP() << "no python3";
    const testing_support::ScratchFolder folder("grindlor-gen-sounds");
    const std::string out = folder.file("sounds");
    const std::string command = "/usr/bin/python3 '" + std::string(GRINDLOR_SOURCE_DIR) +
                                "/tools/gen_sounds/gen_sounds.py' '" + out + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    for (const SoundFile& f : SOUND_FILES) {
        SCOPED_TRACE(f.file);
        const Bytes made = readFile(out + "/" + f.file);
        const Bytes committed = readFile(std::string(GRINDLOR_SOURCE_DIR) + "/resources/" + f.file);
        EXPECT_FALSE(made.empty());
        EXPECT_TRUE(made == committed);
    }
}
