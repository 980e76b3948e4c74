#include "online/input_queue.h"

#include <algorithm>

#include "online/keys.h"
#include "platform/window.h"

namespace online {
namespace {

bool holdsEscape(const SlotKeys& keys) {
    for (uint8_t i = 0; i < keys.count; ++i)
        if (keys.changes[i].key == plat::VK_ESCAPE && keys.changes[i].down) return true;
    return false;
}

}  // namespace

InputQueue::InputQueue(int localPlayer, uint32_t delay) : local_(localPlayer), remote_(1 - localPlayer) {
    keys_[local_].assign(delay, SlotKeys{});
}

bool InputQueue::press(uint32_t key, bool down) {
    if (!sharedKey(local_, key) || leaveSlot_[local_] != NONE) return false;
    // A key held is held: its repeats say nothing new; a key let go twice neither.
    bool held = held_[key];
    for (uint8_t i = 0; i < pending_.count; ++i)
        if (pending_.changes[i].key == key) held = pending_.changes[i].down;
    if (held == down) return false;
    if (pending_.count == MAX_SLOT_KEYS) return false;  // a ninth change in 15 ms waits for nobody
    pending_.changes[pending_.count++] = {static_cast<uint8_t>(key), down};
    return true;
}

bool InputQueue::take(bool nothing) {
    const uint64_t slot = known(local_);
    SlotKeys keys = pending_;
    pending_ = SlotKeys{};
    if (nothing || leaveSlot_[local_] != NONE) keys = SlotKeys{};
    bool leaves = false;
    for (uint8_t i = 0; i < keys.count; ++i) {
        held_[keys.changes[i].key] = keys.changes[i].down;
        if (keys.changes[i].key == plat::VK_ESCAPE && keys.changes[i].down) {
            leaveSlot_[local_] = slot;
            keys.count = i + 1;  // nothing after it
            leaves = true;
            break;
        }
    }
    keys_[local_].push_back(keys);
    return leaves;
}

size_t InputQueue::receive(uint64_t first, const SlotKeys* slots, size_t count, uint64_t now) {
    size_t refused = 0;
    for (size_t i = 0; i < count; ++i) {
        const uint64_t slot = first + i;
        const uint64_t have = known(remote_);
        if (slot < have) {
            // Keys that differ from those already had are not believed.
            if (!(keys_[remote_][slot] == slots[i])) ++refused;
            continue;
        }
        if (slot > have) break;  // a gap: what follows comes again
        if (leaveSlot_[remote_] != NONE) break;  // nothing after the Escape
        keys_[remote_].push_back(slots[i]);
        if (holdsEscape(slots[i])) leaveSlot_[remote_] = slot;
        // Run already with a guess of nothing new: was it right?
        if (slot < now && slots[i].count != 0) firstWrong_ = std::min(firstWrong_, slot);
    }
    return refused;
}

void InputQueue::events(uint64_t slot, std::vector<script::Event>& out) const {
    out.clear();
    for (int player = 0; player < 2; ++player) {
        if (slot >= known(player)) continue;  // not come: guessed as nothing new
        const SlotKeys& keys = keys_[player][slot];
        for (uint8_t i = 0; i < keys.count; ++i)
            out.push_back({slot, keys.changes[i].down ? script::EventKind::KeyDown : script::EventKind::KeyUp,
                           keys.changes[i].key, 0});
    }
}

}  // namespace online
