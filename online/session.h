// An online game between two machines: both run the whole game, each
// feeding it its own player's keys at once and the other player's as they
// arrive over the network, guessed until then.
//
// The session drives its parts: the keys of both players slot by slot
// (online/input_queue.h), the states it can go back to (online/state_ring.h),
// the pace against the other machine (online/time_sync.h), and the other
// machine as packets (Transport: online/enet_link.h over the network,
// online/loopback.h in this process).
//
// The slots are the replay tool's (drivers/slot_driver.h): at each slot the
// keys of player 1 and then of player 2 go to the game's window as window
// messages, then the game ticks once. The game is kept active throughout,
// whatever the host's focus, so every slot ticks.
//
// Each machine sends its player's keys for slot s when it begins slot
// s - delay (the input delay), and runs each slot as soon as it is due with
// the other player's keys guessed where they have not come: keys held stay
// held, nothing new is pressed. When the real keys differ from the guess,
// the whole game is put back (app/snapshot.h) to the start of the first
// slot guessed wrong and the slots up to now run again at once, nothing
// shown; only the result is seen. At most MAX_PREDICTED slots are ever
// guessed: beyond that the game waits.
//
// Sound goes through the sound service's gate (platform/soft/sound_gate.h):
// the game's buffers are bookkeeping that is put back with the game, and the
// speakers play a slot's sounds at its first run; a run again plays only the
// sounds that no earlier run of the slot played, and a sound that the
// corrected past no longer has runs to its end.
//
// What is only this machine's stays here: its focus and its display (the
// program keeps them from the game), its F2 and F3, which switch the
// effects and swap the channels of what the speakers play (the game's
// soundEnabled and stereoSwap are never touched, so that both machines keep
// the same records), and auto-repeats of held keys (never sent).
//
// Every HASH_EVERY-th slot whose keys are known on both sides, each side
// sends its state hash; a mismatch ends the session on both with "out of
// step at slot N". Both machines write the session as a demo: the keys of
// both players merged, slot by slot, with the checks a demo has.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/soft/slot_boundary.h"
#include "online/input_queue.h"
#include "online/protocol.h"
#include "online/state_ring.h"
#include "online/time_sync.h"
#include "platform/soft/sound_gate.h"
#include "script/demo.h"
#include "script/script.h"

