// The sound service's gate for online play (platform/soft/sound_gate.h).
#include "platform/soft/sound_gate.h"

#include "platform/soft/mixer.h"

namespace plat {
namespace {

// Null while no gate is set; advanceGameVoices then leaves the voices alone.
SoundGate* currentGate = nullptr;

class AudioLock {
public:
    AudioLock() { backend().lockAudio(); }
    ~AudioLock() { backend().unlockAudio(); }
    // Copying is ruled out because each lock must be matched by one unlock.
    AudioLock(const AudioLock&) = delete;
    AudioLock& operator=(const AudioLock&) = delete;
};

}  // namespace

void setSoundGate(SoundGate* gate) {
    // Held to the end, so the mixer sees the new gate mode and the silenced voices together.
    AudioLock lock;
    currentGate = gate;
    setGatedMixing(gate != nullptr);
    silenceHeardVoices();
}

SoundGate* soundGate() { return currentGate; }

void advanceGameVoices(uint32_t milliseconds) {
    if (currentGate == nullptr) return;
    AudioLock lock;
    for (MixVoice* voice : mixVoices()) {
        if (!voice->playing || voice->lost || !voice->samples) continue;
        const MixSamples& s = *voice->samples;
        const uint64_t end = static_cast<uint64_t>(s.frames()) << 32;
        // An empty buffer is stopped here, before its length could be used as a divisor.
        if (end == 0) {
            voice->playing = false;
            continue;
        }
        // Frames of the buffer's own rate, in 32.32: the same on every machine.
        voice->position += (static_cast<uint64_t>(s.rate) * milliseconds << 32) / 1000;
        if (voice->position < end) continue;
        if (voice->looping) {
            // For example, 250 ms at 8000 Hz is 2000 frames; a 1500-frame loop that began at 0
            // ends up at 500.
            voice->position %= end;
        } else {
            voice->playing = false;
            // The rewind lets a later Play begin at the start.
            voice->position = 0;
        }
    }
}

void saveGameVoices(std::vector<GameVoiceState>& states) {
    AudioLock lock;
    // Old entries go first, so the caller can use one vector again and again.
    states.clear();
    for (const MixVoice* v : mixVoices())
        states.push_back({v->playing, v->looping, v->lost, v->position, v->pan});
}

bool restoreGameVoices(const std::vector<GameVoiceState>& states) {
    AudioLock lock;
    std::vector<MixVoice*>& voices = mixVoices();
    // Tested before the loop, so a mismatch leaves every voice as it was.
    if (voices.size() != states.size()) return false;
    for (size_t i = 0; i < states.size(); ++i) {
        MixVoice& v = *voices[i];
        v.playing = states[i].playing;
        v.looping = states[i].looping;
        v.lost = states[i].lost;
        v.position = states[i].position;
        v.pan = states[i].pan;
    }
    return true;
}

}  // namespace plat
