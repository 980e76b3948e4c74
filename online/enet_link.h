// The network under an online session: ENet, one channel reliable (the
// handshake, hashes, leaving), one unreliable and sequenced (the keys).
//
// The host listens; the one who joins connects and says HELLO (magic,
// protocol, rules, build, delay); the host answers WELCOME with the seed
// and the delay both play with, or REFUSE: another build ("the other player
// runs VERSION") or a game in progress (a third comer, at any time).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "online/session.h"

typedef struct _ENetHost ENetHost;
typedef struct _ENetPeer ENetPeer;

namespace online {

// This machine's IPv4 addresses other than loopback, for the host to show.
std::vector<std::string> machineAddresses();

// "HOST:PORT" or "HOST" (the default port); false with `why`.
bool parseAddress(const std::string& text, std::string& host, uint16_t& port, std::string& why);

class EnetLink : public Transport {
public:
    EnetLink();
    ~EnetLink() override;
    EnetLink(const EnetLink&) = delete;
    EnetLink& operator=(const EnetLink&) = delete;

    // Listens on `port` of every address; false with why().
    bool listen(uint16_t port);
    // One step of waiting for a player, up to `milliseconds`: true once one
    // has joined (the seed and delay are sent to it). `said` gets a line for
    // each comer refused.
    bool waitForPlayer(uint32_t milliseconds, uint32_t seed, uint8_t delay,
                       const std::function<void(const std::string&)>& said);
    // Connects to a host and shakes hands, for up to `milliseconds`; false
    // with why(). The seed and the delay are the host's.
    bool join(const std::string& host, uint16_t port, uint8_t delay, uint32_t milliseconds);
    uint32_t seed() const { return seed_; }
    uint8_t delay() const { return delay_; }
    const std::string& why() const { return why_; }
    uint64_t refused() const { return refused_; }

    // Transport
    void send(const std::vector<uint8_t>& bytes, bool reliable) override;
    void service(uint32_t milliseconds,
                 const std::function<void(const uint8_t*, size_t)>& received) override;
    bool connected() const override { return player_ != nullptr && connected_; }
    uint32_t roundTripMs() const override;
    void close() override;
    uint64_t bytesSent() const override;
    uint64_t bytesReceived() const override;

private:
    void refuse(ENetPeer* peer, RefuseReason reason);

    ENetHost* host_ = nullptr;
    ENetPeer* player_ = nullptr;
    bool connected_ = false;
    bool closed_ = false;
    uint32_t seed_ = 0;
    uint8_t delay_ = 0;
    std::string why_;
    uint64_t refused_ = 0;
};

}  // namespace online
