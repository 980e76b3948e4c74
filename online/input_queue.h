// The keys of both players of an online session, slot by slot. This
// machine's player's keys are made at any time (press) and taken into a
// slot at a time as the session begins that slot less the input delay;
// the other player's come over the network, in any order, and are taken
// in slot order. What the queue holds of a slot is confirmed; the other
// player's keys of a slot it does not hold yet are guessed by the session
// as nothing new (keys held stay held). When keys come for a slot already
// run on that guess and they are not nothing, the guess was wrong: the
// queue keeps the first such slot until the session has gone back to it.
#pragma once

#include <cstdint>
#include <vector>

#include "online/protocol.h"
#include "script/script.h"

namespace online {

class InputQueue {
public:
    static constexpr uint64_t NONE = UINT64_MAX;

    // `localPlayer` 0 or 1. The first `delay` slots of this machine's
    // player have no keys: nobody could have pressed any.
    InputQueue(int localPlayer, uint32_t delay);

    // A key (a virtual key) of this machine's player's made now: it goes
    // into the next slot taken. False, and dropped, when it is no shared key
    // of the player's (online/keys.h), a repeat of a key held or a key let
    // go twice, a ninth change in one slot, or after the player's Escape.
    bool press(uint32_t key, bool down);
    // Takes what was made since into this machine's player's next slot
    // (nothing, when `nothing`: past the session's end, say). True when
    // the slot holds the player's Escape, which is where the player
    // leaves: nothing after it in that slot or any later one.
    bool take(bool nothing);

    // The other player's keys of the slots from `first` on, as a packet
    // brought them. Only the next slot not held is taken, then the one
    // after it: after a gap nothing is (it comes again), nor after the
    // other's Escape. `now` is the slot under way: slots before it were
    // run on a guess. Returns how many slots differ from those already
    // held (not believed).
    size_t receive(uint64_t first, const SlotKeys* slots, size_t count, uint64_t now);

    int localPlayer() const { return local_; }
    // Slots of `player`'s held: all below this.
    uint64_t known(int player) const { return keys_[player].size(); }
    const SlotKeys& keys(int player, uint64_t slot) const { return keys_[player][slot]; }
    // The slot of `player`'s Escape, or NONE.
    uint64_t leaveSlot(int player) const { return leaveSlot_[player]; }
    // The first slot run on a wrong guess, or NONE.
    uint64_t firstWrong() const { return firstWrong_; }
    // The session has gone back to the first slot guessed wrong.
    void wentBack() { firstWrong_ = NONE; }

    // The events the game gets in `slot`: player 1's keys before player
    // 2's, on both machines alike; a player's keys not held yet are
    // nothing new.
    void events(uint64_t slot, std::vector<script::Event>& out) const;

private:
    int local_;
    int remote_;
    std::vector<SlotKeys> keys_[2];  // by slot, as far as known
    SlotKeys pending_;               // made since the last slot taken
    bool held_[256] = {};            // by the keys taken so far
    uint64_t leaveSlot_[2] = {NONE, NONE};
    uint64_t firstWrong_ = NONE;
};

}  // namespace online
