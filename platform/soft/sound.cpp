// The sound device and its buffers. Samples live in memory shared by a
// buffer and its duplicates; the play state is read by the mixer
// (platform/mixer.cpp) on the audio thread, so every change to it is made
// under the backend's audio lock.
#include "platform/sound.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/soft/backend.h"
#include "platform/soft/bytes.h"
#include "platform/soft/faults.h"
#include "platform/soft/mixer.h"
#include "platform/soft/sound_gate.h"

namespace plat {

namespace {

constexpr HRESULT DSERR_CONTROLUNAVAIL = resultCode(0x8878001Eu);
constexpr HRESULT DSERR_INVALIDCALL = resultCode(0x88780032u);
constexpr HRESULT DSERR_NOAGGREGATION = resultCode(0x80040110u);
constexpr DWORD DSBLOCK_FROMWRITECURSOR = 0x1;
constexpr DWORD DSBLOCK_ENTIREBUFFER = 0x2;
constexpr DWORD DSBCAPS_PRIMARYBUFFER = 0x1;
constexpr DWORD DSBSIZE_MIN = 4;
constexpr DWORD DSBSIZE_MAX = 0x0FFFFFFF;

// Holds the audio lock for one scope.
class AudioLock {
public:
    AudioLock() { backend().lockAudio(); }
    ~AudioLock() { backend().unlockAudio(); }
    // A copy would unlock a second time when it is destroyed.
    AudioLock(const AudioLock&) = delete;
    AudioLock& operator=(const AudioLock&) = delete;
};

// 8-bit PCM is unsigned and rests at its midpoint, 128; 16-bit PCM is signed and rests at 0, so
// both of its bytes are 0.
uint8_t silenceByte(const MixSamples& s) { return s.bits == 8 ? 128 : 0; }

// Goes up by one for each buffer made, duplicates included, and restarts at 0 when the first
// device opens the audio.
uint32_t nextBufferId = 0;
// The gate of online play, when one is set (platform/soft/sound_gate.h).
SoundGate* currentGate = nullptr;
// The change from 0 to 1 opens the backend's audio and the change back to 0 closes it.
int openDevices = 0;

// A reference-counted buffer whose voice_ is listed in mixVoices() by address, so the object must
// stay where it is until Release takes the voice out. The samples are held by shared pointer: a
// write through one buffer is heard in its duplicates too, while position, pan and play state
// belong to each buffer alone.
class SoftBuffer final : public SoundBuffer {
public:
    SoftBuffer(std::shared_ptr<MixSamples> samples, DWORD flags) : flags_(flags), id_(nextBufferId++) {
        voice_.samples = std::move(samples);
        AudioLock lock;
        // Appending keeps the list in creation order, which saveGameVoices and restoreGameVoices
        // rely on to pair states with buffers.
        mixVoices().push_back(&voice_);
    }

    DWORD AddRef() override { return ++refs_; }

    DWORD Release() override {
        const DWORD left = --refs_;
        // The voice has to leave the mixer's list before its memory goes. The inner scope lets go
        // of the lock before the delete, and the erase keeps the other voices in order.
        if (left == 0) {
            {
                AudioLock lock;
                auto& voices = mixVoices();
                voices.erase(std::remove(voices.begin(), voices.end(), &voice_), voices.end());
            }
            delete this;
        }
        // The count comes from the local copy, since refs_ may be gone with the object by now.
        return left;
    }

    HRESULT GetStatus(DWORD* status) override {
        if (!status) return DSERR_INVALIDPARAM;
        AudioLock lock;
        DWORD bits = 0;
        // The looping flag outlives Stop, so it is reported only together with playing: a stopped
        // loop shows neither bit.
        if (voice_.playing) bits |= DSBSTATUS_PLAYING | (voice_.looping ? DSBSTATUS_LOOPING : 0);
        if (voice_.lost) bits |= DSBSTATUS_BUFFERLOST;
        *status = bits;
        return DS_OK;
    }

