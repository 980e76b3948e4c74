// The other side played in this process: each slot the session sends its
// keys of, it answers with its own player's keys of that slot at once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "online/loopback.h"
#include "online/protocol.h"
#include "platform/window.h"

namespace {

using online::Kind;
using online::Packet;

struct Clock : online::SessionProgram {
    uint64_t micros = 0;
    uint32_t gameClock() override { return 0; }
    void setGameClock(uint32_t) override {}
    uint64_t microseconds() override { return micros; }
    void sleep(uint32_t us) override { micros += us; }
};

// Player 1's keys of `count` slots from `first`, having player 2's up to `received`.
std::vector<uint8_t> ours(uint32_t first, uint8_t count, uint32_t received) {
    Packet p;
    p.kind = Kind::Keys;
    p.first = first;
    p.slotCount = count;
    p.received = received;
    return online::encodePacket(p);
}

std::vector<Packet> answers(online::Loopback& other, uint32_t ms = 0) {
    std::vector<Packet> out;
    other.service(ms, [&](const uint8_t* data, size_t size) {
        Packet p;
        std::string why;
        EXPECT_TRUE(online::parsePacket(data, size, 1, p, why)) << why;
        out.push_back(p);
    });
    return out;
}

TEST(Loopback, AnswersEachSlotSentWithItsPlayersKeysOfThatSlotAtOnce) {
    Clock clock;
    online::Loopback other(1, 2, clock);  // player 2, an input delay of 2
    EXPECT_TRUE(other.press(plat::VK_UP, true));
    EXPECT_FALSE(other.press(0x52, true));  // player 1's R is not its key
    other.send(ours(0, 3, 0), false);
    std::vector<Packet> got = answers(other);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].kind, Kind::Keys);
    EXPECT_EQ(got[0].first, 0u);
    ASSERT_EQ(got[0].slotCount, 3);  // the delay's two slots of nothing, then the UP
    EXPECT_EQ(got[0].slots[0].count, 0);
    EXPECT_EQ(got[0].slots[2].count, 1);
    EXPECT_EQ(got[0].slots[2].changes[0].key, plat::VK_UP);
    EXPECT_EQ(got[0].received, 3u);

    // Acknowledged up to slot 3: from there on, nothing made since.
    other.send(ours(2, 2, 3), false);
    got = answers(other);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].first, 3u);
    ASSERT_EQ(got[0].slotCount, 1);
    EXPECT_EQ(got[0].slots[0].count, 0);
    EXPECT_EQ(got[0].received, 4u);

    // A hash or a leaving gets no answer; time waited for one passes.
    Packet hash;
    hash.kind = Kind::Hash;
    hash.slot = 31;
    other.send(online::encodePacket(hash), true);
    EXPECT_TRUE(answers(other, 5).empty());
    EXPECT_EQ(clock.micros, 5000u);
    EXPECT_TRUE(other.connected());
}

}  // namespace
