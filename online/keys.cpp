#include "online/keys.h"

#include "app/keyboard.h"
#include "platform/window.h"

namespace online {
namespace {

// Each player's tank keys, in the same order: right, backward, left, forward, fire.
constexpr uint32_t TANK_KEYS[PLAYER_COUNT][5] = {
    {VK_KEY_G, VK_KEY_C, VK_KEY_D, VK_KEY_R, VK_KEY_A},
    {plat::VK_RIGHT, plat::VK_DOWN, plat::VK_LEFT, plat::VK_UP, plat::VK_RETURN},
};
constexpr uint32_t COMMON_KEYS[] = {plat::VK_F1, plat::VK_SPACE, plat::VK_ESCAPE};

}  // namespace

bool sharedKey(int player, uint32_t key) {
    if (player < 0 || player >= PLAYER_COUNT) return false;
    for (uint32_t k : TANK_KEYS[player])
        if (k == key) return true;
    for (uint32_t k : COMMON_KEYS)
        if (k == key) return true;
    return false;
}

bool localSoundKey(uint32_t hostKey) { return hostKey == plat::VK_F2 || hostKey == plat::VK_F3; }

uint32_t translateLocalKey(int player, uint32_t hostKey) {
    if (player < 0 || player >= PLAYER_COUNT || localSoundKey(hostKey)) return 0;
    for (const auto& set : TANK_KEYS)
        for (int i = 0; i < 5; ++i)
            if (set[i] == hostKey) return TANK_KEYS[player][i];
    for (uint32_t k : COMMON_KEYS)
        if (k == hostKey) return k;
    // Any other key still counts as a key, as on the title screen.
    return plat::VK_SPACE;
}

}  // namespace online