namespace online {

constexpr uint32_t MAX_PREDICTED = 8;
constexpr uint32_t HASH_EVERY = 32;
constexpr uint32_t DEFAULT_DELAY = 2;
// A stall is shown after this long; silence this long loses the connection.
constexpr uint32_t STALL_SHOWN_MS = 1000;
constexpr uint32_t LOST_AFTER_MS = 5000;
// How long a leaving machine waits for the last keys to cross.
constexpr uint32_t PARTING_MS = 2000;

// The other machine, as far as the session sees it: packets both ways.
class Transport {
public:
    virtual ~Transport() = default;
    // Keys go on the unreliable sequenced channel, the rest reliably.
    virtual void send(const std::vector<uint8_t>& bytes, bool reliable) = 0;
    // Sends and receives for up to `milliseconds` (0: what is there now);
    // each packet that came goes to `received`.
    virtual void service(uint32_t milliseconds,
                         const std::function<void(const uint8_t*, size_t)>& received) = 0;
    // False once the other side is gone (it left, or the link broke).
    virtual bool connected() const = 0;
    virtual uint32_t roundTripMs() const = 0;
    // Ends the link once what was sent has gone out (or a moment passed).
    virtual void close() = 0;
    // Bytes through the link each way, its own headers counted.
    virtual uint64_t bytesSent() const { return 0; }
    virtual uint64_t bytesReceived() const { return 0; }
    // Received from anyone but the other player: a flood, say.
    virtual uint64_t strangerBytes() const { return 0; }
};

// What a session needs of the program it runs the game in.
class SessionProgram {
public:
    virtual ~SessionProgram() = default;
    // The game's own clock: virtual, the same on both machines at the same slot.
    virtual uint32_t gameClock() = 0;
    virtual void setGameClock(uint32_t milliseconds) = 0;
    // Real time, microseconds.
    virtual uint64_t microseconds() = 0;
    // Handles the host's own events (keys reach the session as localKey).
    virtual void pumpBackend() {}
    // Real time passes while nothing else is to be done.
    virtual void sleep(uint32_t microseconds) = 0;
    // The session has waited `milliseconds` for the other's keys so far,
    // holding the game between two slots: the program shows its last
    // picture again with the status line, and keeps answering its window.
    virtual void waiting(uint32_t /*milliseconds*/) {}
    // Just before the session takes the local player's keys for `slot`.
    virtual void sampling(uint64_t /*slot*/) {}
    // After each run of a slot: `line` is kept with the slot (its last run's).
    virtual void slotRan(uint64_t /*slot*/, std::string& /*line*/) {}
    // A slot whose keys both sides know, and whose last run is the final one.
    virtual void slotFinal(uint64_t /*slot*/, const std::string& /*line*/) {}
};

enum class SessionEnd { None, Finished, Left, OtherLeft, Lost, OutOfStep };

struct SessionStats {
    uint64_t slotsRun = 0;       // runs of slots, runs again included
    uint64_t rollbacks = 0;
    std::vector<uint32_t> depths;  // slots run again, each rollback
    std::vector<uint32_t> rollbackMicros;  // how long each took, restore to caught up
    uint64_t stalledSlots = 0;   // slots that waited for the other's keys
    uint64_t dropped = 0;        // packets refused or not wanted
    uint64_t hashesRefused = 0;  // of those, hashes of slots the sender cannot have made final
    uint64_t localKeptBack = 0;  // host events kept from the shared game
    // Sound calls that reached the speakers (before F2's silencing): a run
    // again adds only those no earlier run of its slot made.
    uint64_t soundsStarted = 0;
    uint64_t soundsStopped = 0;
    uint64_t packetsSent = 0;
    uint64_t packetsReceived = 0;
};

class Session : public plat::SoundGate {
public:
    // `localPlayer` 0 (the host, yellow) or 1 (the one who joined, red);
    // the other player is at the far end of `transport`.
    Session(int localPlayer, uint32_t delay, SessionProgram& program, Transport& transport);
    ~Session() override;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // The session ends by itself when `slot` is reached (0: never).
    void setLastSlot(uint64_t slot) { lastSlot_ = slot; }
    // The session is written into `demo` (opened with the shared seed).
    void setDemo(script::DemoWriter* demo) { demo_ = demo; }
    // The sync test: rolls back `depth` slots at every slot and runs them
    // again, every slot's state kept, as fast as the slots go (the other
    // side is a Loopback, never waited for); `checked` gets the state hash
    // after every run of every slot.
    void setSyncTest(uint32_t depth, std::function<void(uint64_t slot, uint64_t hash)> checked);

    // A shared key (online/keys.h) of this machine's player's made now: it
    // goes into the next slot taken. Repeats of a held key are dropped.
    // Escape ends the session; while the session waits for the other
    // player with the line saying so, it ends it at once.
    void localKey(uint32_t key, bool down);
    // This machine's F2 and F3.
    void toggleEffects() { effectsOff_ = !effectsOff_; }
    void toggleChannels() { channelsSwapped_ = !channelsSwapped_; }
    bool effectsOff() const { return effectsOff_; }
    bool channelsSwapped() const { return channelsSwapped_; }
    // A host event kept from the shared game (focus, a display loss).
    void keptBack() { ++stats_.localKeptBack; }

    // Each of the program's looks for messages (`wait`: it is about to
    // wait). True when the session posted something.
    bool look(bool wait);
    // Running slots again: nothing to show.
    bool fast() const { return slot_ < replayUntil_; }
    // The line over the picture: the round trip; a stall, with the seconds
    // waited; a lost connection, the other player gone or the machines out
    // of step.
    std::string status() const;
    // Whether the line says the session waits for the other player.
    bool waitingShown() const;
    // The session ended by this player's Escape while it waited: nothing
    // of it reaches the game, which the program ends itself.
    bool leftWaiting() const { return leftWaiting_; }
    SessionEnd end() const { return end_; }
    uint64_t outOfStepSlot() const { return outOfStepSlot_; }
    // The slot under way.
    uint64_t slot() const { return slot_; }
    // Slots below this are known on both sides and final.
    uint64_t finalSlots() const { return finalThrough_; }
    const SessionStats& stats() const { return stats_; }
    uint32_t delay() const { return delay_; }
    // The demo could not be written: why.
    const std::string& demoFailure() const { return demoFailure_; }

