// The game's sounds: the device, the seven sound objects and panned playing.
#include "sound/effects.h"

#include "game/records.h"

plat::SoundDevice* soundDevice = nullptr;
SoundObject* sndShoot = nullptr;
SoundObject* sndHit = nullptr;
SoundObject* sndBounce = nullptr;
SoundObject* sndBounce2 = nullptr;
SoundObject* sndExplode = nullptr;
SoundObject* sndBonus = nullptr;
SoundObject* sndIntro = nullptr;

void initSound(plat::HWND window) {
    if (plat::DirectSoundCreate(nullptr, &soundDevice, nullptr) < 0) {
        soundDevice = nullptr;  // the game runs without sound
        return;
    }
    if (soundDevice->SetCooperativeLevel(window, plat::DSSCL_NORMAL) < 0) {
        soundDevice->Release();
        soundDevice = nullptr;
        return;
    }
    for (const SoundSlot& slot : SOUND_SLOTS) *slot.object = createSoundObject(soundDevice, slot.resource, 1);
}

void releaseSound() {
    if (!soundDevice) return;
    for (const SoundSlot& slot : SOUND_SLOTS) {
        destroySoundObject(*slot.object);
        *slot.object = nullptr;
    }
    soundDevice->Release();
    soundDevice = nullptr;
}

plat::HRESULT playAt(SoundObject* object, int32_t x) {
    plat::SoundBuffer* buffer = getFreeBuffer(object);
    if (!buffer) return 0;
    double p = x * 0.0015625;
    p = p * 20000;
    // The stereo starts swapped (stereoSwap is 1 at start): left events sound right. On purpose.
    if (stereoSwap)
        p = 10000 - p;
    else
        p = p - 10000;
    // Far off-screen x would not fit a 32-bit pan; such a pan is refused by SetPan anyway.
    if (p > 2147483647.0) p = 2147483647.0;
    if (p < -2147483648.0) p = -2147483648.0;
    const int32_t pan = static_cast<int32_t>(p);
    buffer->SetPan(pan);
    return buffer->Play(0, 0, 0);
}
