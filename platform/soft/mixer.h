// The sound device's mixer: what it reads of the sound buffers and how it
// renders them.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/sound.h"

namespace plat {

// Renders `frames` frames of interleaved 16-bit stereo at the device rate
// from every playing buffer, moving their play positions on. Silence when
// nothing plays or no device is open. The caller holds the audio lock.
void mixAudio(int16_t* out, uint32_t frames);

// What the mixer reads of the sound buffers. The game thread changes these
// records only under the backend's audio lock; the mixer runs under it.

// Sample memory in the buffer's own format, shared by a buffer and its duplicates.
struct MixSamples {
    std::vector<uint8_t> bytes;
    uint32_t rate = 0;
    uint16_t channels = 1;
    uint16_t bits = 8;
    uint16_t blockAlign = 1;
    uint32_t frames() const { return blockAlign ? static_cast<uint32_t>(bytes.size() / blockAlign) : 0; }
};

// The play state of one buffer.
struct MixVoice {
    std::shared_ptr<MixSamples> samples;
    bool playing = false;
    bool looping = false;
    bool lost = false;
    uint64_t position = 0;  // in frames, 32.32 fixed point
    int32_t pan = 0;
};

// Every live buffer's voice, in creation order.
std::vector<MixVoice*>& mixVoices();
// The device rate the mixer renders at; 0 while no device is open.
void setMixRate(uint32_t rate);
uint32_t mixRate();

// A voice cut off while sounding does not stop dead, which would click: the
// mixer goes on with a copy of it for this many frames, fading it to
// silence. The buffer itself is stopped at once.
constexpr uint32_t MIX_FADE_FRAMES = 64;
void fadeOut(const MixVoice& voice);

// While a sound gate is set (platform/soft/sound_gate.h) the mixer renders
// the heard voices, never the game's buffers. A heard voice is a copy of a
// buffer's voice made when the gate let its Play be heard, kept for that
// buffer (`source`) until it ends or a heard Stop cuts it off.
void setGatedMixing(bool gated);
bool gatedMixing();
void startHeardVoice(const MixVoice& voice, const void* source);
void stopHeardVoices(const void* source);
void silenceHeardVoices();

}  // namespace plat
