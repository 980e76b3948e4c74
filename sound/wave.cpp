// Wave resources and sound objects.
#include "sound/wave.h"

#include <cstddef>
#include <cstring>

#include "display/bytes.h"
#include "platform/kernel.h"

namespace {

bool isId(const uint8_t* p, const char* id) { return std::memcmp(p, id, 4) == 0; }

// The shortest format chunk taken: up to the block alignment, without the
// bits per sample.
constexpr uint32_t SHORTEST_FORMAT_CHUNK = 14;

}  // namespace

// Format and samples are looked for in one pass, in whichever order their chunks come, and the
// walk stops once everything asked for is found. The results point into the image, so they last
// only as long as it does. They count only when 1 is returned: a format found before a later chunk
// fails stays set.
int32_t parseWaveBounded(const uint8_t* image, uint32_t length, const void** format,
                         const uint8_t** samples, uint32_t* sampleSize) {
    if (format) *format = nullptr;
    if (samples) *samples = nullptr;
    if (sampleSize) *sampleSize = 0;
    if (!image || length < 12) return 0;
    if (!isId(image, "RIFF") || !isId(image + 8, "WAVE")) return 0;

    // Offsets in 64 bits, so that no stored size can wrap the walk around.
    const uint64_t end = 8 + static_cast<uint64_t>(readU32(image + 4));
    // The first chunk follows the 12 bytes of "RIFF", the size and "WAVE". The stored size counts
    // from byte 8, so a size of 36 puts the end at 44, and one of 4 or less leaves no room for a
    // chunk.
    uint64_t pos = 12;
    if (pos >= end) return 0;
    do {
        if (pos + 8 > length) return 0;  // the chunk header itself is cut off
        const uint8_t* chunk = image + pos;
        const uint32_t size = readU32(chunk + 4);
        const uint64_t body = pos + 8;
        if (isId(chunk, "fmt ") && format && !*format) {
            if (size < SHORTEST_FORMAT_CHUNK) return 0;
            // The device reads the whole PCM format where it lies.
            if (body + size > length || body + plat::WAVE_FORMAT_SIZE > length) return 0;
            *format = image + body;
            // Reached with the samples already known only when the data chunk came before the
            // format; otherwise the walk goes on to look for it.
            if ((!samples || *samples) && (!sampleSize || *sampleSize)) return 1;
        } else if (isId(chunk, "data") &&
                   ((samples && !*samples) || (sampleSize && *sampleSize == 0))) {
            if (body + size > length) return 0;
            if (samples) *samples = image + body;
            if (sampleSize) *sampleSize = size;
            if (!format || *format) return 1;
        }
        // Chunks start at even offsets and the stored size leaves the pad byte out: a body of 5
        // bytes moves the walk on by 6.
        pos = body + size + (size & 1u);
    } while (pos < end);
    return 0;
}

// The outputs are cleared before the lookup, so a missing resource leaves them null and zero. On
// success they point into the locked resource itself, with nothing copied.
int32_t findWave(plat::HMODULE module, const char* name, const void** format,
                 const uint8_t** samples, uint32_t* sampleSize) {
    if (format) *format = nullptr;
    if (samples) *samples = nullptr;
    if (sampleSize) *sampleSize = 0;
    plat::HRSRC resource = plat::FindResourceA(module, name, "WAV");
    if (!resource) return 0;
    plat::HGLOBAL handle = plat::LoadResource(module, resource);
    if (!handle) return 0;
    const void* bytes = plat::LockResource(handle);
    if (!bytes) return 0;
    // Bounded by the resource's real length: a truncated or lying resource fails.
    return parseWaveBounded(static_cast<const uint8_t*>(bytes),
                            plat::SizeofResource(module, resource), format, samples,
                            sampleSize);
}

// Writes from the start of the buffer. Lock may hand the range back in two pieces: with a count of
// 1000 and regions of 600 and 400 bytes, the first 600 samples bytes go to one and the next 400 to
// the other.
int32_t fillWaveBuffer(plat::SoundBuffer* buffer, const uint8_t* samples, uint32_t count) {
    if (!buffer || !samples || count == 0) return 0;
    void* first = nullptr;
    void* second = nullptr;
    plat::DWORD firstBytes = 0;
    plat::DWORD secondBytes = 0;
    if (buffer->Lock(0, count, &first, &firstBytes, &second, &secondBytes, 0) < 0) return 0;
    // Never copy more than was handed in, whatever the regions claim.
    const uint32_t part1 = firstBytes < count ? firstBytes : count;
    if (first && part1) std::memcpy(first, samples, part1);
    const uint32_t rest = count - part1;
    const uint32_t part2 = secondBytes < rest ? secondBytes : rest;
    if (second && part2) std::memcpy(second, samples + part1, part2);
    buffer->Unlock(first, firstBytes, second, secondBytes);
    return 1;
}

// The caller owns the buffer returned. One that was created but could not be filled is released
// here, so no caller gets a buffer without its samples.
plat::SoundBuffer* createWaveBuffer(plat::SoundDevice* device, const char* name) {
    const void* format = nullptr;
    const uint8_t* samples = nullptr;
    uint32_t size = 0;
    if (!device) return nullptr;
    if (!findWave(nullptr, name, &format, &samples, &size)) return nullptr;
    plat::DSBUFFERDESC desc{};
    desc.dwSize = plat::DSBUFFERDESC_SIZE;
    // Pan control has to be asked for at creation; playAt in sound/effects.cpp depends on it for
    // SetPan.
    desc.dwFlags = plat::DSBCAPS_STATIC | plat::DSBCAPS_CTRLFREQUENCY | plat::DSBCAPS_CTRLPAN |
                   plat::DSBCAPS_CTRLVOLUME | plat::DSBCAPS_GETCURRENTPOSITION2;
    desc.dwBufferBytes = size;
    desc.dwReserved = 0;
    desc.lpwfxFormat = format;
    plat::SoundBuffer* buffer = nullptr;
    if (device->CreateSoundBuffer(&desc, &buffer, nullptr) < 0 || !buffer) return nullptr;
    if (!fillWaveBuffer(buffer, samples, size)) {
        buffer->Release();
        return nullptr;
    }
    return buffer;
}

