// Wave resources and sound objects: a sound effect loaded from a WAV
// resource with its playback buffers, played once or looping, and stopped.
#pragma once

#include "platform/sound.h"

struct SoundObject {
    const uint8_t* waveData;
    uint32_t waveSize;
    int32_t bufferCount;
    int32_t currentBuffer;
    plat::SoundBuffer* buffers[1];  // bufferCount of them, allocated with the record
};

// Walks the chunks of a RIFF/WAVE image of `length` bytes for the format and
// the samples asked for; 1 when all of them were found. A chunk that would
// reach past the image's real length makes the parse fail instead of being
// read.
int32_t parseWaveBounded(const uint8_t* image, uint32_t length, const void** format,
                         const uint8_t** samples, uint32_t* sampleSize);
int32_t findWave(plat::HMODULE module, const char* name, const void** format,
                 const uint8_t** samples, uint32_t* sampleSize);
int32_t fillWaveBuffer(plat::SoundBuffer* buffer, const uint8_t* samples, uint32_t count);
plat::SoundBuffer* createWaveBuffer(plat::SoundDevice* device, const char* name);
SoundObject* createSoundObject(plat::SoundDevice* device, const char* name, int32_t buffers);
void destroySoundObject(SoundObject* object);
plat::SoundBuffer* getFreeBuffer(SoundObject* object);
int32_t playSound(SoundObject* object, uint32_t flags);
int32_t stopSound(SoundObject* object);
