// The one random generator of the whole program.
#pragma once

#include <cstdint>

extern uint32_t randomState;

void seedRandom(uint32_t seed);
// One draw: bits 16 to 30 of the new state, 0 to 32767.
int32_t nextRandom();
