// The other machine of a session, played in this process: the keys of its
// player are handed to it here, and for every slot whose keys the session
// sends it sends that slot's keys of its player back at once, with all of
// the session's acknowledged. So it is always even with the session, never
// late, never gone; it answers nothing else (its state hashes would be the
// session's own). The sync test plays both players this way, and the tests
// stand it in for a network.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "online/input_queue.h"
#include "online/session.h"

namespace online {

class Loopback : public Transport {
public:
    // Plays `player` with the session's input delay; time waited for
    // packets passes as `program` sleeps.
    Loopback(int player, uint32_t delay, SessionProgram& program);

    // A key of its player's made now (as InputQueue::press).
    bool press(uint32_t key, bool down) { return keys_.press(key, down); }

    // Transport
    void send(const std::vector<uint8_t>& bytes, bool reliable) override;
    void service(uint32_t milliseconds,
                 const std::function<void(const uint8_t*, size_t)>& received) override;
    bool connected() const override { return true; }
    uint32_t roundTripMs() const override { return 0; }
    void close() override {}

private:
    int player_;
    SessionProgram& program_;
    InputQueue keys_;
    uint64_t acknowledged_ = 0;  // of its player's keys, the session has all below
    uint64_t received_ = 0;      // of the session's keys, all below this came
    std::deque<std::vector<uint8_t>> replies_;
};

}  // namespace online
