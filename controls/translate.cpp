/*
 * Turns key and pad events into presses and releases of the game's keys by way of held_, the list
 * of what is held now and which virtual key each source pressed. keyCode or padCode resolves an
 * event to a code; press and release then send a message when the first source of a code goes down
 * or the last comes up. Pads need a player first: assign picks one from pads_, lastGuid_ and the
 * bindings, and input from a pad without one is dropped.
 */
#include "controls/translate.h"

#include <algorithm>

#include "controls/names.h"
#include "platform/window.h"

namespace controls {
namespace {

// Where a held thing came from: a key by the host's number, or one input of
// one pad.
constexpr uint64_t PAD_SOURCE = uint64_t{1} << 63;

uint64_t keySource(uint32_t physical) { return physical; }
// The pad's number starts at bit 8 and the input fills the low 8 bits, so an input must stay below
// 256. Pad 3, input 5 gives 0x305 with bit 63 set, which no 32-bit key number can reach.
uint64_t padSource(uint32_t pad, int input) {
    return PAD_SOURCE | (uint64_t{pad} << 8) | static_cast<uint64_t>(input);
}
bool fromPad(uint64_t source, uint32_t pad) {
    return (source & PAD_SOURCE) != 0 && ((source & ~PAD_SOURCE) >> 8) == pad;
}

}  // namespace

// Between the two thresholds the way before decides: 7000 stays 1 after 1, but is 0 after 0. A
// jump from 9000 to -9000 goes straight from 1 to -1, with no 0 in between.
int8_t axisWay(int8_t before, int32_t value) {
    if (before > 0 && value >= AXIS_RELEASE) return 1;
    if (before < 0 && value <= -AXIS_RELEASE) return -1;
    if (value >= AXIS_PRESS) return 1;
    if (value <= -AXIS_PRESS) return -1;
    return 0;
}

Translator::Translator(const Bindings& bindings) : bindings_(bindings) {}

void Translator::setBindings(const Bindings& bindings, KeyMessages& out) {
    while (!held_.empty()) release(held_.back().source, out);
    bindings_ = bindings;
    // Every pad loses its player before any is given one, since assign passes over players who
    // still have a pad. With the axes at 0, a stick still pushed counts as a new press at its next
    // event.
    for (Pad& pad : pads_) {
        pad.player = -1;
        std::fill(std::begin(pad.axes), std::end(pad.axes), int8_t{0});
    }
    for (Pad& pad : pads_) assign(pad);
}

uint32_t Translator::keyCode(int key, uint32_t ownCode) const {
    if (key != NO_KEY) {
        const Holder holder = keyHolder(bindings_, key);
        if (holder.found()) return gameKey(holder.player, holder.action);
    }
    return isActionKey(ownCode) ? VK_UNASSIGNED : ownCode;
}

uint32_t Translator::padCode(int player, int input) const {
    // Tested before the bindings, so start is F1 whatever is bound.
    if (input == PAD_START) return plat::VK_F1;
    const Holder holder = padInputHolder(bindings_, player, input);
    if (holder.found()) return gameKey(holder.player, holder.action);
    // A stick pushed where nothing is bound is no key; a button is one.
    return input < PAD_BUTTON_COUNT ? VK_UNASSIGNED : 0;
}

bool Translator::holding(uint32_t virtualKey) const {
    return std::any_of(held_.begin(), held_.end(),
                       [&](const Held& h) { return h.virtualKey == virtualKey; });
}

void Translator::press(uint64_t source, uint32_t virtualKey, KeyMessages& out) {
    if (!holding(virtualKey)) out.push_back({true, virtualKey, false});
    held_.push_back({source, virtualKey});
}

void Translator::release(uint64_t source, KeyMessages& out) {
    const auto found = std::find_if(held_.begin(), held_.end(),
                                    [&](const Held& h) { return h.source == source; });
    if (found == held_.end()) return;
    const uint32_t virtualKey = found->virtualKey;
    // Erased before holding is asked, so that this source no longer counts. With W and Keypad 8 on
    // one action, W up is silent while Keypad 8 is down.
    held_.erase(found);
    if (!holding(virtualKey)) out.push_back({false, virtualKey, false});
}

void Translator::keyDown(uint32_t physical, int key, uint32_t ownCode, KeyMessages& out) {
    const uint64_t source = keySource(physical);
    for (const Held& h : held_) {
        if (h.source == source) {
            // The repeat carries the code stored at the press, not one looked up anew.
            out.push_back({true, h.virtualKey, true});
            return;
        }
    }
    press(source, keyCode(key, ownCode), out);
}

void Translator::keyUp(uint32_t physical, int key, uint32_t ownCode, KeyMessages& out) {
    const uint64_t source = keySource(physical);
    const bool held = std::any_of(held_.begin(), held_.end(),
                                  [&](const Held& h) { return h.source == source; });
    if (held) {
        release(source, out);
        return;
    }
    // Pressed before anyone here saw it: its release still reaches the
    // game, as every release always did, unless that key is held.
    const uint32_t virtualKey = keyCode(key, ownCode);
    if (!holding(virtualKey)) out.push_back({false, virtualKey, false});
}

Translator::Pad* Translator::findPad(uint32_t pad) {
    for (Pad& p : pads_)
        if (p.id == pad) return &p;
    return nullptr;
}

const Translator::Pad* Translator::findPad(uint32_t pad) const {
    return const_cast<Translator*>(this)->findPad(pad);
}

// The pad must come in with player -1, as free looks at it too; it keeps -1 when no player takes
// it.
void Translator::assign(Pad& pad) {
    const auto free = [&](int player) {
        return std::none_of(pads_.begin(), pads_.end(),
                            [&](const Pad& p) { return p.player == player; });
    };
    const auto choice = [&](int player) { return bindings_.players[player].pad.choice; };
    const auto give = [&](int player) {
        pad.player = player;
        lastGuid_[player].clear();
    };
    // The player who named this pad, then the one it was pulled from; then
    // players who take the first pad and then the second, those who never
    // lost one before those waiting for their own to come back.
    for (int p = 0; p < PLAYER_COUNT; ++p)
        if (free(p) && choice(p) == PadChoice::guid && bindings_.players[p].pad.guid == pad.guid)
            return give(p);
    for (int p = 0; p < PLAYER_COUNT; ++p)
        if (free(p) && choice(p) != PadChoice::guid && choice(p) != PadChoice::none &&
            !lastGuid_[p].empty() && lastGuid_[p] == pad.guid)
            return give(p);
    // While waiting is false only players with an empty lastGuid_ match, so a second-pad player
    // who lost none goes before a first-pad player who did.
    for (bool waiting : {false, true})
        for (PadChoice wanted : {PadChoice::first, PadChoice::second})
            for (int p = 0; p < PLAYER_COUNT; ++p)
                if (free(p) && choice(p) == wanted && lastGuid_[p].empty() != waiting)
                    return give(p);
}

void Translator::padAdded(uint32_t pad, const std::string& guid, const std::string& name) {
    if (findPad(pad) != nullptr) return;
    pads_.push_back({pad, guid, name, -1, {}});
    assign(pads_.back());
}

void Translator::releasePad(uint32_t pad, KeyMessages& out) {
    // Backwards, because release erases the entry and shifts those after it.
    for (size_t i = held_.size(); i-- > 0;)
        if (fromPad(held_[i].source, pad)) release(held_[i].source, out);
}

void Translator::padRemoved(uint32_t pad, KeyMessages& out) {
    const Pad* found = findPad(pad);
    if (found == nullptr) return;
    releasePad(pad, out);
    if (found->player >= 0) lastGuid_[found->player] = found->guid;
    pads_.erase(pads_.begin() + (found - pads_.data()));
}

void Translator::padButton(uint32_t pad, int button, bool down, KeyMessages& out) {
    const Pad* found = findPad(pad);
    if (found == nullptr || found->player < 0 || button < 0 || button >= PAD_BUTTON_COUNT) return;
    const uint64_t source = padSource(pad, button);
    const bool held = std::any_of(held_.begin(), held_.end(),
                                  [&](const Held& h) { return h.source == source; });
    // A second down of a held button is dropped: unlike keys, pads send no repeats.
    if (!down) release(source, out);
    else if (!held) press(source, padCode(found->player, button), out);
}

void Translator::padAxis(uint32_t pad, int axis, int32_t value, KeyMessages& out) {
    Pad* found = findPad(pad);
    if (found == nullptr || found->player < 0 || axis < 0 || axis >= PAD_AXIS_COUNT) return;
    if (isTrigger(axis)) value = std::max(value, 0);  // a trigger pulls one way only
    int8_t& way = found->axes[axis];
    const int8_t now = axisWay(way, value);
    if (now == way) return;
    // The old direction goes up before the new one goes down; if it was bound to nothing, release
    // finds no entry and sends nothing. For a bound stick, 9000, 7000, 6000 gives a press,
    // nothing, then a release.
    if (way != 0) release(padSource(pad, padAxisInput(axis, way > 0)), out);
    way = now;
    if (now == 0) return;
    const int input = padAxisInput(axis, now > 0);
    if (const uint32_t code = padCode(found->player, input)) press(padSource(pad, input), code, out);
}

std::vector<PadInfo> Translator::pads() const {
    std::vector<PadInfo> out;
    for (const Pad& p : pads_) out.push_back({p.id, p.guid, p.name, p.player});
    return out;
}

// -1 both for a pad not plugged in and for one that is nobody's.
int Translator::playerOfPad(uint32_t pad) const {
    const Pad* found = findPad(pad);
    return found != nullptr ? found->player : -1;
}

}  // namespace controls