    // plat::SoundGate
    bool heard(const plat::SoundCall& call) override;
    int32_t localPan(int32_t pan) const override { return channelsSwapped_ ? -pan : pan; }

private:
    struct Record {
        std::vector<script::Event> events;  // what the game got, in order
        bool hashed = false;
        uint64_t hash = 0;
        std::string line;
    };
    // How waiting for the other's keys came out.
    enum class Wait { Ready, WentBack, Ended };

    void beginSlot();
    void endSlot();
    // The work of a boundary that is not a run again: pacing, the
    // network, the keys. False when the session ended here.
    bool advance();
    // Waits until the slot under way is due.
    void pace();
    // Until the other's keys are enough to run the slot under way, or the
    // session goes back or ends.
    Wait waitForKeys();
    // What is final now goes out; ends the session at this player's Escape
    // or at the last slot. False when it ended.
    bool settle();
    bool syncTest() const { return static_cast<bool>(syncChecked_); }
    // The other side's hash of `slot` is not this side's: the session ends there.
    void outOfStepAt(uint64_t slot);
    void rollBack(uint64_t to);
    // The latest slot at or before `slot`, and not final, whose state is kept.
    uint64_t keptAtOrBefore(uint64_t slot) const { return ring_.keptAtOrBefore(slot, finalThrough_); }
    void save();
    void post();
    void sample();
    void sendKeys();
    void receive(const uint8_t* data, size_t size);
    void serviceFor(uint32_t milliseconds);
    void emitFinal(uint64_t through);
    void finishDemo(uint64_t lastSlot, uint64_t ticks,
                    const std::vector<script::Event>* closing = nullptr);
    void finish(SessionEnd why);
    // Ends at the last slot both know: the game is put back there.
    void endAtFinal(SessionEnd why);
    uint64_t known(int player) const { return queue_.known(player); }
    uint32_t silenceMs() const;

    int local_;
    int remote_;
    uint32_t delay_;
    SessionProgram& program_;
    Transport& transport_;
    script::DemoWriter* demo_ = nullptr;
    std::string demoFailure_;
    uint64_t lastSlot_ = 0;

    uint32_t syncDepth_ = 0;
    std::function<void(uint64_t, uint64_t)> syncChecked_;
    uint64_t lastForced_ = 0;

    InputQueue queue_;
    StateRing ring_;
    std::map<uint64_t, Record> records_;  // slots not yet final
    uint64_t finalThrough_ = 0;
    uint64_t demoChecked_ = UINT64_MAX;   // the last slot the demo has a check of

    bool started_ = false;
    plat::SlotBoundary boundary_;
    uint64_t slot_ = 0;
    uint64_t replayUntil_ = 0;
    uint64_t rollbackStart_ = 0;
    bool keysDown_[256] = {};
    bool effectsOff_ = false;
    bool channelsSwapped_ = false;

    // Sounds the speakers played, by slot not yet final: buffer id, play
    // or stop, and which such call of the slot it was.
    std::map<uint64_t, std::vector<uint64_t>> heard_;
    std::vector<uint64_t> heardThisRun_;

    TimeSync timing_;
    uint64_t remoteReceived_ = 0;  // of our keys, all below this came
    uint64_t lastHeardMicros_ = 0;
    uint64_t stallSince_ = 0;
    bool stalled_ = false;
    bool otherLeaving_ = false;
    bool escapePressed_ = false;
    bool leftWaiting_ = false;

    std::map<uint64_t, uint64_t> localHashes_;
    std::map<uint64_t, uint64_t> remoteHashes_;
    uint64_t outOfStepSlot_ = 0;
    bool outOfStep_ = false;
    bool hashDiffers_ = false;  // the other side's hash of outOfStepSlot_ is not this side's

    SessionEnd end_ = SessionEnd::None;
    SessionStats stats_;
};

}  // namespace online