    // Hands out a staging copy of the region, which Unlock writes back. One lock may be open at a
    // time, because the pointers given out point into the single staging_ vector and a second Lock
    // would refill it.
    HRESULT Lock(DWORD offset, DWORD bytes, void** first, DWORD* firstBytes, void** second,
                 DWORD* secondBytes, DWORD flags) override {
        if (!first || !firstBytes) return DSERR_INVALIDPARAM;
        *first = nullptr;
        *firstBytes = 0;
        if (second) *second = nullptr;
        if (secondBytes) *secondBytes = 0;
        const DWORD size = static_cast<DWORD>(voice_.samples->bytes.size());
        {
            AudioLock lock;
            if (voice_.lost) return DSERR_BUFFERLOST;
            // The position is 32.32 fixed point in frames, so its upper half is the whole frame.
            // At frame 100 of a 16-bit stereo buffer (4 bytes a frame) the caller's offset is
            // replaced by 400.
            if (flags & DSBLOCK_FROMWRITECURSOR)
                offset = static_cast<DWORD>(voice_.position >> 32) * voice_.samples->blockAlign;
        }
        // The offset still counts: locking all of a 1000-byte buffer from 400 gives parts of 600
        // and 400 bytes.
        if (flags & DSBLOCK_ENTIREBUFFER) bytes = size;
        if (locked_) return DSERR_INVALIDCALL;
        // Must come before the split below: with offset under size the unsigned subtraction cannot
        // go below zero, and with bytes at most size the second part cannot run into the first.
        if (bytes == 0 || bytes > size || offset >= size) return DSERR_INVALIDPARAM;
        // The region runs round to the start of the buffer when it passes its end.
        const DWORD part1 = std::min(bytes, size - offset);
        // For a 1000-byte buffer, 300 bytes from offset 900 split into 100 at the end and 200 at
        // the start.
        const DWORD part2 = bytes - part1;
        // A region that wraps needs somewhere to report its second part; it is refused before
        // anything is staged, so no lock is left open.
        if (part2 && (!second || !secondBytes)) return DSERR_INVALIDPARAM;
        // The caller writes into a copy; Unlock hands it to the mixer under the lock.
        const auto& src = voice_.samples->bytes;
        // Staging starts with the current samples, so bytes the caller leaves alone go back
        // unchanged. The two parts lie one after the other, which is why the second pointer is
        // part1 bytes past the first.
        staging_.assign(src.begin() + offset, src.begin() + offset + part1);
        staging_.insert(staging_.end(), src.begin(), src.begin() + part2);
        lockOffset_ = offset;
        lockFirst_ = part1;
        lockSecond_ = part2;
        locked_ = true;
        *first = staging_.data();
        *firstBytes = part1;
        if (part2) {
            *second = staging_.data() + part1;
            *secondBytes = part2;
        }
        return DS_OK;
    }

    // Accepts the pointers Lock gave, with byte counts equal or smaller; only that many bytes of
    // each part are written back. The second pointer is not looked at when its count is 0.
    HRESULT Unlock(void* first, DWORD firstBytes, void* second, DWORD secondBytes) override {
        // A refused call leaves the lock open, so the caller can still unlock with the right
        // values.
        if (!locked_ || first != staging_.data() || firstBytes > lockFirst_ ||
            secondBytes > lockSecond_ || (secondBytes && second != staging_.data() + lockFirst_))
            return DSERR_INVALIDPARAM;
        {
            AudioLock lock;
            auto& dst = voice_.samples->bytes;
            std::memcpy(dst.data() + lockOffset_, staging_.data(), firstBytes);
            // The wrapped part belongs at the very start of the buffer, whatever offset was
            // locked.
            if (secondBytes) std::memcpy(dst.data(), staging_.data() + lockFirst_, secondBytes);
        }
        locked_ = false;
        staging_.clear();
        return DS_OK;
    }

