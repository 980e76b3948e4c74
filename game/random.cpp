/*
 * Linear congruential generator on one global state, so equal seeds repeat equal draws.
 */
#include "game/random.h"

uint32_t randomState = 0;

void seedRandom(uint32_t seed) { randomState = seed; }

int32_t nextRandom() {
    // Unsigned overflow wraps modulo 2^32; from seed 0 the first draw is 38.
    randomState = randomState * 214013u + 2531011u;
    return static_cast<int32_t>((randomState >> 16) & 0x7FFF);
}
