#include "online/keys.h"

#include "app/keyboard.h"
#include "platform/window.h"

namespace online {
namespace {

static_assert(PLAYER_COUNT == TANK_COUNT);

constexpr uint32_t COMMON_KEYS[] = {plat::VK_F1, plat::VK_SPACE, plat::VK_ESCAPE};

}  // namespace

bool sharedKey(int player, uint32_t key) {
    if (player < 0 || player >= PLAYER_COUNT) return false;
    if (tankKeyPlace(key).player == player) return true;
    for (uint32_t k : COMMON_KEYS)
        if (k == key) return true;
    return false;
}

bool localSoundKey(uint32_t backendKey) { return backendKey == plat::VK_F2 || backendKey == plat::VK_F3; }

uint32_t translateLocalKey(int player, uint32_t backendKey) {
    if (player < 0 || player >= PLAYER_COUNT || localSoundKey(backendKey)) return 0;
    // Either player's key of an action is the local player's of the same.
    const TankKeyPlace place = tankKeyPlace(backendKey);
    if (place.player >= 0) return TANK_KEYS[player][place.action].virtualKey;
    for (uint32_t k : COMMON_KEYS)
        if (k == backendKey) return k;
    // Any other key still counts as a key, as on the title screen.
    return plat::VK_SPACE;
}

}  // namespace online