    // Starts from the current position without rewinding, so a stopped buffer goes on where it
    // was. On a buffer already playing, the game's voice changes only in its looping flag.
    HRESULT Play(DWORD /*reserved*/, DWORD /*priority*/, DWORD flags) override {
        HRESULT result = DS_OK;
        {
            AudioLock lock;
            // A lost buffer keeps its state, but the call is still reported to the backend below;
            // the gate is not asked about it.
            if (voice_.lost) {
                result = DSERR_BUFFERLOST;
            } else {
                voice_.looping = (flags & DSBPLAY_LOOPING) != 0;
                voice_.playing = true;
            }
        }
        const SoundCall call{this, id_, true, voice_.pan, (flags & DSBPLAY_LOOPING) != 0};
        backend().soundCalled(call);
        if (result == DS_OK && currentGate != nullptr && currentGate->heard(call)) {
            AudioLock lock;
            // The speakers get a copy of the voice, starting at the same position but with the
            // gate's pan. The game's own voice keeps the pan the game set, so what is saved and
            // restored does not depend on the local choice.
            MixVoice heard = voice_;
            heard.pan = currentGate->localPan(voice_.pan);
            startHeardVoice(heard, this);
        }
        return result;
    }

    // The position is kept, so a later Play resumes there. The game's voice stops in every case;
    // under a gate, the heard voices stop only when the gate agrees.
    HRESULT Stop() override {
        {
            AudioLock lock;
            // A gated buffer is never heard itself: its own stop is silent.
            if (!gatedMixing()) fadeOut(voice_);
            voice_.playing = false;
        }
        const SoundCall call{this, id_, false, voice_.pan, false};
        backend().soundCalled(call);
        if (currentGate != nullptr && currentGate->heard(call)) {
            AudioLock lock;
            // Names the same owner that Play gave to startHeardVoice.
            stopHeardVoices(this);
        }
        return DS_OK;
    }

    HRESULT SetCurrentPosition(DWORD position) override {
        const MixSamples& s = *voice_.samples;
        if (position > s.bytes.size()) return DSERR_INVALIDPARAM;
        AudioLock lock;
        // The byte offset is rounded down to a whole frame: with 4 bytes a frame, 10 becomes frame
        // 2, stored as 2 << 32 with no fraction.
        voice_.position = static_cast<uint64_t>(position / s.blockAlign) << 32;
        return DS_OK;
    }

    HRESULT SetPan(int32_t pan) override {
        // Pan works only on buffers created with the flag for it; a duplicate takes over its
        // source's flags.
        if (!(flags_ & DSBCAPS_CTRLPAN)) return DSERR_CONTROLUNAVAIL;
        if (pan < DSBPAN_LEFT || pan > DSBPAN_RIGHT) return DSERR_INVALIDPARAM;
        AudioLock lock;
        voice_.pan = pan;
        return DS_OK;
    }

    HRESULT Restore() override {
        // The memory comes back as it was left at the loss (silence); the
        // owner writes the samples again.
        AudioLock lock;
        // Playing was cleared at the loss and stays so: the owner has to call Play again. Position
        // and pan are as they were.
        voice_.lost = false;
        return DS_OK;
    }

    SoftBuffer* duplicate() {
        // The constructor takes the audio lock itself, so the copy is made before this scope takes
        // it and the two do not nest.
        auto* copy = new SoftBuffer(voice_.samples, flags_);
        AudioLock lock;
        copy->voice_.pan = voice_.pan;
        return copy;
    }

    bool lost() {
        AudioLock lock;
        return voice_.lost;
    }

private:
    // Private, so a buffer can be destroyed only through Release.
    ~SoftBuffer() override = default;

