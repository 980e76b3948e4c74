// The sound card pulling from the mixer: 44100 Hz 16-bit stereo, whatever
// the card itself wants (SDL converts).
#pragma once

#include <cstdint>

#include <SDL.h>

namespace plat::sdl {

class AudioOutput {
public:
    AudioOutput() = default;
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;
    ~AudioOutput() { close(); }

    // The rate the mixer renders at, or 0 when there is no sound card.
    uint32_t open();
    void close();
    // Around every change the sound service makes to what the mixer reads.
    void lock();
    void unlock();
    // Stops the card pulling (silence) or lets it go on where it was.
    void hold(bool held);

private:
    static void pull(void* self, Uint8* stream, int length);

    SDL_AudioDeviceID device_ = 0;
    bool running_ = false;  // pulling has begun
    bool held_ = false;
};

}  // namespace plat::sdl
