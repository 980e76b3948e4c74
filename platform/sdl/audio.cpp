#include "platform/sdl/audio.h"

#include <algorithm>
#include <cstdlib>

#include "platform/soft/mixer.h"

namespace plat::sdl {
namespace {

constexpr int AUDIO_RATE = 44100;

// The output that is open, for the exit handler.
AudioOutput* openOutput = nullptr;

// However the program ends (main returning, or exit() called from inside
// a library), the audio thread has stopped before the exit handlers and
// static destructors free what the mixer reads. Exit handlers run in the
// reverse order of their registration, so this one is registered after the
// mixer's own records exist and runs before they are destroyed.
void closeAtExit() {
    if (openOutput != nullptr) openOutput->close();
}

void closeAtEveryExit() {
    static const bool registered = [] {
        mixVoices();  // made now, so destroyed after closeAtExit has run
        return std::atexit(closeAtExit) == 0;
    }();
    (void)registered;
}

}  // namespace

uint32_t AudioOutput::open() {
    if (device_ != 0) return AUDIO_RATE;
    closeAtEveryExit();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return 0;
    SDL_AudioSpec wanted{};
    wanted.freq = AUDIO_RATE;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 2;
    wanted.samples = 1024;
    wanted.callback = &AudioOutput::pull;
    wanted.userdata = this;
    SDL_AudioSpec obtained{};
    // No changes allowed: SDL converts to whatever the card wants, so the
    // mixer always renders 44100 Hz 16-bit stereo.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (device_ == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return 0;
    }
    running_ = false;
    // Nothing heard yet: the first sound comes at the volume asked for, not
    // gliding to it.
    volume_.settle();
    openOutput = this;
    return AUDIO_RATE;
}

void AudioOutput::close() {
    if (openOutput == this) openOutput = nullptr;
    if (device_ == 0) return;
    // Returns once the callback has returned for the last time and the
    // audio thread has ended.
    SDL_CloseAudioDevice(device_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    device_ = 0;
    running_ = false;
}

void AudioOutput::lock() {
    if (device_ != 0) SDL_LockAudioDevice(device_);
}

void AudioOutput::unlock() {
    if (device_ == 0) return;
    SDL_UnlockAudioDevice(device_);
    // The device starts pulling only once the sound service has made its
    // first change, so the mixer is never read before it is set up.
    if (!running_) {
        running_ = true;
        if (!held_) SDL_PauseAudioDevice(device_, 0);
    }
}

void AudioOutput::hold(bool held) {
    held_ = held;
    if (device_ != 0 && running_) SDL_PauseAudioDevice(device_, held ? 1 : 0);
}

int32_t Volume::gainOf(int percent) {
    const int64_t p = std::clamp(percent, 0, 100);
    return static_cast<int32_t>((p * p * UNITY + 5000) / 10000);
}

void Volume::apply(int16_t* samples, uint32_t frames) {
    const int32_t target = this->target();
    int32_t gain = gain_;
    // The usual case, at full volume and staying there: the mixer's samples as they are.
    if (gain == UNITY && target == UNITY) return;
    constexpr int32_t STEP = (UNITY + GLIDE_FRAMES - 1) / GLIDE_FRAMES;
    for (uint32_t i = 0; i < frames; ++i) {
        if (gain != target)
            gain = gain < target ? std::min(gain + STEP, target) : std::max(gain - STEP, target);
        for (int channel = 0; channel < 2; ++channel) {
            int16_t& sample = samples[2 * i + channel];
            // Rounded to the nearest; never past the sample itself, as the gain is at most 1.
            sample = static_cast<int16_t>((int64_t{sample} * gain + UNITY / 2) >> 16);
        }
    }
    gain_ = gain;
}

void AudioOutput::render(Uint8* stream, int length) {
    int16_t* samples = reinterpret_cast<int16_t*>(stream);
    const uint32_t frames = static_cast<uint32_t>(length) / 4;
    mixAudio(samples, frames);
    volume_.apply(samples, frames);
}

void AudioOutput::pull(void* self, Uint8* stream, int length) {
    // SDL holds the device lock around this call.
    static_cast<AudioOutput*>(self)->render(stream, length);
}

}  // namespace plat::sdl