    // The creator holds the first reference.
    DWORD refs_ = 1;
    DWORD flags_;
    uint32_t id_;
    MixVoice voice_;
    bool locked_ = false;
    // Filled from Lock to Unlock; the caller writes through pointers into it, so it must not be
    // resized in between.
    std::vector<uint8_t> staging_;
    DWORD lockOffset_ = 0;
    DWORD lockFirst_ = 0;
    DWORD lockSecond_ = 0;
};

// Devices hold no list of buffers: releasing one leaves the buffers made through it alone. What
// devices share is the backend's audio, kept open while openDevices is above 0.
class SoftDevice final : public SoundDevice {
public:
    DWORD AddRef() override { return ++refs_; }

    DWORD Release() override {
        const DWORD left = --refs_;
        if (left == 0) {
            // The mix rate is cleared under the lock first; closeAudio is then called with the
            // lock released.
            if (--openDevices == 0) {
                {
                    AudioLock lock;
                    setMixRate(0);
                }
                backend().closeAudio();
            }
            delete this;
        }
        return left;
    }

    HRESULT SetCooperativeLevel(HWND /*window*/, DWORD level) override {
        // The level is checked for range and otherwise has no effect.
        if (level < 1 || level > 4) return DSERR_INVALIDPARAM;
        return DS_OK;
    }

    // Checks the description, then makes a buffer filled with silence that the caller owns by one
    // reference. The output is nulled before the other checks, so a failed call leaves no stale
    // pointer.
    HRESULT CreateSoundBuffer(const DSBUFFERDESC* desc, SoundBuffer** buffer, void* outer) override {
        if (!buffer) return DSERR_INVALIDPARAM;
        *buffer = nullptr;
        if (outer) return DSERR_NOAGGREGATION;
        if (!desc || desc->dwSize < DSBUFFERDESC_SIZE) return DSERR_INVALIDPARAM;
        if (desc->dwFlags & DSBCAPS_PRIMARYBUFFER) return DSERR_INVALIDPARAM;
        if (!desc->lpwfxFormat) return DSERR_INVALIDPARAM;
        if (desc->dwBufferBytes < DSBSIZE_MIN || desc->dwBufferBytes > DSBSIZE_MAX)
            return DSERR_INVALIDPARAM;
        // The format is read byte by byte where it lies: no alignment is assumed.
        const auto* f = static_cast<const uint8_t*>(desc->lpwfxFormat);
        // The offsets are those of WAVEFORMATEX; the average byte rate, at 8, is not read.
        const uint16_t tag = readU16(f);
        const uint16_t channels = readU16(f + 2);
        const uint32_t rate = readU32(f + 4);
        const uint16_t blockAlign = readU16(f + 12);
        const uint16_t bits = readU16(f + 14);
        // Format tag 1 is plain PCM.
        if (tag != 1) return DSERR_BADFORMAT;
        if (channels < 1 || channels > 2 || (bits != 8 && bits != 16)) return DSERR_BADFORMAT;
        // The frame size must agree with the other fields: 16-bit stereo needs 2 * 16 / 8 = 4.
        if (rate < 100 || rate > 200000 || blockAlign != channels * bits / 8) return DSERR_BADFORMAT;
        if (desc->dwBufferBytes < blockAlign) return DSERR_INVALIDPARAM;
        auto samples = std::make_shared<MixSamples>();
        samples->rate = rate;
        samples->channels = channels;
        samples->bits = bits;
        samples->blockAlign = blockAlign;
        // silenceByte reads bits, so the format has to be filled in before this.
        samples->bytes.assign(desc->dwBufferBytes, silenceByte(*samples));
        *buffer = new SoftBuffer(std::move(samples), desc->dwFlags);
        return DS_OK;
    }

