// Keeping two machines' slots even in real time. Each slot is due at its
// time from the start (15 ms a slot), stretched by whatever keeping even
// took. Each side judges how far it runs ahead of the other from what it
// measures, the slot under way against the slot the other's newest keys
// were sent at, and hears the other's judgement in its packets. Both see
// each other through the same latency, so half the difference of the two
// is how far apart they really are, without trusting any estimate of the
// round trip: a side ahead by more than half a slot on average gives the
// other 2 ms at each slot until they are even.
//
// Two starts are evened out at once instead: the host's (the WELCOME takes
// half a round trip to reach the other side, which starts when it comes),
// and a start the first keys from the other side show to be late.
#pragma once

#include <cstdint>

#include "app/tick.h"

namespace online {

constexpr uint32_t SLOT_MILLISECONDS = TICK_MILLISECONDS;
constexpr uint32_t SLOT_MICROSECONDS = SLOT_MILLISECONDS * 1000;

class TimeSync {
public:
    // Slot 0 begins at `now` (microseconds of real time).
    void start(uint64_t now) { start_ = now; }
    // True once, for a side that has started: the host then waits for its
    // WELCOME to cross and starts again.
    bool startingEven();

    // When `slot` is due, `now` being the time. After a stall (more than
    // three slots late) the slots go on from now: they do not rush to
    // catch up.
    uint64_t due(uint64_t slot, uint64_t now);

    // This side's judgement at `slot`, where the other's keys are known for
    // the slots below `remoteKnown` with an input delay of `delay`: how far
    // it runs ahead, the figure its next packet carries (-100 to 100).
    int8_t measure(uint64_t slot, uint64_t remoteKnown, uint32_t delay);
    // The other side's judgement, as its packet carried it.
    void heard(int8_t advantage);
    // How many slots this side runs ahead of the other, on average.
    double ahead() const { return (localAdvantage_ - remoteAdvantage_) / 2; }
    // After waiting for a slot: a side ahead gives the other a fraction of a tick.
    void keepEven();

    // Whether the other side's first keys have come.
    bool heardFirstKeys() const { return heardFirstKeys_; }
    // Its first keys: it began `otherSlot` half a round trip
    // (`halfTripMicros`) before `now`. Where this side began that slot
    // before, it waits the difference, at once.
    void firstKeys(uint64_t otherSlot, uint64_t now, uint64_t halfTripMicros);

private:
    uint64_t start_ = 0;
    uint64_t stretch_ = 0;
    double localAdvantage_ = 0;
    double remoteAdvantage_ = 0;
    bool startedEven_ = false;
    bool heardFirstKeys_ = false;
};

}  // namespace online
