/*
 * Turns a Packet into bytes and back. parsePacket reads the kind, then lets one Reader walk the
 * fields, checking each count before it is used as a length or a loop bound, and accepts the
 * packet only if every byte was used. encodePacket writes the same fields in the same order but
 * checks nearly nothing, so a change of layout has to be made in both. The two must also agree
 * with the limits in the header, since a packet beyond them is refused on arrival.
 */
#include "online/protocol.h"

#include <cstring>

#include "online/keys.h"

namespace online {
namespace {

constexpr char MAGIC[4] = {'G', 'R', 'N', 'L'};

// A cursor over bytes it does not own. A read that fails leaves at_ no further than size_, so
// size_ - at_ cannot wrap below zero.
class Reader {
public:
    Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool u8(uint8_t& v) {
        if (size_ - at_ < 1) return false;
        v = data_[at_++];
        return true;
    }
    bool u32(uint32_t& v) {
        if (size_ - at_ < 4) return false;
        v = 0;
        // Starts at the highest byte: 78 56 34 12 in the packet becomes 0x12345678, whatever the
        // byte order of the machine.
        for (int i = 3; i >= 0; --i) v = v << 8 | data_[at_ + i];
        at_ += 4;
        return true;
    }
    bool u64(uint64_t& v) {
        uint32_t low = 0, high = 0;
        if (!u32(low) || !u32(high)) return false;
        v = uint64_t{high} << 32 | low;
        return true;
    }
    bool bytes(void* out, size_t n) {
        if (size_ - at_ < n) return false;
        std::memcpy(out, data_ + at_, n);
        at_ += n;
        return true;
    }
    bool done() const { return at_ == size_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

void putU32(std::vector<uint8_t>& out, uint32_t v) {
    // Lowest byte first, the mirror of Reader::u32: 0x12345678 goes out as 78 56 34 12.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void putU64(std::vector<uint8_t>& out, uint64_t v) {
    putU32(out, static_cast<uint32_t>(v));
    putU32(out, static_cast<uint32_t>(v >> 32));
}
void putBuild(std::vector<uint8_t>& out, const std::string& build) {
    // A longer name is cut, so the length byte always matches what follows and stays within the
    // reader's limit. An empty name is written with length 0, which readBuild refuses.
    const size_t n = build.size() < MAX_BUILD_BYTES ? build.size() : MAX_BUILD_BYTES;
    out.push_back(static_cast<uint8_t>(n));
    out.insert(out.end(), build.begin(), build.begin() + static_cast<ptrdiff_t>(n));
}

// A build name as `git describe` makes them: letters, digits and ._+-
bool readBuild(Reader& r, std::string& build, std::string& why) {
    uint8_t n = 0;
    // The readers return false with why left empty when the bytes run out; parsePacket then
    // supplies the words.
    if (!r.u8(n)) return false;
    // Has to come before the read below, which copies n bytes into an array of MAX_BUILD_BYTES.
    if (n == 0 || n > MAX_BUILD_BYTES) {
        why = "a build name of " + std::to_string(n) + " bytes";
        return false;
    }
    char text[MAX_BUILD_BYTES];
    if (!r.bytes(text, n)) return false;
    for (size_t i = 0; i < n; ++i) {
        const char c = text[i];
        const bool fine = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                          (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '+' || c == '-';
        if (!fine) {
            why = "a build name with a byte that is not one of a version";
            return false;
        }
    }
    build.assign(text, n);
    return true;
}

// p.kind must be set before the call, as it decides whether a seed is expected. Protocol and rules
// are only stored here, not compared with this build's, so a mismatch still parses and is left to
// the caller.
bool readHandshake(Reader& r, Packet& p, std::string& why) {
    char magic[4];
    if (!r.bytes(magic, 4)) return false;
    if (std::memcmp(magic, MAGIC, 4) != 0) {
        why = "not a Grindlor handshake";
        return false;
    }
    if (!r.u8(p.protocol) || !r.u64(p.rules) || !r.u8(p.delay)) return false;
    if (p.kind == Kind::Welcome && !r.u32(p.seed)) return false;
    if (!readBuild(r, p.build, why)) return false;
    if (p.delay > MAX_DELAY) {
        why = "a delay of " + std::to_string(p.delay) + " slots";
        return false;
    }
    return true;
}

bool readKeys(Reader& r, int sender, Packet& p, std::string& why) {
    if (!r.u32(p.first) || !r.u8(p.slotCount) || !r.u32(p.received)) return false;
    uint8_t advantage = 0;
    if (!r.u8(advantage)) return false;
    // The byte holds a two's complement number: 0xFE is an advantage of -2.
    p.advantage = static_cast<int8_t>(advantage);
    // Bounds the loop below, which writes into p.slots, and keeps the subtraction in the next
    // check from wrapping.
    if (p.slotCount == 0 || p.slotCount > MAX_PACKET_SLOTS) {
        why = "keys of " + std::to_string(p.slotCount) + " slots";
        return false;
    }
    // Written as a subtraction because first + slotCount could wrap in 32 bits: 0xFFFFFFFF + 1
    // would be 0 and pass. received may equal MAX_SLOT, being a count of slots and not a slot.
    if (p.first > MAX_SLOT - p.slotCount || p.received > MAX_SLOT) {
        why = "a slot out of range";
        return false;
    }
    for (uint8_t s = 0; s < p.slotCount; ++s) {
        SlotKeys& keys = p.slots[s];
        if (!r.u8(keys.count)) return false;
        if (keys.count > MAX_SLOT_KEYS) {
            why = std::to_string(keys.count) + " key changes in a slot";
            return false;
        }
        for (uint8_t k = 0; k < keys.count; ++k) {
            uint8_t byte = 0;
            if (!r.u8(byte)) return false;
            // The low seven bits are the key and the top bit a press: 0xA0 is key 0x20 going down,
            // 0x20 the same key let go.
            keys.changes[k] = {static_cast<uint8_t>(byte & 0x7F), (byte & 0x80) != 0};
            if (!sharedKey(sender, keys.changes[k].key)) {
                why = "a key that is not the sender's";
                return false;
            }
        }
        // Clears what an earlier use of the same Packet may have left in this slot. Slots from
        // slotCount on are not touched.
        for (uint8_t k = keys.count; k < MAX_SLOT_KEYS; ++k) keys.changes[k] = {};
    }
    return true;
}

}  // namespace

// Compares only the changes in use; entries past count have no say.
bool SlotKeys::operator==(const SlotKeys& other) const {
    if (count != other.count) return false;
    for (uint8_t i = 0; i < count; ++i)
        if (!(changes[i] == other.changes[i])) return false;
    return true;
}

bool parsePacket(const uint8_t* data, size_t size, int sender, Packet& p, std::string& why) {
    // Must start empty, since an empty why after a failed read is taken below to mean that the
    // bytes ran out.
    why.clear();
    if (data == nullptr || size == 0) {
        why = "an empty packet";
        return false;
    }
    if (size > MAX_PACKET_BYTES) {
        why = "a packet of " + std::to_string(size) + " bytes";
        return false;
    }
    Reader r(data, size);
    uint8_t kind = 0;
    r.u8(kind);
    bool read = false;
    switch (kind) {
        case static_cast<uint8_t>(Kind::Hello):
        case static_cast<uint8_t>(Kind::Welcome):
            p.kind = static_cast<Kind>(kind);
            read = readHandshake(r, p, why);
            break;
        case static_cast<uint8_t>(Kind::Refuse): {
            p.kind = Kind::Refuse;
            uint8_t reason = 0;
            read = r.u8(reason) && readBuild(r, p.build, why);
            // Tests only the two ends of the enum, so the reasons must stay without gaps, and one
            // added after OtherRules has to be named here.
            if (read && (reason < static_cast<uint8_t>(RefuseReason::OtherBuild) ||
                         reason > static_cast<uint8_t>(RefuseReason::OtherRules))) {
                why = "an unknown reason";
                read = false;
            }
            p.reason = static_cast<RefuseReason>(reason);
            break;
        }
        case static_cast<uint8_t>(Kind::Keys):
            p.kind = Kind::Keys;
            // sharedKey would refuse any key of an unknown sender, but a packet whose slots are
            // all empty never asks it, so the sender is checked first.
            if (sender != 0 && sender != 1) {
                why = "keys before the handshake";
                return false;
            }
            read = readKeys(r, sender, p, why);
            break;
        case static_cast<uint8_t>(Kind::Hash):
            p.kind = Kind::Hash;
            read = r.u32(p.slot) && r.u64(p.hash);
            // Here the number names a slot, so it must lie below MAX_SLOT itself.
            if (read && p.slot >= MAX_SLOT) {
                why = "a slot out of range";
                read = false;
            }
            break;
        case static_cast<uint8_t>(Kind::Leave):
            p.kind = Kind::Leave;
            read = r.u32(p.slot);
            if (read && p.slot >= MAX_SLOT) {
                why = "a slot out of range";
                read = false;
            }
            break;
        default:
            why = "an unknown kind " + std::to_string(kind);
            return false;
    }
    if (!read) {
        if (why.empty()) why = "a packet cut short";
        return false;
    }
    // Each packet has exactly one valid size: a LEAVE is 5 bytes, and a sixth gets it refused.
    if (!r.done()) {
        why = "bytes past the end of the packet";
        return false;
    }
    return true;
}

// Relies on the caller for the limits: slotCount and each count index fixed arrays here without a
// check.
std::vector<uint8_t> encodePacket(const Packet& p) {
    std::vector<uint8_t> out;
    out.push_back(static_cast<uint8_t>(p.kind));
    switch (p.kind) {
        case Kind::Hello:
        case Kind::Welcome:
            for (char c : MAGIC) out.push_back(static_cast<uint8_t>(c));
            out.push_back(p.protocol);
            putU64(out, p.rules);
            out.push_back(p.delay);
            if (p.kind == Kind::Welcome) putU32(out, p.seed);
            putBuild(out, p.build);
            break;
        case Kind::Refuse:
            out.push_back(static_cast<uint8_t>(p.reason));
            putBuild(out, p.build);
            break;
        // The fullest packet fits MAX_PACKET_BYTES: 11 bytes of head and 32 slots of 1 + 8 bytes
        // make 299. Raising either limit has to keep this sum within 512.
        case Kind::Keys:
            putU32(out, p.first);
            out.push_back(p.slotCount);
            putU32(out, p.received);
            out.push_back(static_cast<uint8_t>(p.advantage));
            for (uint8_t s = 0; s < p.slotCount; ++s) {
                out.push_back(p.slots[s].count);
                for (uint8_t k = 0; k < p.slots[s].count; ++k)
                    out.push_back(static_cast<uint8_t>(p.slots[s].changes[k].key |
                                                       (p.slots[s].changes[k].down ? 0x80 : 0)));
            }
            break;
        case Kind::Hash:
            putU32(out, p.slot);
            putU64(out, p.hash);
            break;
        case Kind::Leave:
            putU32(out, p.slot);
            break;
    }
    return out;
}

}  // namespace online