SoundObject* createSoundObject(plat::SoundDevice* device, const char* name, int32_t buffers) {
    const void* format = nullptr;
    const uint8_t* samples = nullptr;
    uint32_t size = 0;
    if (!findWave(nullptr, name, &format, &samples, &size)) return nullptr;
    // Keeps bufferCount at 1 or more, which the modulo in getFreeBuffer and the use of list[0]
    // both need.
    if (buffers <= 0) buffers = 1;
    // The record ends in an array declared with one entry, so the block is sized for the real
    // count: with 8-byte pointers the array starts at 24, and four buffers take 24 + 32 = 56
    // bytes.
    const size_t bytes = offsetof(SoundObject, buffers) +
                         static_cast<size_t>(buffers) * sizeof(plat::SoundBuffer*);
    // Zeroed memory matters: currentBuffer starts at 0, and list entries not yet made are null, so
    // destroySoundObject can clean up a half-built object.
    auto* object = static_cast<SoundObject*>(
        plat::LocalAlloc(plat::LMEM_ZEROINIT, bytes < sizeof(SoundObject) ? sizeof(SoundObject) : bytes));
    if (!object) return nullptr;
    object->bufferCount = buffers;
    object->waveData = samples;
    object->waveSize = size;
    plat::SoundBuffer** list = object->buffers;
    // A first buffer that cannot be made leaves an object that stays silent.
    list[0] = createWaveBuffer(device, name);
    if (object->bufferCount == 1) return object;
    for (int32_t i = 1; i < object->bufferCount; ++i) {
        // A duplicate shares the first buffer's sample memory. When there is nothing to duplicate
        // or the device refuses, the entry gets a full buffer of its own, and only if that fails
        // too is the whole object given up.
        if (!device || !list[0] || device->DuplicateSoundBuffer(list[0], &list[i]) < 0 || !list[i]) {
            list[i] = createWaveBuffer(device, name);
            if (!list[i]) {
                destroySoundObject(object);
                return nullptr;
            }
        }
    }
    return object;
}

// Frees the record and its buffers but not waveData, which belongs to the resource. The caller's
// own pointer dangles afterwards, so releaseSound sets it to null.
void destroySoundObject(SoundObject* object) {
    if (!object) return;
    plat::SoundBuffer** list = object->buffers;
    for (int32_t i = 0; i < object->bufferCount; ++i) {
        if (list[i]) {
            list[i]->Release();
            list[i] = nullptr;
        }
    }
    plat::LocalFree(object);
}

// Returns a buffer ready for Play, or null when nothing should sound. The current buffer is reused
// while it is idle; only when it is playing does the turn pass to the next one.
plat::SoundBuffer* getFreeBuffer(SoundObject* object) {
    if (!object) return nullptr;
    plat::SoundBuffer** list = object->buffers;
    plat::SoundBuffer* buffer = list[object->currentBuffer];
    if (!buffer) return nullptr;
    plat::DWORD status = 0;
    if (buffer->GetStatus(&status) < 0) status = 0;
    if (status & plat::DSBSTATUS_PLAYING) {
        // One buffer: the sound that is playing goes on and nothing new starts.
        if (object->bufferCount == 1) return nullptr;
        // The turn wraps round: with three buffers, 2 is followed by (2 + 1) % 3 = 0. Only this
        // one neighbour is tried, not the whole list.
        object->currentBuffer = (object->currentBuffer + 1) % object->bufferCount;
        buffer = list[object->currentBuffer];
        if (!buffer) return nullptr;
        plat::DWORD next = 0;
        if (buffer->GetStatus(&next) >= 0) {
            status = next;
            // The oldest voice is cut off and reused.
            if (status & plat::DSBSTATUS_PLAYING) {
                buffer->Stop();
                buffer->SetCurrentPosition(0);
            }
        }
    }
    // Restore gives a lost buffer its memory back but not its contents, so the samples are copied
    // in again from waveData before it can play.
    if (status & plat::DSBSTATUS_BUFFERLOST) {
        if (buffer->Restore() < 0) return nullptr;
        if (!fillWaveBuffer(buffer, object->waveData, object->waveSize)) return nullptr;
    }
    return buffer;
}

// Returns 1 only if a buffer really started. A single-buffer object that is still playing, looping
// included, gives 0 and goes on undisturbed.
int32_t playSound(SoundObject* object, uint32_t flags) {
    if (!object) return 0;
    // Only single-buffer objects may loop.
    if ((flags & plat::DSBPLAY_LOOPING) && object->bufferCount != 1) return 0;
    plat::SoundBuffer* buffer = getFreeBuffer(object);
    if (!buffer) return 0;
    return buffer->Play(0, 0, flags) >= 0 ? 1 : 0;
}

int32_t stopSound(SoundObject* object) {
    if (!object) return 0;
    plat::SoundBuffer** list = object->buffers;
    for (int32_t i = 0; i < object->bufferCount; ++i) {
        if (list[i]) {
            list[i]->Stop();
            // Stop leaves the play position where it was; without the rewind the next Play would
            // resume in the middle of the sound.
            list[i]->SetCurrentPosition(0);
        }
    }
    return 1;
}
