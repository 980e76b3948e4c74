// The packets of online play: what the reader takes and what it refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "online/keys.h"
#include "online/protocol.h"
#include "platform/window.h"

namespace {

using online::Kind;
using online::Packet;

// Slot 40 carries two changes and slot 41 one, so a reader must walk entries of differing length,
// and the negative advantage checks that the sign survives. R and A are player 1's keys, so this
// packet parses only with sender 0. The refusal cases patch it by byte position and need slot 40
// to keep at least one change.
Packet keysPacket() {
    Packet p;
    p.kind = Kind::Keys;
    p.first = 40;
    p.slotCount = 2;
    p.slots[0].count = 2;
    p.slots[0].changes[0] = {0x52, true};   // R
    p.slots[0].changes[1] = {0x41, true};   // A
    p.slots[1].count = 1;
    p.slots[1].changes[0] = {0x52, false};
    p.received = 37;
    p.advantage = -3;
    return p;
}

TEST(Packets, EveryKindReadsBackAsWritten) {
    std::vector<Packet> packets;
    Packet hello;
    hello.kind = Kind::Hello;
    // Eight different bytes: one lost or misplaced by only the writer or only the reader cannot
    // compare equal.
    hello.rules = 0x0123456789abcdefull;
    hello.delay = 2;
    hello.build = "9b3bc9e-dirty";
    packets.push_back(hello);
    Packet welcome = hello;
    welcome.kind = Kind::Welcome;
    // Above the largest signed 32-bit value, 2147483647, so the seed has to stay unsigned all the
    // way.
    welcome.seed = 4000000000u;
    packets.push_back(welcome);
    Packet refuse;
    refuse.kind = Kind::Refuse;
    refuse.reason = online::RefuseReason::GameInProgress;
    refuse.build = "1.0";
    packets.push_back(refuse);
    packets.push_back(keysPacket());
    Packet hash;
    hash.kind = Kind::Hash;
    hash.slot = 63;
    hash.hash = 0xfedcba9876543210ull;
    packets.push_back(hash);
    Packet leave;
    leave.kind = Kind::Leave;
    leave.slot = 1234;
    packets.push_back(leave);
    // One list of comparisons serves every kind: a field that a kind does not set keeps its
    // default in p, and must still have it in back, which is made anew for each packet.
    for (const Packet& p : packets) {
        const std::vector<uint8_t> bytes = online::encodePacket(p);
        Packet back;
        std::string why;
        ASSERT_TRUE(online::parsePacket(bytes.data(), bytes.size(), 0, back, why))
            << int(p.kind) << ": " << why;
        EXPECT_EQ(back.kind, p.kind);
        EXPECT_EQ(back.rules, p.rules);
        EXPECT_EQ(back.seed, p.seed);
        EXPECT_EQ(back.build, p.build);
        EXPECT_EQ(back.delay, p.delay);
        EXPECT_EQ(back.slot, p.slot);
        EXPECT_EQ(back.hash, p.hash);
        EXPECT_EQ(back.first, p.first);
        EXPECT_EQ(back.slotCount, p.slotCount);
        EXPECT_EQ(back.received, p.received);
        EXPECT_EQ(back.advantage, p.advantage);
        for (int s = 0; s < p.slotCount; ++s) EXPECT_TRUE(back.slots[s] == p.slots[s]);
    }
}

struct Bad {
    const char* what;
    std::vector<uint8_t> bytes;
    // The player index the bytes are taken to come from, 0 or 1, or -1 while no handshake has been
    // made.
    int sender;
    const char* why;
};

std::vector<uint8_t> keysBytes() { return online::encodePacket(keysPacket()); }

// The copy taken by value is patched, so the length stays the same and only one field is wrong.
// The position is not checked and must lie inside the packet. In keysBytes(), 4 is the top byte of
// the first slot, 5 the slot count, 11 the first slot's change count and 12 its first change.
std::vector<uint8_t> with(std::vector<uint8_t> bytes, size_t at, uint8_t value) {
    bytes[at] = value;
    return bytes;
}

// The three-letter build name starts at byte 16, after the delay at 14, so changing the name's
// length leaves both positions alone.
std::vector<uint8_t> helloBytes() {
    Packet p;
    p.kind = Kind::Hello;
    p.build = "abc";
    return online::encodePacket(p);
}

TEST(Packets, RefusedWithWhatWasWrong) {
    std::vector<uint8_t> longer = keysBytes();
    longer.push_back(0);
    std::vector<uint8_t> shorter = keysBytes();
    shorter.pop_back();
    // Filled with 4, the kind byte of a keys packet, so that the size is what gets it refused and
    // not an unknown kind.
    const std::vector<uint8_t> huge(online::MAX_PACKET_BYTES + 1, 4);
    // Some rows break two rules, and the expected text then fixes which is checked first. Nine
    // changes claimed at byte 11 also run past the end, yet the count is reported and not a packet
    // cut short.
    const Bad cases[] = {
        {"empty", {}, 0, "an empty packet"},
        {"unknown kind", {9, 0, 0}, 0, "an unknown kind 9"},
        {"oversized", huge, 0, "a packet of 513 bytes"},
        {"a byte too many", longer, 0, "bytes past the end of the packet"},
        {"cut short", shorter, 0, "a packet cut short"},
        // R and A are player 1's: player 2 may not send them.
        {"the other player's key", keysBytes(), 1, "a key that is not the sender's"},
        {"keys before the handshake", keysBytes(), -1, "keys before the handshake"},
        {"no slots", with(keysBytes(), 5, 0), 0, "keys of 0 slots"},
        {"too many slots", with(keysBytes(), 5, 33), 0, "keys of 33 slots"},
        {"slot out of range", with(keysBytes(), 4, 0x40), 0, "a slot out of range"},
        {"too many changes", with(keysBytes(), 11, 9), 0, "9 key changes in a slot"},
        {"F2 is nobody's to send", with(keysBytes(), 12, 0x71 | 0x80), 0,
         "a key that is not the sender's"},
        {"not our magic", with(helloBytes(), 1, 'X'), -1, "not a Grindlor handshake"},
        {"delay past 8", with(helloBytes(), 14, 9), -1, "a delay of 9 slots"},
        {"build with a control byte", with(helloBytes(), 16, 0x1b), -1,
         "a build name with a byte that is not one of a version"},
        {"hash slot out of range", {5, 0, 0, 0, 0x40, 1, 2, 3, 4, 5, 6, 7, 8}, 0, "a slot out of range"},
        {"refuse for no reason", {3, 7, 1, 'x'}, 0, "an unknown reason"},
    };
    for (const Bad& c : cases) {
        Packet p;
        std::string why;
        // The empty case may hand over a null pointer with size 0, so the size has to be looked at
        // before any byte.
        EXPECT_FALSE(online::parsePacket(c.bytes.data(), c.bytes.size(), c.sender, p, why)) << c.what;
        // The whole text is compared, so rewording a message in the parser means changing its row
        // here too.
        EXPECT_EQ(why, c.why) << c.what;
    }
}

TEST(Keys, EachPlayerSendsOnlyTheirOwn) {
    EXPECT_TRUE(online::sharedKey(0, 0x52));          // R
    EXPECT_FALSE(online::sharedKey(1, 0x52));
    EXPECT_TRUE(online::sharedKey(1, plat::VK_UP));
    EXPECT_FALSE(online::sharedKey(0, plat::VK_UP));
    for (int player = 0; player < 2; ++player) {
        EXPECT_TRUE(online::sharedKey(player, plat::VK_F1));
        EXPECT_TRUE(online::sharedKey(player, plat::VK_ESCAPE));
        EXPECT_FALSE(online::sharedKey(player, plat::VK_F2));
        EXPECT_FALSE(online::sharedKey(player, plat::VK_F3));
    }
}

TEST(Keys, EitherKeySetDrivesTheLocalTank) {
    // Each action's key of player 1 and of player 2: either is the local
    // player's own key of the same action.
    const uint32_t sameAction[][2] = {{'R', plat::VK_UP},   {'C', plat::VK_DOWN},
                                      {'D', plat::VK_LEFT}, {'G', plat::VK_RIGHT},
                                      {'A', plat::VK_RETURN}};
    // Both keys of a pair are tried for each player: R pressed by player 2 must come out as UP,
    // and UP pressed by player 1 as R.
    for (const auto& keys : sameAction) {
        for (int player = 0; player < 2; ++player) {
            for (uint32_t key : keys)
                EXPECT_EQ(online::translateLocalKey(player, key), keys[player])
                    << "player " << player + 1 << ", key " << key;
            // The translated key has to be one its player may send, since the parser refuses a
            // packet holding any other.
            EXPECT_TRUE(online::sharedKey(player, keys[player]));
            EXPECT_FALSE(online::sharedKey(player, keys[1 - player]));
        }
    }
    // F1 passes through unchanged because both players share it, while 0 means there is no key to
    // send.
    EXPECT_EQ(online::translateLocalKey(0, plat::VK_F1), plat::VK_F1);
    EXPECT_EQ(online::translateLocalKey(0, plat::VK_F2), 0u);  // this machine's own
    EXPECT_EQ(online::translateLocalKey(1, 0x5A), plat::VK_SPACE);  // any other key
}

}  // namespace
