#include "online/session.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/startup.h"
#include "online/keys.h"
#include "platform/window.h"
#include "sound/effects.h"
#include "drivers/slot_driver.h"

namespace online {
namespace {

// Kept states: room for every slot that can be gone back to, and more.
constexpr size_t RING = 2 * MAX_PREDICTED;
// The other side may not run further ahead of this one than this.
constexpr uint64_t MAX_AHEAD = 64;

// The effects F2 switches: shots, bounces, hits, explosions.
bool isEffect(const plat::SoundBuffer* buffer) {
    SoundObject* const effects[] = {sndShoot, sndHit, sndBounce, sndBounce2, sndExplode};
    for (const SoundObject* object : effects) {
        if (object == nullptr) continue;
        for (int32_t i = 0; i < object->bufferCount; ++i)
            if (object->buffers[i] == buffer) return true;
    }
    return false;
}

}  // namespace

struct Session::Saved {
    uint64_t slot = UINT64_MAX;
    Snapshot snapshot;
    std::vector<plat::GameVoiceState> voices;
    uint32_t clock = 0;
    bool keysDown[256] = {};
};

Session::Session(int localPlayer, uint32_t delay, SessionHost& host, Transport* transport)
    : local_(localPlayer), remote_(1 - localPlayer), delay_(std::min(delay, MAX_DELAY)),
      host_(host), transport_(transport) {
    for (size_t i = 0; i < RING; ++i) ring_.push_back(std::make_unique<Saved>());
    // The first slots of the delay have no keys: nobody could have pressed any.
    keys_[local_].assign(delay_, SlotKeys{});
    if (!transport_) keys_[remote_].assign(delay_, SlotKeys{});
    plat::setSoundGate(this);
}

Session::~Session() {
    if (plat::soundGate() == this) plat::setSoundGate(nullptr);
}

void Session::setSyncTest(uint32_t depth, std::function<void(uint64_t, uint64_t)> checked) {
    syncDepth_ = std::min<uint32_t>(depth, MAX_PREDICTED);
    syncChecked_ = std::move(checked);
}

void Session::localKey(int player, uint32_t key, bool down) {
    if (player < 0 || player > 1 || (transport_ && player != local_)) return;
    if (!sharedKey(player, key) || leaveSlot_[player] != UINT64_MAX) return;
    SlotKeys& keys = pending_[player];
    // A key held is held: its repeats say nothing new; a key let go twice neither.
    bool held = held_[player][key];
    for (uint8_t i = 0; i < keys.count; ++i)
        if (keys.changes[i].key == key) held = keys.changes[i].down;
    if (held == down) return;
    if (keys.count == MAX_SLOT_KEYS) return;  // a ninth change in 15 ms waits for nobody
    keys.changes[keys.count++] = {static_cast<uint8_t>(key), down};
}

bool Session::look(bool wait) {
    if (end_ != SessionEnd::None) return false;
    if (!started_) {
        started_ = true;
        startMicros_ = host_.microseconds();
        lastHeardMicros_ = startMicros_;
        beginSlot();
        return boundary_.hasPosted();
    }
    if (wait) {
        // The shared game is never inactive, whatever the host's focus did.
        plat::PostMessageA(mainWindow, plat::WM_ACTIVATEAPP, 1, 0);
        return true;
    }
    if (!boundary_.look(false)) return false;
    endSlot();
    ++slot_;
    beginSlot();
    return boundary_.hasPosted();
}

void Session::beginSlot() {
    boundary_.begin(false);
    if (rollbackStart_ != 0 && slot_ == replayUntil_) {
        stats_.rollbackMicros.push_back(
            static_cast<uint32_t>(host_.microseconds() - rollbackStart_));
        rollbackStart_ = 0;
    }
    if (!fast() && !advance()) return;
    heardThisRun_.clear();
    save();
    post();
}

void Session::endSlot() {
    plat::advanceGameVoices(SLOT_MILLISECONDS);
    Record& record = records_[slot_];
    const bool due = (slot_ + 1) % HASH_EVERY == 0;
    record.hashed = due || syncChecked_;
    if (record.hashed) {
        // The sync test's hashes of every slot are the test's, not the
        // rollback's: they are left out of its time.
        const uint64_t before = due ? 0 : host_.microseconds();
        record.hash = stateHash();
        if (!due && rollbackStart_ != 0) rollbackStart_ += host_.microseconds() - before;
    }
    if (syncChecked_) syncChecked_(slot_, record.hash);
    host_.slotRan(slot_, record.line);
    ++stats_.slotsRun;
}

uint32_t Session::silenceMs() const {
    return static_cast<uint32_t>((host_.microseconds() - lastHeardMicros_) / 1000);
}

void Session::serviceFor(uint32_t milliseconds) {
    if (!transport_) {
        if (milliseconds) host_.sleep(milliseconds * 1000);
        return;
    }
    transport_->service(milliseconds, [this](const uint8_t* data, size_t size) { receive(data, size); });
}

bool Session::advance() {
    if (transport_ && slot_ == 0 && local_ == 0 && startMicros_ != 0 && !startedEven_) {
        // The WELCOME takes half a round trip to reach the other side, which
        // starts when it comes: the host starts as much later, so that the
        // two begin even and nobody waits at the first slots.
        startedEven_ = true;
        // (ENet's first estimate is a default of 500 ms: at most 100 ms is waited.)
        const uint64_t until =
            host_.microseconds() + std::min<uint32_t>(transport_->roundTripMs(), 200) * 500ull;
        while (host_.microseconds() < until) {
            host_.pumpHost();
            serviceFor(1);
        }
        startMicros_ = host_.microseconds();
    }
    if (transport_) {
        // This slot is due at its time, stretched by what keeping even took.
        uint64_t due = startMicros_ + slot_ * SLOT_MICROSECONDS + stretchMicros_;
        uint64_t now = host_.microseconds();
        // After a stall the slots go on from now: they do not rush to catch up.
        if (now > due + 3 * SLOT_MICROSECONDS) {
            stretchMicros_ += now - due;
            due = now;
        }
        while ((now = host_.microseconds()) < due) {
            host_.pumpHost();
            const uint64_t left = due - now;
            if (left >= 1000) serviceFor(1);
            else host_.sleep(static_cast<uint32_t>(left));
        }
        // A machine that runs ahead of the other gives it a fraction of a tick.
        const double ahead = (localAdvantage_ - remoteAdvantage_) / 2;
        if (ahead > 0.5) stretchMicros_ += 2000;
    }
    sample();
    if (transport_) sendKeys();

    uint64_t lastSent = host_.microseconds();
    for (;;) {
        host_.pumpHost();
        serviceFor(0);
        if (firstWrong_ < slot_) {
            rollBack(firstWrong_);
            return true;
        }
        if (!transport_ && syncDepth_ > 0 && slot_ > lastForced_) {
            lastForced_ = slot_;
            rollBack(slot_ - std::min<uint64_t>(syncDepth_, slot_));
            return true;
        }
        if (outOfStep_) {
            endAtFinal(SessionEnd::OutOfStep);
            return false;
        }
        if (slot_ == leaveSlot_[remote_]) {
            emitFinal(slot_);
            std::vector<script::Event> events;
            mergedEvents(slot_, events);
            finishDemo(slot_ > 0 ? slot_ - 1 : UINT64_MAX, slot_ + 1, &events);
            finish(SessionEnd::OtherLeft);
            return false;
        }
        const bool leaving = slot_ == leaveSlot_[local_];
        const bool last = lastSlot_ != 0 && slot_ >= lastSlot_;
        const uint64_t remoteKnown = known(remote_);
        bool ready = slot_ < remoteKnown + MAX_PREDICTED;
        if (leaving) ready = remoteKnown > slot_;
        if (last) ready = remoteKnown >= slot_;
        // What is known is enough, even when the other side has gone meanwhile.
        if (ready) break;
        if (transport_ && (!transport_->connected() || silenceMs() > LOST_AFTER_MS)) {
            // Leaving anyway: the demo is kept only if it is whole.
            if (leaving) break;
            endAtFinal(otherLeaving_ ? SessionEnd::OtherLeft : SessionEnd::Lost);
            return false;
        }
        if (!stalled_) {
            stalled_ = true;
            stallSince_ = host_.microseconds();
            // Waiting at the end for the last keys stalls no play.
            if (!leaving && !last) ++stats_.stalledSlots;
        }
        // A machine leaving does not wait for ever for the last keys.
        if (leaving && host_.microseconds() - stallSince_ > PARTING_MS * 1000ull) break;
        if (host_.microseconds() - lastSent >= SLOT_MICROSECONDS) {
            sendKeys();
            lastSent = host_.microseconds();
        }
        serviceFor(1);
    }
    stalled_ = false;
    uint64_t bothKnow = std::min({slot_, known(0), known(1)});
    // The sync test goes back over slots both players' keys are known for:
    // they are final only once it will not go back to them.
    const uint64_t finalNow = transport_ ? bothKnow : bothKnow - std::min<uint64_t>(bothKnow, syncDepth_);
    emitFinal(finalNow);

    const bool leaving = slot_ == leaveSlot_[local_];
    if (leaving || (lastSlot_ != 0 && slot_ >= lastSlot_)) {
        std::vector<script::Event> events;
        if (leaving) mergedEvents(slot_, events);
        emitFinal(bothKnow);
        if (bothKnow == slot_)
            finishDemo(slot_ > 0 ? slot_ - 1 : UINT64_MAX, leaving ? slot_ + 1 : slot_, &events);
        else if (demo_) demo_->abandon();
        // The other side gets the last keys before this side goes.
        const uint64_t wanted = leaving ? slot_ + 1 : slot_;
        const uint64_t since = host_.microseconds();
        while (transport_ && transport_->connected() && remoteReceived_ < wanted &&
               host_.microseconds() - since < PARTING_MS * 1000ull) {
            sendKeys();
            serviceFor(5);
        }
        finish(leaving ? SessionEnd::Left : SessionEnd::Finished);
        if (leaving) return true;  // the Escape goes to the game, which ends
        plat::PostMessageA(mainWindow, plat::WM_CLOSE, 0, 0);
        boundary_.posted();
        return false;
    }
    return true;
}

void Session::sample() {
    const uint64_t target = slot_ + delay_;
    for (int player = 0; player < 2; ++player) {
        if (transport_ && player != local_) continue;
        if (known(player) != target) continue;  // taken already, before a rollback
        if (player == local_ || !transport_) host_.sampling(target);
        SlotKeys keys = pending_[player];
        pending_[player] = SlotKeys{};
        if (lastSlot_ != 0 && target >= lastSlot_) keys = SlotKeys{};
        if (leaveSlot_[player] != UINT64_MAX) keys = SlotKeys{};
        for (uint8_t i = 0; i < keys.count; ++i) {
            held_[player][keys.changes[i].key] = keys.changes[i].down;
            if (keys.changes[i].key == plat::VK_ESCAPE && keys.changes[i].down &&
                leaveSlot_[player] == UINT64_MAX) {
                leaveSlot_[player] = target;
                keys.count = i + 1;  // nothing after it
                if (transport_) {
                    Packet leave;
                    leave.kind = Kind::Leave;
                    leave.slot = static_cast<uint32_t>(target);
                    transport_->send(encodePacket(leave), true);
                }
            }
        }
        keys_[player].push_back(keys);
    }
}

void Session::sendKeys() {
    const uint64_t have = known(local_);
    if (have == 0) return;
    Packet p;
    p.kind = Kind::Keys;
    uint64_t first = std::min(remoteReceived_, have - 1);
    const uint64_t count = std::min<uint64_t>(have - first, MAX_PACKET_SLOTS);
    p.first = static_cast<uint32_t>(first);
    p.slotCount = static_cast<uint8_t>(count);
    for (uint64_t i = 0; i < count; ++i) p.slots[i] = keys_[local_][first + i];
    p.received = static_cast<uint32_t>(known(remote_));
    // How far this side runs ahead of the slot the other's newest keys
    // were sent at. Both sides see the other through the same latency, so
    // half the difference of the two is how far apart they really are,
    // without trusting any estimate of the round trip.
    const double remoteSent = static_cast<double>(known(remote_)) - delay_ - 1;
    const double advantage = static_cast<double>(slot_) - remoteSent;
    localAdvantage_ = localAdvantage_ * 0.9 + advantage * 0.1;
    p.advantage = static_cast<int8_t>(std::clamp(std::lround(advantage), -100L, 100L));
    transport_->send(encodePacket(p), false);
    ++stats_.packetsSent;
}

void Session::receive(const uint8_t* data, size_t size) {
    Packet p;
    std::string why;
    if (!parsePacket(data, size, remote_, p, why)) {
        ++stats_.dropped;
        return;
    }
    switch (p.kind) {
        case Kind::Keys:
            // Acknowledging keys never sent, or keys far ahead: not a peer of ours.
            if (p.received > known(local_) || p.first > slot_ + MAX_AHEAD) {
                ++stats_.dropped;
                return;
            }
            remoteReceived_ = std::max<uint64_t>(remoteReceived_, p.received);
            remoteAdvantage_ = remoteAdvantage_ * 0.9 + p.advantage * 0.1;
            takeKeys(remote_, p.first, p.slots, p.slotCount);
            if (!heardFirstKeys_ && known(remote_) > delay_) startEvenWith(known(remote_) - delay_ - 1);
            break;
        case Kind::Hash: {
            remoteHashes_[p.slot] = p.hash;
            auto mine = localHashes_.find(p.slot);
            if (mine != localHashes_.end() && mine->second != p.hash && !outOfStep_) {
                outOfStep_ = true;
                outOfStepSlot_ = p.slot;
            }
            // Only the recent ones are worth keeping.
            while (remoteHashes_.size() > 64) remoteHashes_.erase(remoteHashes_.begin());
            break;
        }
        case Kind::Leave:
            otherLeaving_ = true;
            break;
        default:
            ++stats_.dropped;  // a handshake after the handshake
            return;
    }
    ++stats_.packetsReceived;
    lastHeardMicros_ = host_.microseconds();
}

void Session::startEvenWith(uint64_t otherSlot) {
    heardFirstKeys_ = true;
    // The other side began `otherSlot` when it sent these keys, half a
    // round trip ago. Where this side began that slot before (the WELCOME
    // that starts the one who joined had to be sent again over a lossy
    // link, say), it waits the difference now, at once: left to the time
    // synchronisation, a start that far apart would take seconds of deep
    // rollbacks to even out.
    const uint64_t now = host_.microseconds();
    const uint64_t halfTrip = transport_->roundTripMs() * 500ull;
    if (now < halfTrip) return;
    const uint64_t otherBegan = now - halfTrip;
    const uint64_t mineBegan = startMicros_ + otherSlot * SLOT_MICROSECONDS + stretchMicros_;
    if (otherBegan > mineBegan + SLOT_MICROSECONDS / 2) stretchMicros_ += otherBegan - mineBegan;
}

void Session::takeKeys(int player, uint64_t first, const SlotKeys* slots, size_t count) {
    bool stale = true;
    for (size_t i = 0; i < count; ++i) {
        const uint64_t slot = first + i;
        const uint64_t have = known(player);
        if (slot < have) {
            // Keys that differ from those already had are not believed.
            if (!(keys_[player][slot] == slots[i])) ++stats_.dropped;
            continue;
        }
        if (slot > have) break;  // a gap: what follows comes again
        if (leaveSlot_[player] != UINT64_MAX) break;  // nothing after the Escape
        stale = false;
        keys_[player].push_back(slots[i]);
        for (uint8_t k = 0; k < slots[i].count; ++k)
            if (slots[i].changes[k].key == plat::VK_ESCAPE && slots[i].changes[k].down)
                leaveSlot_[player] = slot;
        // Run already with a guess of nothing new: was it right?
        if (slot < slot_ && slots[i].count != 0) firstWrong_ = std::min(firstWrong_, slot);
    }
    (void)stale;
}

uint64_t Session::keptAtOrBefore(uint64_t slot) const {
    for (uint64_t s = slot; s >= finalThrough_ && slot - s < RING; --s) {
        if (ring_[s % RING]->slot == s) return s;
        if (s == 0) break;
    }
    return UINT64_MAX;
}

void Session::rollBack(uint64_t to) {
    firstWrong_ = UINT64_MAX;
    // The nearest state kept at or before the slot: the slots between are
    // known on both sides, and run again as well.
    const uint64_t from = keptAtOrBefore(to);
    Saved* saved = from == UINT64_MAX ? nullptr : ring_[from % RING].get();
    if (!saved || !restoreSnapshot(saved->snapshot) || !plat::restoreGameVoices(saved->voices)) {
        // Cannot happen with the states kept; should it, the machines part here.
        outOfStep_ = true;
        outOfStepSlot_ = to;
        return;
    }
    host_.setGameClock(saved->clock);
    std::memcpy(keysDown_, saved->keysDown, sizeof keysDown_);
    ++stats_.rollbacks;
    stats_.depths.push_back(static_cast<uint32_t>(slot_ - from));
    rollbackStart_ = host_.microseconds();
    // Never past the other's Escape: the session ends there.
    replayUntil_ = std::min(slot_, leaveSlot_[remote_]);
    slot_ = from;
    if (replayUntil_ <= slot_) rollbackStart_ = 0;
}

void Session::save() {
    Saved& saved = *ring_[slot_ % RING];
    if (transport_) {
        // Only a slot whose keys are not all known can be gone back to:
        // what arrives later is for later slots. A run again keeps every
        // other one of them (a rollback then starts at most a slot early),
        // so that a rollback of 8 slots keeps 4 states, not 8.
        const uint64_t both = std::min(known(0), known(1));
        const bool keep = fast() ? slot_ >= both && (slot_ - both) % 2 == 0 : slot_ + 1 >= both;
        if (!keep) {
            if (saved.slot == slot_) saved.slot = UINT64_MAX;  // of a run before this one
            return;
        }
    }
    saved.slot = saveSnapshot(saved.snapshot) ? slot_ : UINT64_MAX;
    plat::saveGameVoices(saved.voices);
    saved.clock = host_.gameClock();
    std::memcpy(saved.keysDown, keysDown_, sizeof keysDown_);
}

void Session::mergedEvents(uint64_t slot, std::vector<script::Event>& events) const {
    events.clear();
    // Player 1's keys before player 2's, on both machines alike.
    for (int player = 0; player < 2; ++player) {
        if (slot >= known(player)) continue;  // not come: guessed as nothing new
        const SlotKeys& keys = keys_[player][slot];
        for (uint8_t i = 0; i < keys.count; ++i)
            events.push_back({slot, keys.changes[i].down ? script::EventKind::KeyDown
                                                         : script::EventKind::KeyUp,
                              keys.changes[i].key, 0});
    }
}

void Session::post() {
    Record& record = records_[slot_];
    mergedEvents(slot_, record.events);
    bool posted = false;
    for (const script::Event& e : record.events)
        posted = drivers::postEvent(e, keysDown_) || posted;
    boundary_.begin(posted);
}

void Session::emitFinal(uint64_t through) {
    // Never past the last state kept (or the game where it stands): a
    // rollback must find one at or after the final slots.
    if (transport_ && through < slot_) {
        const uint64_t kept = keptAtOrBefore(through);
        through = kept == UINT64_MAX ? finalThrough_ : kept;
    }
    for (uint64_t slot = finalThrough_; slot < through; ++slot) {
        auto found = records_.find(slot);
        if (found == records_.end()) continue;
        const Record& record = found->second;
        if (demo_ && !demo_->failed()) {
            for (const script::Event& e : record.events)
                if (!demo_->event(e)) demoFailure_ = demo_->message();
            if (script::demoCheckDue(slot) && record.hashed) {
                if (!demo_->check(slot, record.hash)) demoFailure_ = demo_->message();
                demoChecked_ = slot;
            }
        }
        host_.slotFinal(slot, record.line);
        if (transport_ && (slot + 1) % HASH_EVERY == 0 && record.hashed) {
            Packet p;
            p.kind = Kind::Hash;
            p.slot = static_cast<uint32_t>(slot);
            p.hash = record.hash;
            transport_->send(encodePacket(p), true);
            localHashes_[slot] = record.hash;
            auto theirs = remoteHashes_.find(slot);
            if (theirs != remoteHashes_.end() && theirs->second != record.hash && !outOfStep_) {
                outOfStep_ = true;
                outOfStepSlot_ = slot;
            }
            while (localHashes_.size() > 64) localHashes_.erase(localHashes_.begin());
        }
        records_.erase(found);
        heard_.erase(slot);
    }
    finalThrough_ = std::max(finalThrough_, through);
}

void Session::finishDemo(uint64_t lastSlot, uint64_t ticks, const std::vector<script::Event>* closing) {
    if (!demo_ || demo_->failed()) return;
    // The check of the slot before the one that ends the session comes
    // before that slot's keys, as the replay tool writes it.
    if (lastSlot != UINT64_MAX && demoChecked_ != lastSlot) {
        if (!demo_->check(lastSlot, stateHash())) demoFailure_ = demo_->message();
        demoChecked_ = lastSlot;
    }
    if (closing)
        for (const script::Event& e : *closing)
            if (!demo_->failed() && !demo_->event(e)) demoFailure_ = demo_->message();
    if (!demo_->failed() && !demo_->finish(ticks)) demoFailure_ = demo_->message();
}

void Session::endAtFinal(SessionEnd why) {
    uint64_t at = std::min({slot_, known(0), known(1), firstWrong_});
    at = std::max(at, finalThrough_);
    if (at < slot_) {
        const uint64_t kept = keptAtOrBefore(at);
        if (kept != UINT64_MAX) at = kept;
    }
    emitFinal(at);
    if (at < slot_) {
        // Put the game back where both machines last agreed.
        Saved& saved = *ring_[at % RING];
        if (saved.slot == at && restoreSnapshot(saved.snapshot)) {
            plat::restoreGameVoices(saved.voices);
            host_.setGameClock(saved.clock);
            slot_ = at;
        }
    }
    if (slot_ == at) finishDemo(at > 0 ? at - 1 : UINT64_MAX, at);
    else if (demo_) demo_->abandon();
    finish(why);
}

void Session::finish(SessionEnd why) {
    end_ = why;
    replayUntil_ = 0;
    if (transport_) transport_->close();
    if (plat::soundGate() == this) plat::setSoundGate(nullptr);
}

bool Session::heard(const plat::SoundCall& call) {
    if (!started_ || end_ != SessionEnd::None) return true;
    const uint64_t kind = uint64_t{call.id} << 1 | (call.play ? 1 : 0);
    const uint64_t nth = static_cast<uint64_t>(std::count(heardThisRun_.begin(), heardThisRun_.end(), kind));
    heardThisRun_.push_back(kind);
    const uint64_t key = kind << 16 | nth;
    std::vector<uint64_t>& played = heard_[slot_];
    if (std::find(played.begin(), played.end(), key) != played.end()) return false;
    played.push_back(key);
    ++(call.play ? stats_.soundsStarted : stats_.soundsStopped);
    return !(call.play && effectsOff_ && isEffect(call.buffer));
}

std::string Session::status() const {
    switch (end_) {
        case SessionEnd::OtherLeft: return "the other player left";
        case SessionEnd::Lost: return "connection lost";
        case SessionEnd::OutOfStep: return "out of step at slot " + std::to_string(outOfStepSlot_);
        case SessionEnd::Left:
        case SessionEnd::Finished: return {};
        case SessionEnd::None: break;
    }
    if (!transport_) return {};
    std::string line = "round trip " + std::to_string(transport_->roundTripMs()) + " ms";
    if (stalled_ && host_.microseconds() - stallSince_ > STALL_SHOWN_MS * 1000ull)
        line += "  waiting for the other player";
    return line;
}

}  // namespace online
