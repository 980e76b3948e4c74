// The keys of an online game: what each player may send for a slot, and the
// one place where the local machine's keys become its player's.
#pragma once

#include <cstdint>

namespace online {

constexpr int PLAYER_COUNT = 2;

// Whether `key` (a virtual key) is one player `player` (0 or 1) may put
// into the shared game: their own tank's five keys, F1 (a new match),
// SPACE (any other key: it leaves the title screen) and ESCAPE (leaving).
bool sharedKey(int player, uint32_t key);

// What a key the local machine gave means for its player, who is `player`:
// the shared key it stands for (0 when it is none). The key comes as the
// backend's translation of bindings and pads made it (controls/), one of
// the game's own keys; either player's set then drives the local player's
// tank. F2 and F3 are this machine's own (localSoundKey) and never shared.
uint32_t translateLocalKey(int player, uint32_t backendKey);

// F2 (effects on / off) and F3 (swap the channels): this machine's sound only.
bool localSoundKey(uint32_t backendKey);

}  // namespace online
