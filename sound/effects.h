// The game's sounds: the device, the seven sound objects and panned playing.
#pragma once

#include "sound/wave.h"

extern plat::SoundDevice* soundDevice;
extern SoundObject* sndShoot;
extern SoundObject* sndHit;
extern SoundObject* sndBounce;
extern SoundObject* sndBounce2;
extern SoundObject* sndExplode;
extern SoundObject* sndBonus;
extern SoundObject* sndIntro;

// Opens the sound device for `window` and loads the seven objects; without a
// device the game runs silent.
void initSound(plat::HWND window);
void releaseSound();
// Plays the object once, panned by the screen x of the event.
plat::HRESULT playAt(SoundObject* object, int32_t x);

// Every sound object with its resource, in the order of creation and
// release; the replay tool names what the game plays by it (both bounce
// objects are BOUNCE).
struct SoundSlot {
    SoundObject** object;
    const char* resource;
};
inline constexpr SoundSlot SOUND_SLOTS[] = {
    {&sndShoot, "SHOOT"},     {&sndHit, "HIT"},         {&sndBounce, "BOUNCE"},
    {&sndBounce2, "BOUNCE"},  {&sndExplode, "EXPLODE"}, {&sndBonus, "BONUS"},
    {&sndIntro, "INTRO"},
};
