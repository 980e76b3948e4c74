// The online packet reader on arbitrary bytes, as either player and before
// the handshake: it never reads past what it was given, always says why it
// refused, and whatever it takes writes back to the very same bytes.
#include <cstdint>
#include <string>
#include <vector>

#include "online/keys.h"
#include "online/protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A copy of exactly `size` bytes, so that a read past its end is caught.
    const std::vector<uint8_t> bytes(data, data + size);
    for (int sender = -1; sender <= 1; ++sender) {
        online::Packet packet;
        std::string why;
        if (!online::parsePacket(bytes.data(), bytes.size(), sender, packet, why)) {
            if (why.empty()) __builtin_trap();
            continue;
        }
        if (online::encodePacket(packet) != bytes) __builtin_trap();
        if (packet.kind == online::Kind::Keys) {
            if (packet.slotCount == 0 || packet.slotCount > online::MAX_PACKET_SLOTS) __builtin_trap();
            for (uint8_t s = 0; s < packet.slotCount; ++s)
                for (uint8_t k = 0; k < packet.slots[s].count; ++k)
                    if (!online::sharedKey(sender, packet.slots[s].changes[k].key)) __builtin_trap();
        }
    }
    return 0;
}
