// Small helpers for the sound tests: RIFF images built chunk by chunk, and a
// headless sound device.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/soft/faults.h"
#include "platform/headless/headless.h"
#include "platform/kernel.h"
#include "platform/soft/mixer.h"
#include "platform/sound.h"
#include "platform/soft/resources.h"

namespace sound_test {

using Bytes = std::vector<uint8_t>;

inline void putU16(Bytes& b, uint32_t v) {
    b.push_back(v & 0xFF);
    b.push_back((v >> 8) & 0xFF);
}
inline void putU32(Bytes& b, uint32_t v) {
    putU16(b, v & 0xFFFF);
    putU16(b, v >> 16);
}

// The 16-byte PCM "fmt " body.
inline Bytes pcmFormat(uint32_t rate, uint16_t bits, uint16_t channels = 1) {
    Bytes b;
    const uint16_t align = static_cast<uint16_t>(channels * bits / 8);
    putU16(b, 1);
    putU16(b, channels);
    putU32(b, rate);
    putU32(b, rate * align);
    putU16(b, align);
    putU16(b, bits);
    return b;
}

struct Chunk {
    std::string id;
    Bytes body;
    uint32_t declaredSize = UINT32_MAX;  // the size field when it lies, else body size
};

// A RIFF/WAVE image of the chunks, odd bodies padded. `riffSizeDelta` makes
// the RIFF size field lie.
inline Bytes riffImage(const std::vector<Chunk>& chunks, int64_t riffSizeDelta = 0) {
    Bytes body = {'W', 'A', 'V', 'E'};
    for (const Chunk& c : chunks) {
        body.insert(body.end(), c.id.begin(), c.id.end());
        putU32(body, c.declaredSize != UINT32_MAX ? c.declaredSize : static_cast<uint32_t>(c.body.size()));
        body.insert(body.end(), c.body.begin(), c.body.end());
        if (c.body.size() & 1) body.push_back(0);
    }
    Bytes image = {'R', 'I', 'F', 'F'};
    putU32(image, static_cast<uint32_t>(static_cast<int64_t>(body.size()) + riffSizeDelta));
    image.insert(image.end(), body.begin(), body.end());
    return image;
}

// A plain mono wave of the given samples.
inline Bytes simpleWave(uint32_t rate, uint16_t bits, const Bytes& samples) {
    return riffImage({{"fmt ", pcmFormat(rate, bits)}, {"data", samples}});
}

// A fresh headless backend with the sound device open; everything made in a
// test is released by the test itself, the device here.
class SoundDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        headless = &plat::headless::install();
        headless->echoToStderr = false;
        ASSERT_EQ(plat::DirectSoundCreate(nullptr, &device, nullptr), plat::DS_OK);
        ASSERT_EQ(device->SetCooperativeLevel(nullptr, plat::DSSCL_NORMAL), plat::DS_OK);
    }
    void TearDown() override {
        if (device) device->Release();
        device = nullptr;
        plat::resetResources();
    }

    // A buffer of the given format holding `samples`.
    plat::SoundBuffer* makeBuffer(uint32_t rate, uint16_t bits, uint16_t channels, const Bytes& samples) {
        const Bytes format = pcmFormat(rate, bits, channels);
        plat::DSBUFFERDESC desc{plat::DSBUFFERDESC_SIZE, plat::DSBCAPS_STATIC | plat::DSBCAPS_CTRLPAN,
                                static_cast<plat::DWORD>(samples.size()), 0, format.data()};
        plat::SoundBuffer* buffer = nullptr;
        EXPECT_EQ(device->CreateSoundBuffer(&desc, &buffer, nullptr), plat::DS_OK);
        if (!buffer) return nullptr;
        void* p1 = nullptr;
        void* p2 = nullptr;
        plat::DWORD n1 = 0, n2 = 0;
        EXPECT_EQ(buffer->Lock(0, static_cast<plat::DWORD>(samples.size()), &p1, &n1, &p2, &n2, 0), plat::DS_OK);
        std::copy(samples.begin(), samples.end(), static_cast<uint8_t*>(p1));
        EXPECT_EQ(buffer->Unlock(p1, n1, p2, n2), plat::DS_OK);
        return buffer;
    }

    // `frames` rendered frames, interleaved left and right.
    static std::vector<int16_t> render(uint32_t frames) {
        std::vector<int16_t> out(size_t{frames} * 2);
        plat::mixAudio(out.data(), frames);
        return out;
    }

    static bool playing(plat::SoundBuffer* buffer) {
        plat::DWORD status = 0;
        EXPECT_EQ(buffer->GetStatus(&status), plat::DS_OK);
        return (status & plat::DSBSTATUS_PLAYING) != 0;
    }

    plat::headless::HeadlessBackend* headless = nullptr;
    plat::SoundDevice* device = nullptr;
};

// 16-bit little-endian samples as bytes.
inline Bytes pcm16(const std::vector<int16_t>& values) {
    Bytes b;
    for (int16_t v : values) putU16(b, static_cast<uint16_t>(v));
    return b;
}

}  // namespace sound_test
