/*
 * Pairs a snapshot of the game with the keys held then; a failed restore returns early and leaves
 * the caller's `keys` untouched.
 */
#include "drivers/saved_state.h"

#include <cstring>

namespace drivers {

bool SavedState::save(uint64_t at, const bool (&keys)[256]) {
    slot = saveSnapshot(snapshot) ? at : NONE;
    std::memcpy(keysDown, keys, sizeof keysDown);
    return slot != NONE;
}

bool SavedState::restore(bool (&keys)[256]) const {
    if (!restoreSnapshot(snapshot)) return false;
    std::memcpy(keys, keysDown, sizeof keysDown);
    return true;
}

}  // namespace drivers
