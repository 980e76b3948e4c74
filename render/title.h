// The title screen: the shimmering gold of the lettering, the waving credits
// and the turning emblem.
#pragma once

#include "platform/display.h"

// The first quarter of a sine period of 252 steps, sin(2 pi k / 252) rounded
// to six places; entry 63 is the crest. The other quarters come by symmetry.
inline constexpr double sineTable[64] = {
    0.000000, 0.024931, 0.049846, 0.074730, 0.099568, 0.124344, 0.149042, 0.173648,
    0.198146, 0.222521, 0.246757, 0.270840, 0.294755, 0.318487, 0.342020, 0.365341,
    0.388435, 0.411287, 0.433884, 0.456211, 0.478254, 0.500000, 0.521435, 0.542546,
    0.563320, 0.583744, 0.603804, 0.623490, 0.642788, 0.661686, 0.680173, 0.698237,
    0.715867, 0.733052, 0.749781, 0.766044, 0.781831, 0.797133, 0.811938, 0.826239,
    0.840026, 0.853291, 0.866025, 0.878222, 0.889872, 0.900969, 0.911506, 0.921476,
    0.930874, 0.939693, 0.947927, 0.955573, 0.962624, 0.969077, 0.974928, 0.980172,
    0.984808, 0.988831, 0.992239, 0.995031, 0.997204, 0.998757, 0.999689, 1.000000,
};

// Entries 0 to 31: the colours title palette entries 80 to 111 show now;
// entry 32 is room for the rotation. Filled at start-up.
extern plat::PALETTEENTRY cycleEntries[33];
extern uint32_t wavePhase;
extern uint32_t spinPhase;

void cycleTitlePalette();
// The rectangle copied opaque column by column, each column moved up or down
// along the sine wave, the phase moving on by 3 at every call.
void waveBlit(plat::DisplaySurface* source, plat::RECT rect, int32_t destX, int32_t destY,
              int32_t amplitude, int32_t divisor);
// The rectangle stretched opaque into a narrower one around its middle, as if
// turning about its vertical axis, its back shown mirrored.
void spinBlit(plat::DisplaySurface* source, plat::RECT rect, int32_t destX, int32_t destY,
              uint32_t speed);
// One title frame after the palette step: the picture, two fills, two effects.
void drawTitleFrame();

// The pieces of the two effects, on their own so they can be checked alone.
// The sine of step p (0 to 251) of the 252-step period, from sineTable.
double sineLookup(uint32_t p);
// How far one wave slice is displaced: phase sum p reduced into one period,
// times the amplitude, truncated toward zero.
int32_t waveOffset(int64_t p, int32_t amplitude);
// The spin phase that follows `phase` at this speed (low 8 bits count).
uint32_t nextSpinPhase(uint32_t phase, uint32_t speed);
// How much the turn takes off each side of an extent at this phase.
int32_t spinInset(uint32_t phase, int32_t extent);
