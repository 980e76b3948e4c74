// One state of the whole game kept at a slot's start, to be put back later:
// the game itself (app/snapshot.h) and the keys its window was last told
// were down, which the slots after it go on from. The online session keeps
// a ring of them to roll back to (online/state_ring.h), the playback one
// every few seconds of a demo to seek to (drivers/playback.h). What else
// each keeps beside a state stays with it: the sound as each has it (the
// session's buffers are bookkeeping behind the sound gate, the playback's
// play), the session's clock, the playback's packed pixels.
#pragma once

#include <cstdint>

#include "app/snapshot.h"

namespace drivers {

struct SavedState {
    static constexpr uint64_t NONE = UINT64_MAX;

    // The slot at whose start it was saved; NONE: it holds nothing.
    uint64_t slot = NONE;
    Snapshot snapshot{};
    bool keysDown[256] = {};

    // Keeps the game as it stands at the start of slot `at`, with the keys
    // held then; false (and `slot` NONE) when the game cannot be saved. A
    // state saved again keeps its memory, and copies only the surfaces that
    // changed since.
    bool save(uint64_t at, const bool (&keys)[256]);
    // Puts the game back as it was saved, and the keys held then into
    // `keys`; false, with nothing changed, when the game's surfaces are not
    // those saved.
    bool restore(bool (&keys)[256]) const;
};

}  // namespace drivers
