#include "online/time_sync.h"

#include <algorithm>
#include <cmath>

namespace online {

bool TimeSync::startingEven() {
    if (start_ == 0 || startedEven_) return false;
    startedEven_ = true;
    return true;
}

uint64_t TimeSync::due(uint64_t slot, uint64_t now) {
    const uint64_t due = start_ + slot * SLOT_MICROSECONDS + stretch_;
    if (now <= due + 3 * SLOT_MICROSECONDS) return due;
    stretch_ += now - due;
    return now;
}

int8_t TimeSync::measure(uint64_t slot, uint64_t remoteKnown, uint32_t delay) {
    const double remoteSent = static_cast<double>(remoteKnown) - delay - 1;
    const double advantage = static_cast<double>(slot) - remoteSent;
    localAdvantage_ = localAdvantage_ * 0.9 + advantage * 0.1;
    return static_cast<int8_t>(std::clamp(std::lround(advantage), -100L, 100L));
}

void TimeSync::heard(int8_t advantage) { remoteAdvantage_ = remoteAdvantage_ * 0.9 + advantage * 0.1; }

void TimeSync::keepEven() {
    if (ahead() > 0.5) stretch_ += 2000;
}

void TimeSync::firstKeys(uint64_t otherSlot, uint64_t now, uint64_t halfTripMicros) {
    heardFirstKeys_ = true;
    // Where the WELCOME that starts the one who joined had to be sent again
    // over a lossy link, say: left to keepEven, a start that far apart
    // would take seconds of deep rollbacks to even out.
    if (now < halfTripMicros) return;
    const uint64_t otherBegan = now - halfTripMicros;
    const uint64_t mineBegan = start_ + otherSlot * SLOT_MICROSECONDS + stretch_;
    if (otherBegan > mineBegan + SLOT_MICROSECONDS / 2) stretch_ += otherBegan - mineBegan;
}

}  // namespace online
