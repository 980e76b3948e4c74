// The sound card pulling from the mixer: 44100 Hz 16-bit stereo, whatever
// the card itself wants (SDL converts), at this machine's volume.
#pragma once

#include <atomic>
#include <cstdint>

#include <SDL.h>

namespace plat::sdl {

// The volume the card plays at, applied to the mixer's samples on their
// way to the card: the mixer's own output (what the replay tool hears)
// never changes. A percent of 0 to 100 is a gain of its square (50 % is a
// quarter of the amplitude, about -12 dB: heard as about half as loud);
// 100 % passes every sample as it is. A change glides to the new gain over
// GLIDE_FRAMES, so it never clicks.
class Volume {
public:
    static constexpr int32_t UNITY = 1 << 16;  // a gain of 1, in 16.16 fixed point
    static constexpr uint32_t GLIDE_FRAMES = 441;  // 10 ms at 44100 Hz, 0 to 100 %

    // The gain a percent gives (clamped to 0 ... 100).
    static int32_t gainOf(int percent);

    // From any thread.
    void set(int percent) { target_.store(gainOf(percent), std::memory_order_relaxed); }
    int32_t target() const { return target_.load(std::memory_order_relaxed); }
    // The gain the next sample gets.
    int32_t gain() const { return gain_; }
    // Where nothing is being played: the gain is the one asked for at once.
    void settle() { gain_ = target(); }
    // On the audio thread: interleaved stereo frames, in place.
    void apply(int16_t* samples, uint32_t frames);

private:
    std::atomic<int32_t> target_{UNITY};
    int32_t gain_ = UNITY;
};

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
    // This machine's volume, 0 (silent) to 100 %; from any thread, at once
    // and smoothly.
    void setVolume(int percent) { volume_.set(percent); }
    // The gain the next sample gets (Volume::UNITY at full volume).
    int32_t volumeGain() const { return volume_.gain(); }

    // What the card is given each time it asks, `length` bytes of it: the
    // mixer's samples at the volume. The card's audio thread calls it with
    // the device lock held (as must anyone else: a test).
    void render(Uint8* stream, int length);

private:
    static void pull(void* self, Uint8* stream, int length);

    SDL_AudioDeviceID device_ = 0;
    bool running_ = false;  // pulling has begun
    bool held_ = false;
    Volume volume_;
};

}  // namespace plat::sdl
