// The wave parser on arbitrary bytes, bounded by their real length, and what
// the sound device makes of a format and samples that parse: a buffer filled
// and mixed for a moment.
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/headless/headless.h"
#include "platform/soft/mixer.h"
#include "platform/sound.h"
#include "sound/wave.h"

namespace {

plat::SoundDevice* device() {
    static plat::SoundDevice* made = [] {
        plat::headless::HeadlessBackend& backend = plat::headless::install();
        backend.echoToStderr = false;
        plat::SoundDevice* d = nullptr;
        plat::DirectSoundCreate(nullptr, &d, nullptr);
        return d;
    }();
    return made;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A copy of exactly `size` bytes, so the sanitizer sees any read past it.
    std::vector<uint8_t> image(data, data + size);
    const uint8_t* bytes = image.empty() ? nullptr : image.data();
    const uint32_t length = static_cast<uint32_t>(size);

    const void* format = nullptr;
    const uint8_t* samples = nullptr;
    uint32_t sampleSize = 0;
    // Each out-parameter may be absent; ask in a few combinations.
    parseWaveBounded(bytes, length, &format, nullptr, nullptr);
    parseWaveBounded(bytes, length, nullptr, &samples, &sampleSize);
    if (!parseWaveBounded(bytes, length, &format, &samples, &sampleSize)) return 0;

    // A success must point inside what it was given, samples and all.
    const auto* fmt = static_cast<const uint8_t*>(format);
    if (fmt < bytes || static_cast<size_t>(fmt - bytes) + 14 > size || samples < bytes ||
        static_cast<size_t>(samples - bytes) + sampleSize > size)
        __builtin_trap();

    plat::SoundDevice* d = device();
    if (!d || sampleSize == 0 || sampleSize > (1u << 22)) return 0;
    plat::DSBUFFERDESC desc{20, plat::DSBCAPS_STATIC | plat::DSBCAPS_CTRLPAN, sampleSize, 0, format};
    plat::SoundBuffer* buffer = nullptr;
    if (d->CreateSoundBuffer(&desc, &buffer, nullptr) != plat::DS_OK || !buffer) return 0;
    if (fillWaveBuffer(buffer, samples, sampleSize)) {
        buffer->SetPan(static_cast<int32_t>(sampleSize % 20001) - 10000);
        buffer->Play(0, 0, sampleSize & 1 ? plat::DSBPLAY_LOOPING : 0);
        int16_t out[2 * 512];
        plat::mixAudio(out, 512);
        plat::mixAudio(out, 512);
    }
    buffer->Release();
    return 0;
}
