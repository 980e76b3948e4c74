// The states an online session can roll back to: the last few slots' at
// most, each where slot % SIZE says, with what the session keeps beside the
// game (drivers/saved_state.h): the sound buffers' bookkeeping behind the
// sound gate (platform/soft/sound_gate.h) and the game's clock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "drivers/saved_state.h"
#include "platform/soft/sound_gate.h"

namespace online {

class StateRing {
public:
    static constexpr uint64_t NONE = drivers::SavedState::NONE;

    // Room for `size` states.
    explicit StateRing(size_t size);
    ~StateRing();

    // Keeps the game as it stands at the start of `slot`, with the keys
    // held and the game's clock then (the sound as it is), in place of the
    // state kept `size` slots before. False when the game cannot be saved.
    bool save(uint64_t slot, const bool (&keysDown)[256], uint32_t clock);
    // The state of `slot` kept by an earlier run of it is not to be gone
    // back to.
    void forget(uint64_t slot);
    // The latest slot at or before `slot`, and not before `oldest`, whose
    // state is kept; NONE when there is none.
    uint64_t keptAtOrBefore(uint64_t slot, uint64_t oldest) const;
    // Puts the game back as it was at the start of `slot` (one kept), the
    // keys held into `keysDown` and the clock into `clock`; false when the
    // state is not kept or the game's surfaces or sound buffers are not
    // those saved.
    bool restore(uint64_t slot, bool (&keysDown)[256], uint32_t& clock) const;

private:
    struct Kept {
        drivers::SavedState state;
        std::vector<plat::GameVoiceState> voices;
        uint32_t clock = 0;
    };
    std::vector<std::unique_ptr<Kept>> kept_;
};

}  // namespace online
