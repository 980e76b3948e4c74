// The packets two machines exchange in an online game, and their strict
// reader. Every number is little-endian. Each packet starts with its kind:
//
//   HELLO    1  magic "GRNL", protocol u8, rules u64, delay u8, build (u8 length + bytes)
//   WELCOME  2  magic "GRNL", protocol u8, rules u64, delay u8, seed u32, build
//   REFUSE   3  reason u8 (1 another build, 2 a game in progress, 3 another
//               protocol, 4 other rules), build (the refuser's)
//   KEYS     4  first slot u32, slots u8 (1..MAX_PACKET_SLOTS), received u32,
//               advantage i8, then for each slot: changes u8 (0..MAX_SLOT_KEYS)
//               and one byte a change: the virtual key, 0x80 set for a press
//   HASH     5  slot u32, state hash u64
//   LEAVE    6  slot u32: the sender's Escape is in the keys of this slot
//
// HELLO goes from the one who joins to the host, which answers WELCOME or
// REFUSE; KEYS go unreliable and unsequenced (any order, any repeat), the
// rest on the reliable channel. Every datagram carries ENet's CRC-32. A
// KEYS packet carries every key of the sender's that the other side has not
// acknowledged, the slots it has of the other side (`received`: all below
// it) and how far the sender runs ahead.
//
// parsePacket takes nothing on trust: a size that is not exactly the one
// the fields give, an unknown kind, slots out of range, a key that is not
// the sender's, a build name that is not printable: the packet is refused
// with what was wrong.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace online {

constexpr uint8_t PROTOCOL_VERSION = 2;
constexpr uint16_t DEFAULT_PORT = 24842;
constexpr size_t MAX_PACKET_BYTES = 512;
constexpr size_t MAX_SLOT_KEYS = 8;
constexpr size_t MAX_PACKET_SLOTS = 32;
constexpr size_t MAX_BUILD_BYTES = 64;
// Slots beyond this are refused: some 186 days of play.
constexpr uint32_t MAX_SLOT = 1u << 30;
constexpr uint32_t MAX_DELAY = 8;

enum class Kind : uint8_t { Hello = 1, Welcome = 2, Refuse = 3, Keys = 4, Hash = 5, Leave = 6 };

// Why a host turns a comer away: another build of the same protocol and
// rules, a game already in progress, another protocol, other rules.
enum class RefuseReason : uint8_t {
    OtherBuild = 1,
    GameInProgress = 2,
    OtherProtocol = 3,
    OtherRules = 4,
};

struct KeyChange {
    uint8_t key = 0;
    bool down = false;
    bool operator==(const KeyChange&) const = default;
};

// One player's key changes in one slot, in the order they were made.
struct SlotKeys {
    uint8_t count = 0;
    KeyChange changes[MAX_SLOT_KEYS] = {};
    bool operator==(const SlotKeys& other) const;
};

struct Packet {
    Kind kind = Kind::Keys;
    // HELLO, WELCOME
    uint8_t protocol = PROTOCOL_VERSION;
    uint64_t rules = 0;
    uint8_t delay = 0;
    uint32_t seed = 0;      // WELCOME
    std::string build;      // HELLO, WELCOME, REFUSE
    RefuseReason reason = RefuseReason::OtherBuild;  // REFUSE
    // KEYS
    uint32_t first = 0;
    uint8_t slotCount = 0;
    SlotKeys slots[MAX_PACKET_SLOTS];
    uint32_t received = 0;
    int8_t advantage = 0;
    // HASH, LEAVE
    uint32_t slot = 0;
    uint64_t hash = 0;
};

// Reads `size` bytes sent by player `sender` (0 or 1; -1 while it is not
// known, before the handshake). False with `why` when the packet is not
// one this build sends; `packet` is then not to be used.
bool parsePacket(const uint8_t* data, size_t size, int sender, Packet& packet, std::string& why);

// The bytes of a packet (one that parsePacket would take from its sender).
std::vector<uint8_t> encodePacket(const Packet& packet);

// The hash of this build's rules: every source and resource the shared game
// is made of. Two builds with different rules refuse each other.
uint64_t rulesHash();

}  // namespace online
