// Where every image lies on the sprite sheet. Right and bottom are exclusive.
#pragma once

#include <cstdint>

#include "platform/types.h"

using SpriteRect = plat::RECT;

// Tank of player p (0 yellow, 1 red) facing heading h (0 to 15) with tread
// frame t (0 or 1).
constexpr SpriteRect SPR_TANK(int32_t p, int32_t h, int32_t t) {
    int32_t left = 78 * (h & 7) + 39 * t;
    int32_t top = 78 * p + 39 * (h >> 3);
    return {left, top, left + 39, top + 39};
}

// Tiles 0 to 11 are walls, 12 to 15 floors, 16 the bonus token.
constexpr SpriteRect SPR_TILE(int32_t k) { return {32 * k, 156, 32 * k + 32, 188}; }

constexpr SpriteRect SPR_SHELL = {0, 190, 12, 202};

constexpr SpriteRect SPR_HEALTH(int32_t p) { return {15 + 22 * p, 188, 30 + 22 * p, 201}; }

constexpr SpriteRect SPR_CAPACITY(int32_t p) { return {58 + 13 * p, 189, 70 + 13 * p, 201}; }

constexpr SpriteRect SPR_BANNER(int32_t w) { return {0, 201 + 27 * w, 408, 226 + 27 * w}; }

constexpr SpriteRect SPR_SMOKE(int32_t f) { return {415 + 29 * f, 201, 442 + 29 * f, 228}; }

constexpr SpriteRect SPR_EXPLOSION(int32_t f) { return {474 + 24 * f, 203, 498 + 24 * f, 227}; }

constexpr SpriteRect SPR_PROMPT = {414, 234, 612, 250};
