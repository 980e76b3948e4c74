// The sound device's mixer: every playing buffer, resampled to the device
// rate and panned, summed into interleaved 16-bit stereo.
#include "platform/soft/mixer.h"

#include "platform/soft/bytes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace plat {

namespace {

uint32_t deviceRate = 0;

// Voices fading out after a stop; a fixed set, so the audio thread never allocates.
struct Fade {
    MixVoice voice;
    uint32_t left = 0;  // frames still to render
};
Fade fades[16];

// The voices heard while a gate is set; a fixed set, as the fades.
struct Heard {
    MixVoice voice;
    const void* source = nullptr;
};
Heard heardVoices[32];
bool gated = false;

// Gain of one channel in 1/65536, for a pan in hundredths of a decibel of
// attenuation of that channel; 10000 (100 dB) and beyond is silence.
int32_t channelGain(int32_t attenuation) {
    if (attenuation <= 0) return 65536;
    if (attenuation >= 10000) return 0;
    return static_cast<int32_t>(std::lround(65536.0 * std::pow(10.0, -attenuation / 2000.0)));
}

// One sample of one channel as a signed 16-bit value.
inline int32_t fetch(const MixSamples& s, uint32_t frame, uint32_t channel) {
    const uint8_t* p = s.bytes.data() + static_cast<size_t>(frame) * s.blockAlign;
    if (s.bits == 8) return (static_cast<int32_t>(p[channel]) - 128) * 256;
    return static_cast<int16_t>(readU16(p + 2 * channel));
}

// Adds `frames` frames of one voice to `acc`, moving it on; stops it at its end.
// With `fade`, the voice is a cut-off tail `fade->left` frames from silence.
void mixVoice(MixVoice& voice, int32_t* acc, uint32_t frames, Fade* fade = nullptr) {
    const MixSamples& s = *voice.samples;
    const uint32_t length = s.frames();
    if (length == 0 || s.rate == 0) {
        voice.playing = false;
        return;
    }
    const uint64_t step = (static_cast<uint64_t>(s.rate) << 32) / deviceRate;
    const uint64_t end = static_cast<uint64_t>(length) << 32;
    const int32_t gainLeft = channelGain(voice.pan);
    const int32_t gainRight = channelGain(-voice.pan);
    const uint32_t rightChannel = s.channels > 1 ? 1 : 0;
    if (voice.position >= end) voice.position = voice.looping ? voice.position % end : 0;
    uint64_t pos = voice.position;
    for (uint32_t i = 0; i < frames; ++i) {
        const uint32_t index = static_cast<uint32_t>(pos >> 32);
        const int64_t frac = static_cast<int64_t>((pos >> 16) & 0xFFFF);
        // Past the last frame a one-shot fades into silence, a loop into its start.
        const bool hasNext = index + 1 < length || voice.looping;
        const uint32_t next = index + 1 < length ? index + 1 : 0;
        int32_t l0 = fetch(s, index, 0);
        int32_t l1 = hasNext ? fetch(s, next, 0) : 0;
        int32_t r0 = rightChannel ? fetch(s, index, 1) : l0;
        int32_t r1 = rightChannel ? (hasNext ? fetch(s, next, 1) : 0) : l1;
        int64_t left = l0 + (((l1 - l0) * frac) >> 16);
        int64_t right = r0 + (((r1 - r0) * frac) >> 16);
        if (fade) {
            if (fade->left == 0) {
                voice.playing = false;
                break;
            }
            left = left * fade->left / (MIX_FADE_FRAMES + 1);
            right = right * fade->left / (MIX_FADE_FRAMES + 1);
            --fade->left;
        }
        acc[2 * i] += static_cast<int32_t>((left * gainLeft) >> 16);
        acc[2 * i + 1] += static_cast<int32_t>((right * gainRight) >> 16);
        pos += step;
        if (pos >= end) {
            if (voice.looping) {
                pos %= end;
            } else {
                // Played to its end: stopped, and the next Play starts from the first sample.
                voice.playing = false;
                pos = 0;
                break;
            }
        }
    }
    voice.position = pos;
}

}  // namespace

std::vector<MixVoice*>& mixVoices() {
    static std::vector<MixVoice*> voices;
    return voices;
}

void setMixRate(uint32_t rate) {
    deviceRate = rate;
    // A closed device leaves nothing behind to fade.
    if (rate == 0)
        for (Fade& f : fades) f = Fade{};
}

void fadeOut(const MixVoice& voice) {
    if (!voice.playing || voice.lost || !voice.samples || deviceRate == 0) return;
    // The slot nearest its end makes room when all are busy.
    Fade* slot = &fades[0];
    for (Fade& f : fades)
        if (f.left < slot->left) slot = &f;
    slot->voice = voice;
    slot->left = MIX_FADE_FRAMES;
}
uint32_t mixRate() { return deviceRate; }

void setGatedMixing(bool on) { gated = on; }
bool gatedMixing() { return gated; }

void startHeardVoice(const MixVoice& voice, const void* source) {
    // A buffer sounds once at a time, as the game's own buffer does.
    stopHeardVoices(source);
    Heard* slot = nullptr;
    for (Heard& h : heardVoices)
        if (!h.voice.playing) {
            slot = &h;
            break;
        }
    if (slot == nullptr) slot = &heardVoices[0];  // all busy: the first gives way
    slot->voice = voice;
    slot->voice.playing = true;
    slot->voice.lost = false;
    slot->source = source;
}

void stopHeardVoices(const void* source) {
    for (Heard& h : heardVoices) {
        if (h.source != source || !h.voice.playing) continue;
        fadeOut(h.voice);
        h.voice.playing = false;
    }
}

void silenceHeardVoices() {
    for (Heard& h : heardVoices) h = Heard{};
}

void mixAudio(int16_t* out, uint32_t frames) {
    if (!out) return;
    std::memset(out, 0, static_cast<size_t>(frames) * 2 * sizeof(int16_t));
    if (deviceRate == 0) return;
    constexpr uint32_t CHUNK = 256;
    int32_t acc[CHUNK * 2];
    for (uint32_t done = 0; done < frames; done += CHUNK) {
        const uint32_t count = std::min(CHUNK, frames - done);
        std::fill(acc, acc + count * 2, 0);
        if (gated) {
            for (Heard& h : heardVoices)
                if (h.voice.playing && h.voice.samples) mixVoice(h.voice, acc, count);
        } else {
            for (MixVoice* voice : mixVoices())
                if (voice->playing && !voice->lost && voice->samples) mixVoice(*voice, acc, count);
        }
        for (Fade& f : fades) {
            if (f.left == 0) continue;
            mixVoice(f.voice, acc, count, &f);
            if (!f.voice.playing) f.left = 0;
        }
        int16_t* dst = out + static_cast<size_t>(done) * 2;
        for (uint32_t k = 0; k < count * 2; ++k)
            dst[k] = static_cast<int16_t>(std::clamp(acc[k], -32768, 32767));
    }
}

}  // namespace plat
