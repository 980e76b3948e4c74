/*
 * Answers a session's KEYS packets in the same process: send updates the two slot counts and
 * queues a reply, and a later service hands it over.
 */
#include "online/loopback.h"

#include <algorithm>
#include <string>

namespace online {

Loopback::Loopback(int player, uint32_t delay, SessionProgram& program)
    : player_(player), program_(program), keys_(player, delay) {}

void Loopback::send(const std::vector<uint8_t>& bytes, bool /*reliable*/) {
    Packet p;
    std::string why;
    if (!parsePacket(bytes.data(), bytes.size(), 1 - player_, p, why) || p.kind != Kind::Keys) return;
    // The session sends overlapping ranges, so max keeps an older packet from moving either count
    // back.
    received_ = std::max<uint64_t>(received_, uint64_t{p.first} + p.slotCount);
    acknowledged_ = std::max<uint64_t>(acknowledged_, p.received);
    // Its player's keys of the same slots, made by now.
    while (keys_.known(player_) < received_) keys_.take(false);
    const uint64_t have = keys_.known(player_);
    if (have == 0) return;
    Packet answer;
    answer.kind = Kind::Keys;
    // Stepping back to have - 1 keeps at least one slot in the answer: with 5 held and 5
    // acknowledged, slot 4 goes again, so that received still travels.
    const uint64_t first = std::min(acknowledged_, have - 1);
    const uint64_t count = std::min<uint64_t>(have - first, MAX_PACKET_SLOTS);
    answer.first = static_cast<uint32_t>(first);
    answer.slotCount = static_cast<uint8_t>(count);
    for (uint64_t i = 0; i < count; ++i) answer.slots[i] = keys_.keys(player_, first + i);
    answer.received = static_cast<uint32_t>(received_);
    replies_.push_back(encodePacket(answer));
}

void Loopback::service(uint32_t milliseconds,
                       const std::function<void(const uint8_t*, size_t)>& received) {
    while (!replies_.empty()) {
        // Taken off the queue before the call, so a reply queued during it is delivered by this
        // same loop.
        const std::vector<uint8_t> bytes = std::move(replies_.front());
        replies_.pop_front();
        received(bytes.data(), bytes.size());
    }
    if (milliseconds) program_.sleep(milliseconds * 1000);
}

}  // namespace online
