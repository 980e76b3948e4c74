// The sound device's mixer, and the record of sound calls kept for the
// replay tool.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/sound.h"

namespace plat {

// Renders `frames` frames of interleaved 16-bit stereo at the device rate
// from every playing buffer, moving their play positions on. Silence when
// nothing plays or no device is open. The caller holds the audio lock.
void mixAudio(int16_t* out, uint32_t frames);

// One play or stop call on a sound buffer. `id` is the buffer's creation
// index from 0 (duplicates count), `pan` its pan when played.
struct SoundCall {
    const SoundBuffer* buffer;
    uint32_t id;
    bool play;
    int32_t pan;
    bool loop;
};

// Every play and stop since the log was last cleared.
std::vector<SoundCall>& soundCalls();

}  // namespace plat
