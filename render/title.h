// The title screen: the shimmering gold of the lettering, the waving credits
// and the turning emblem.
#pragma once

#include "platform/display.h"

constexpr uint32_t WAVE_COLUMNS = 1;
constexpr uint32_t WAVE_ROWS = 2;
constexpr uint32_t WAVE_COLORKEY = 4;

constexpr uint32_t SPIN_MIRROR = 1;
constexpr uint32_t SPIN_VERTICAL = 2;
constexpr uint32_t SPIN_COLORKEY = 4;

// Entries 0 to 31: the colours title palette entries 80 to 111 show now;
// entry 32 is room for the rotation. Filled at start-up.
extern plat::PALETTEENTRY cycleEntries[33];
extern uint32_t wavePhase;
extern uint32_t spinPhase;

void cycleTitlePalette();
void waveBlit(plat::DisplaySurface* source, plat::RECT rect, int32_t destX, int32_t destY,
              int32_t amplitude, int32_t divisor, uint32_t flags);
void spinBlit(plat::DisplaySurface* source, plat::RECT rect, int32_t destX, int32_t destY,
              uint32_t speed, uint32_t flags);
// One title frame after the palette step: the picture, two fills, two effects.
void drawTitleFrame();
