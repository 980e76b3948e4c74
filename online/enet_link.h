// The network under an online session: ENet, one channel reliable (the
// handshake, hashes, leaving), one unreliable and sequenced (the keys).
//
// The host listens; the one who joins connects and says HELLO (magic,
// protocol, rules, build, delay); the host answers WELCOME with the seed
// and the delay both play with, or REFUSE: another protocol, other rules,
// another build, or a game in progress (a third comer, at any time).
//
// Joining goes in steps (startJoin, then stepJoin as often as the caller
// likes), so that a window stays alive while it goes on: the host's name is
// looked up on a thread of its own, and each step waits no longer than it
// is given.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "online/session.h"

typedef struct _ENetHost ENetHost;
typedef struct _ENetPeer ENetPeer;
typedef struct _ENetEvent ENetEvent;

namespace online {

// This machine's IPv4 addresses other than loopback, for the host to show.
std::vector<std::string> machineAddresses();

// "HOST:PORT" or "HOST" (the default port); false with `why`.
bool parseAddress(const std::string& text, std::string& host, uint16_t& port, std::string& why);

// Each way a join can fail.
enum class JoinFailure : uint8_t {
    None,
    NoNetwork,       // no socket, or the network library would not start
    NoSuchHost,      // the name is not found
    NobodyAnswers,   // nothing came back before the time was up
    NotAHost,        // something answers, but never says WELCOME or REFUSE
    Closed,          // the host let go without a word
    OtherProtocol,   // refused: the host speaks another protocol
    OtherRules,      // refused: the host plays other rules
    OtherBuild,      // refused: the same game, another build of it
    GameInProgress,  // refused: the host already has a player
};

// What is known of a failed join: how, where ("HOST:PORT" as typed), and
// the host's build when it said it.
struct JoinProblem {
    JoinFailure failure = JoinFailure::None;
    std::string where;
    std::string hostBuild;
};

// The failure in plain words, for a player; the outside text in it is made
// printable.
std::string joinWords(const JoinProblem& problem);

enum class JoinStep { Joining, Joined, Failed };

struct Resolution;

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
    // The same in steps: the start (false with why() when it fails at
    // once), then each step waits up to `milliseconds` for what comes. A
    // link that failed to join may start again.
    bool startJoin(const std::string& host, uint16_t port, uint8_t delay, uint32_t milliseconds);
    JoinStep stepJoin(uint32_t milliseconds);
    // Why the last join failed; failure None while none did.
    const JoinProblem& problem() const { return problem_; }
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
    // Of the player's datagrams only; what anyone else sends (a flood, a
    // comer refused) is strangerBytes().
    uint64_t bytesReceived() const override;
    uint64_t strangerBytes() const override;
    // Comers let go for saying nothing.
    uint64_t silentDropped() const { return silentDropped_; }

    // ENet's look at each datagram come, before it reads it: counted.
    static int intercept(ENetHost* host, ENetEvent* event);

private:
    int serviceHost(ENetEvent& event, uint32_t milliseconds);
    void dropSilentComers(const std::function<void(const std::string&)>& said);
    void forgetComer(ENetPeer* peer);
    void refuse(ENetPeer* peer, RefuseReason reason);
    JoinStep fail(JoinFailure failure, const std::string& hostBuild = {});
    bool connect();
    JoinStep joinEvents(uint32_t milliseconds);

    ENetHost* host_ = nullptr;
    ENetPeer* player_ = nullptr;
    bool connected_ = false;
    bool closed_ = false;
    uint32_t seed_ = 0;
    uint8_t delay_ = 0;
    std::string why_;
    uint64_t refused_ = 0;
    uint64_t playerBytes_ = 0;
    uint64_t strangerBytes_ = 0;
    // Comers that have not said HELLO yet, and when they came.
    std::vector<std::pair<ENetPeer*, uint64_t>> comers_;
    uint64_t silentDropped_ = 0;
    bool saidSilent_ = false;

    // A join under way.
    JoinProblem problem_;
    std::shared_ptr<Resolution> resolution_;  // the host's name being looked up
    ENetPeer* joining_ = nullptr;
    uint16_t joinPort_ = 0;
    uint8_t joinDelay_ = 0;
    uint32_t joinMilliseconds_ = 0;
    uint64_t joinUntil_ = 0;
    bool shook_ = false;
};

}  // namespace online
