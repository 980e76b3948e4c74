/*
 * Places each slot's state by its remainder, so a newer slot takes an older one's place and the
 * slot number inside tells which is there.
 */
#include "online/state_ring.h"

#include <cstring>

namespace online {

StateRing::StateRing(size_t size) {
    for (size_t i = 0; i < size; ++i) kept_.push_back(std::make_unique<Kept>());
}

StateRing::~StateRing() = default;

bool StateRing::save(uint64_t slot, const bool (&keysDown)[256], uint32_t clock) {
    Kept& kept = *kept_[slot % kept_.size()];
    const bool saved = kept.state.save(slot, keysDown);
    plat::saveGameVoices(kept.voices);
    kept.clock = clock;
    return saved;
}

void StateRing::forget(uint64_t slot) {
    drivers::SavedState& state = kept_[slot % kept_.size()]->state;
    if (state.slot == slot) state.slot = NONE;
}

uint64_t StateRing::keptAtOrBefore(uint64_t slot, uint64_t oldest) const {
    for (uint64_t s = slot; s >= oldest && slot - s < kept_.size(); --s) {
        if (kept_[s % kept_.size()]->state.slot == s) return s;
        // `s` is unsigned: one step below 0 it would wrap to the largest value and still pass `s
        // >= oldest`.
        if (s == 0) break;
    }
    return NONE;
}

bool StateRing::restore(uint64_t slot, bool (&keysDown)[256], uint32_t& clock) const {
    const Kept& kept = *kept_[slot % kept_.size()];
    // Held apart until both restores succeed, so a failure leaves the caller's keys and clock as
    // they were.
    bool keys[256];
    if (kept.state.slot != slot || !kept.state.restore(keys) || !plat::restoreGameVoices(kept.voices))
        return false;
    std::memcpy(keysDown, keys, sizeof keys);
    clock = kept.clock;
    return true;
}

}  // namespace online