    HRESULT DuplicateSoundBuffer(SoundBuffer* original, SoundBuffer** duplicate) override {
        if (!duplicate) return DSERR_INVALIDPARAM;
        *duplicate = nullptr;
        // The cast gives null both for a null pointer and for a buffer of another class, so one
        // test covers them.
        auto* source = dynamic_cast<SoftBuffer*>(original);
        if (!source) return DSERR_INVALIDPARAM;
        if (source->lost()) return DSERR_BUFFERLOST;
        *duplicate = source->duplicate();
        return DS_OK;
    }

private:
    ~SoftDevice() override = default;
    DWORD refs_ = 1;
};

}  // namespace

// The first device opens the audio and sets the mix rate; later ones share it. The device count
// goes up only after that worked, so after a failed open the next call tries again.
HRESULT DirectSoundCreate(const void* /*deviceId*/, SoundDevice** device, void* outer) {
    if (!device) return DSERR_INVALIDPARAM;
    *device = nullptr;
    if (outer) return DSERR_NOAGGREGATION;
    if (faults().soundDevice) return DSERR_NODRIVER;
    if (openDevices == 0) {
        const uint32_t rate = backend().openAudio();
        if (rate == 0) return DSERR_NODRIVER;
        nextBufferId = 0;
        AudioLock lock;
        setMixRate(rate);
    }
    ++openDevices;
    *device = new SoftDevice();
    return DS_OK;
}

void loseAllSoundBuffers() {
    AudioLock lock;
    for (MixVoice* voice : mixVoices()) {
        // The device takes the memory away: playing stops and the samples are gone.
        voice->lost = true;
        voice->playing = false;
        // Buffers that share samples fill the same memory more than once, with the same result.
        if (voice->samples) {
            MixSamples& s = *voice->samples;
            std::fill(s.bytes.begin(), s.bytes.end(), silenceByte(s));
        }
    }
}

// ---- the gate of online play ----

void setSoundGate(SoundGate* gate) {
    // The gate, the mixing mode and the heard voices change under one lock, so the mixer cannot
    // run between the steps.
    AudioLock lock;
    currentGate = gate;
    setGatedMixing(gate != nullptr);
    silenceHeardVoices();
}

SoundGate* soundGate() { return currentGate; }

// The product of rate and milliseconds is shifted up 32 bits within 64, so it must stay below
// 2^32: at 44100 Hz, about 97 seconds a call.
void advanceGameVoices(uint32_t milliseconds) {
    if (currentGate == nullptr) return;
    AudioLock lock;
    for (MixVoice* voice : mixVoices()) {
        if (!voice->playing || voice->lost || !voice->samples) continue;
        const MixSamples& s = *voice->samples;
        const uint64_t end = static_cast<uint64_t>(s.frames()) << 32;
        // Without frames the remainder taken below would divide by zero.
        if (end == 0) {
            voice->playing = false;
            continue;
        }
        // Frames of the buffer's own rate, in 32.32: the same on every machine.
        voice->position += (static_cast<uint64_t>(s.rate) * milliseconds << 32) / 1000;
        // At 22050 Hz, 16 ms adds 352.8 frames; the fraction stays in the low 32 bits and counts
        // in the next call.
        if (voice->position < end) continue;
        if (voice->looping) {
            // A remainder, not one subtraction, since a step may pass the end several times: frame
            // 2300 of a 1000-frame loop becomes 300.
            voice->position %= end;
        } else {
            voice->playing = false;
            // Rewound, so the next Play starts from the beginning.
            voice->position = 0;
        }
    }
}

// Saves play state only; the sample bytes are not part of it.
void saveGameVoices(std::vector<GameVoiceState>& states) {
    AudioLock lock;
    states.clear();
    for (const MixVoice* v : mixVoices())
        states.push_back({v->playing, v->looping, v->lost, v->position, v->pan});
}

bool restoreGameVoices(const std::vector<GameVoiceState>& states) {
    AudioLock lock;
    std::vector<MixVoice*>& voices = mixVoices();
    // Checked before anything is written. States and buffers are paired by place in the list and
    // only the count is compared, so the caller must restore onto the same buffers it saved.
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
