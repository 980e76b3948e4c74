#include "platform/sdl/audio.h"

#include "platform/soft/mixer.h"

namespace plat::sdl {
namespace {

constexpr int AUDIO_RATE = 44100;

}  // namespace

uint32_t AudioOutput::open() {
    if (device_ != 0) return AUDIO_RATE;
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
    return AUDIO_RATE;
}

void AudioOutput::close() {
    if (device_ == 0) return;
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
        SDL_PauseAudioDevice(device_, 0);
    }
}

void AudioOutput::pull(void* /*self*/, Uint8* stream, int length) {
    // SDL holds the device lock around this call.
    mixAudio(reinterpret_cast<int16_t*>(stream), static_cast<uint32_t>(length) / 4);
}

}  // namespace plat::sdl
