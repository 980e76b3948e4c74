// The real sound device mixes its buffers itself: nothing of ours renders or
// records sound here, so the mixer is silent and the call log stays empty.
#include "platform/mixer.h"

#include <cstring>

namespace plat {

namespace {
uint32_t deviceRate = 0;
}  // namespace

void mixAudio(int16_t* out, uint32_t frames) {
    if (out) std::memset(out, 0, static_cast<size_t>(frames) * 2 * sizeof(int16_t));
}

std::vector<SoundCall>& soundCalls() {
    static std::vector<SoundCall> calls;
    return calls;
}

std::vector<MixVoice*>& mixVoices() {
    static std::vector<MixVoice*> voices;
    return voices;
}

void setMixRate(uint32_t rate) { deviceRate = rate; }
uint32_t mixRate() { return deviceRate; }

void fadeOut(const MixVoice&) {}

}  // namespace plat
