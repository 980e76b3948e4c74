#include "online/session.h"

#include <algorithm>

#include "app/snapshot.h"
#include "app/startup.h"
#include "drivers/slot_driver.h"
#include "platform/window.h"
#include "sound/effects.h"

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

Session::Session(int localPlayer, uint32_t delay, SessionProgram& program, Transport& transport)
    : local_(localPlayer), remote_(1 - localPlayer), delay_(std::min(delay, MAX_DELAY)),
      program_(program), transport_(transport), queue_(localPlayer, delay_), ring_(RING) {
    plat::setSoundGate(this);
}

Session::~Session() {
    if (plat::soundGate() == this) plat::setSoundGate(nullptr);
}

void Session::setSyncTest(uint32_t depth, std::function<void(uint64_t, uint64_t)> checked) {
    syncDepth_ = std::min<uint32_t>(depth, MAX_PREDICTED);
    syncChecked_ = std::move(checked);
}

bool Session::look(bool wait) {
    if (end_ != SessionEnd::None) return false;
    if (!started_) {
        started_ = true;
        lastHeardMicros_ = program_.microseconds();
        timing_.start(lastHeardMicros_);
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

void Session::localKey(uint32_t key, bool down) {
    if (key == plat::VK_ESCAPE && down) escapePressed_ = true;
    queue_.press(key, down);
}

void Session::beginSlot() {
    boundary_.begin(false);
    if (rollbackStart_ != 0 && slot_ == replayUntil_) {
        stats_.rollbackMicros.push_back(
            static_cast<uint32_t>(program_.microseconds() - rollbackStart_));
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
    record.hashed = due || syncTest();
    if (record.hashed) {
        // The sync test's hashes of every slot are the test's, not the
        // rollback's: they are left out of its time.
        const uint64_t before = due ? 0 : program_.microseconds();
        record.hash = stateHash();
        if (!due && rollbackStart_ != 0) rollbackStart_ += program_.microseconds() - before;
    }
    if (syncChecked_) syncChecked_(slot_, record.hash);
    program_.slotRan(slot_, record.line);
    ++stats_.slotsRun;
}

uint32_t Session::silenceMs() const {
    return static_cast<uint32_t>((program_.microseconds() - lastHeardMicros_) / 1000);
}

void Session::serviceFor(uint32_t milliseconds) {
    transport_.service(milliseconds, [this](const uint8_t* data, size_t size) { receive(data, size); });
}

bool Session::advance() {
    if (!syncTest()) pace();
    sample();
    sendKeys();
    switch (waitForKeys()) {
        case Wait::Ready: break;
        case Wait::WentBack: return true;
        case Wait::Ended: return false;
    }
    return settle();
}

void Session::pace() {
    if (slot_ == 0 && local_ == 0 && timing_.startingEven()) {
        // The WELCOME takes half a round trip to reach the other side, which
        // starts when it comes: the host starts as much later, so that the
        // two begin even and nobody waits at the first slots.
        // (ENet's first estimate is a default of 500 ms: at most 100 ms is waited.)
        const uint64_t until =
            program_.microseconds() + std::min<uint32_t>(transport_.roundTripMs(), 200) * 500ull;
        while (program_.microseconds() < until) {
            program_.pumpBackend();
            serviceFor(1);
        }
        timing_.start(program_.microseconds());
    }
    // This slot is due at its time, stretched by what keeping even took.
    uint64_t now = program_.microseconds();
    const uint64_t due = timing_.due(slot_, now);
    while ((now = program_.microseconds()) < due) {
        program_.pumpBackend();
        const uint64_t left = due - now;
        if (left >= 1000) serviceFor(1);
        else program_.sleep(static_cast<uint32_t>(left));
    }
    timing_.keepEven();
}

Session::Wait Session::waitForKeys() {
    uint64_t lastSent = program_.microseconds();
    for (;;) {
        program_.pumpBackend();
        serviceFor(0);
        if (queue_.firstWrong() < slot_) {
            rollBack(queue_.firstWrong());
            return Wait::WentBack;
        }
        if (syncDepth_ > 0 && slot_ > lastForced_) {
            lastForced_ = slot_;
            rollBack(slot_ - std::min<uint64_t>(syncDepth_, slot_));
            return Wait::WentBack;
        }
        if (outOfStep_) {
            endAtFinal(SessionEnd::OutOfStep);
            return Wait::Ended;
        }
        if (slot_ == queue_.leaveSlot(remote_)) {
            emitFinal(slot_);
            std::vector<script::Event> events;
            queue_.events(slot_, events);
            finishDemo(slot_ > 0 ? slot_ - 1 : UINT64_MAX, slot_ + 1, &events);
            finish(SessionEnd::OtherLeft);
            return Wait::Ended;
        }
        const bool leaving = slot_ == queue_.leaveSlot(local_);
        const bool last = lastSlot_ != 0 && slot_ >= lastSlot_;
        const uint64_t remoteKnown = known(remote_);
        bool ready = slot_ < remoteKnown + MAX_PREDICTED;
        if (leaving) ready = remoteKnown > slot_;
        if (last) ready = remoteKnown >= slot_;
        // What is known is enough, even when the other side has gone meanwhile.
        if (ready) break;
        if (!transport_.connected() || silenceMs() > LOST_AFTER_MS) {
            // Leaving anyway: the demo is kept only if it is whole.
            if (leaving) break;
            endAtFinal(otherLeaving_ ? SessionEnd::OtherLeft : SessionEnd::Lost);
            return Wait::Ended;
        }
        if (!stalled_) {
            stalled_ = true;
            stallSince_ = program_.microseconds();
            // Waiting at the end for the last keys stalls no play.
            if (!leaving && !last) ++stats_.stalledSlots;
        }
        // A machine leaving does not wait for ever for the last keys.
        if (leaving && program_.microseconds() - stallSince_ > PARTING_MS * 1000ull) break;
        // Escape while the line says the session waits: it ends here, at
        // the last slot both know, and the other side hears it is left.
        if (escapePressed_ && !leaving && !last && waitingShown()) {
            Packet leave;
            leave.kind = Kind::Leave;
            leave.slot = static_cast<uint32_t>(known(local_));
            transport_.send(encodePacket(leave), true);
            leftWaiting_ = true;
            endAtFinal(SessionEnd::Left);
            return Wait::Ended;
        }
        program_.waiting(static_cast<uint32_t>((program_.microseconds() - stallSince_) / 1000));
        if (program_.microseconds() - lastSent >= SLOT_MICROSECONDS) {
            sendKeys();
            lastSent = program_.microseconds();
        }
        serviceFor(1);
    }
    stalled_ = false;
    return Wait::Ready;
}

bool Session::settle() {
    const uint64_t bothKnow = std::min({slot_, known(0), known(1)});
    // The sync test goes back over slots both players' keys are known for:
    // they are final only once it will not go back to them.
    emitFinal(bothKnow - std::min<uint64_t>(bothKnow, syncDepth_));

    const bool leaving = slot_ == queue_.leaveSlot(local_);
    if (!leaving && (lastSlot_ == 0 || slot_ < lastSlot_)) return true;
    std::vector<script::Event> events;
    if (leaving) queue_.events(slot_, events);
    emitFinal(bothKnow);
    if (bothKnow == slot_)
        finishDemo(slot_ > 0 ? slot_ - 1 : UINT64_MAX, leaving ? slot_ + 1 : slot_, &events);
    else if (demo_) demo_->abandon();
    // The other side gets the last keys before this side goes.
    const uint64_t wanted = leaving ? slot_ + 1 : slot_;
    const uint64_t since = program_.microseconds();
    while (transport_.connected() && remoteReceived_ < wanted &&
           program_.microseconds() - since < PARTING_MS * 1000ull) {
        sendKeys();
        serviceFor(5);
    }
    finish(leaving ? SessionEnd::Left : SessionEnd::Finished);
    if (leaving) return true;  // the Escape goes to the game, which ends
    plat::PostMessageA(mainWindow, plat::WM_CLOSE, 0, 0);
    boundary_.posted();
    return false;
}

void Session::sample() {
    const uint64_t target = slot_ + delay_;
    if (known(local_) != target) return;  // taken already, before a rollback
    program_.sampling(target);
    if (!queue_.take(lastSlot_ != 0 && target >= lastSlot_)) return;
    Packet leave;
    leave.kind = Kind::Leave;
    leave.slot = static_cast<uint32_t>(target);
    transport_.send(encodePacket(leave), true);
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
    for (uint64_t i = 0; i < count; ++i) p.slots[i] = queue_.keys(local_, first + i);
    p.received = static_cast<uint32_t>(known(remote_));
    p.advantage = timing_.measure(slot_, known(remote_), delay_);
    transport_.send(encodePacket(p), false);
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
            timing_.heard(p.advantage);
            stats_.dropped += queue_.receive(p.first, p.slots, p.slotCount, slot_);
            // The other side began the slot of its newest keys when it sent
            // them, half a round trip ago.
            if (!timing_.heardFirstKeys() && known(remote_) > delay_)
                timing_.firstKeys(known(remote_) - delay_ - 1, program_.microseconds(),
                                  transport_.roundTripMs() * 500ull);
            break;
        case Kind::Hash: {
            // Only a slot both sides hash, and one the sender can have made
            // final: one whose keys of this side's it has (and not far
            // beyond its own this side holds). Anything else is no hash of a
            // peer's, and is not kept.
            if ((p.slot + 1) % HASH_EVERY != 0 || p.slot >= known(local_) ||
                p.slot > known(remote_) + MAX_AHEAD) {
                ++stats_.dropped;
                ++stats_.hashesRefused;
                return;
            }
            auto mine = localHashes_.find(p.slot);
            if (mine != localHashes_.end()) {
                if (mine->second != p.hash) outOfStepAt(p.slot);
            } else if (p.slot >= finalThrough_) {
                // Compared when this side's is made. A second hash for the
                // slot that differs from the first is out of step as well.
                auto [theirs, fresh] = remoteHashes_.emplace(p.slot, p.hash);
                if (!fresh && theirs->second != p.hash) outOfStepAt(p.slot);
            }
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
    lastHeardMicros_ = program_.microseconds();
}

void Session::outOfStepAt(uint64_t slot) {
    if (outOfStep_) return;
    outOfStep_ = true;
    outOfStepSlot_ = slot;
    hashDiffers_ = true;
}

void Session::rollBack(uint64_t to) {
    queue_.wentBack();
    // The nearest state kept at or before the slot: the slots between are
    // known on both sides, and run again as well.
    const uint64_t from = keptAtOrBefore(to);
    uint32_t clock = 0;
    if (from == StateRing::NONE || !ring_.restore(from, keysDown_, clock)) {
        // Cannot happen with the states kept; should it, the machines part here.
        outOfStep_ = true;
        outOfStepSlot_ = to;
        return;
    }
    program_.setGameClock(clock);
    ++stats_.rollbacks;
    stats_.depths.push_back(static_cast<uint32_t>(slot_ - from));
    rollbackStart_ = program_.microseconds();
    // Never past the other's Escape: the session ends there.
    replayUntil_ = std::min(slot_, queue_.leaveSlot(remote_));
    slot_ = from;
    if (replayUntil_ <= slot_) rollbackStart_ = 0;
}

void Session::save() {
    // The sync test goes back anywhere: it keeps every slot's state.
    if (syncDepth_ == 0) {
        // Only a slot whose keys are not all known can be gone back to:
        // what arrives later is for later slots. A run again keeps every
        // other one of them (a rollback then starts at most a slot early),
        // so that a rollback of 8 slots keeps 4 states, not 8.
        const uint64_t both = std::min(known(0), known(1));
        const bool keep = fast() ? slot_ >= both && (slot_ - both) % 2 == 0 : slot_ + 1 >= both;
        if (!keep) {
            ring_.forget(slot_);  // of a run before this one
            return;
        }
    }
    ring_.save(slot_, keysDown_, program_.gameClock());
}

void Session::post() {
    Record& record = records_[slot_];
    queue_.events(slot_, record.events);
    bool posted = false;
    for (const script::Event& e : record.events)
        posted = drivers::postEvent(e, keysDown_) || posted;
    boundary_.begin(posted);
}

void Session::emitFinal(uint64_t through) {
    // Never past the last state kept (or the game where it stands): a
    // rollback must find one at or after the final slots.
    if (through < slot_) {
        const uint64_t kept = keptAtOrBefore(through);
        through = kept == StateRing::NONE ? finalThrough_ : kept;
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
        program_.slotFinal(slot, record.line);
        if ((slot + 1) % HASH_EVERY == 0 && record.hashed) {
            Packet p;
            p.kind = Kind::Hash;
            p.slot = static_cast<uint32_t>(slot);
            p.hash = record.hash;
            transport_.send(encodePacket(p), true);
            localHashes_[slot] = record.hash;
            auto theirs = remoteHashes_.find(slot);
            if (theirs != remoteHashes_.end()) {
                if (theirs->second != record.hash) outOfStepAt(slot);
                remoteHashes_.erase(theirs);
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
    uint64_t at = std::min({slot_, known(0), known(1), queue_.firstWrong()});
    at = std::max(at, finalThrough_);
    if (at < slot_) {
        const uint64_t kept = keptAtOrBefore(at);
        if (kept != StateRing::NONE) at = kept;
    }
    emitFinal(at);
    if (at < slot_) {
        // Put the game back where both machines last agreed.
        uint32_t clock = 0;
        if (ring_.restore(at, keysDown_, clock)) {
            program_.setGameClock(clock);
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
    transport_.close();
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
        case SessionEnd::OutOfStep:
            return "out of step at slot " + std::to_string(outOfStepSlot_) +
                   (hashDiffers_ ? ": player " + std::to_string(remote_ + 1) + "'s hash differs" : "");
        case SessionEnd::Left:
        case SessionEnd::Finished: return {};
        case SessionEnd::None: break;
    }
    if (waitingShown()) {
        // The seconds count on, so that the player sees the game is not hung.
        const uint64_t seconds = (program_.microseconds() - stallSince_) / 1000000;
        return "waiting for the other player " + std::to_string(seconds) + " s  (Esc leaves)";
    }
    return "round trip " + std::to_string(transport_.roundTripMs()) + " ms";
}

bool Session::waitingShown() const {
    // Waiting at the end for the last keys is no wait of play.
    const bool ending = slot_ == queue_.leaveSlot(local_) || (lastSlot_ != 0 && slot_ >= lastSlot_);
    return end_ == SessionEnd::None && stalled_ && !ending &&
           program_.microseconds() - stallSince_ > STALL_SHOWN_MS * 1000ull;
}

}  // namespace online
