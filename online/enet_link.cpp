/*
 * Carries an online session's bytes over ENet, at the end that hosts and at the end that joins. A
 * host calls listen(), then waitForPlayer() step by step; a joiner calls startJoin() and
 * stepJoin(), or join(), which loops over them. Success on either way sets player_ and connected_,
 * and send(), service() and close() go by those two. ENet is serviced through serviceHost(), which
 * notes the link for the thread so that intercept() can sort and count each datagram. close()
 * takes leave of the player; the destructor only frees the host.
 */
#include "online/enet_link.h"

#include <arpa/inet.h>
#include <enet/enet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <system_error>
#include <thread>

#include "script/demo.h"
#include "script/script.h"

namespace online {
namespace {

// Channel numbers count from 0, so CHANNELS must stay one above the highest of them. It is given
// both to makeHost() and to the connect call.
constexpr uint8_t RELIABLE = 0;
constexpr uint8_t KEYS = 1;
constexpr size_t CHANNELS = 2;
// Room for the player and for comers to be refused; a comer that has not
// said HELLO within SILENT_AFTER_MS is let go, so silent ones cannot fill it.
constexpr size_t PEERS = 16;
// The check runs between waits of at most 100 ms, so a comer may last a little longer than this.
// The line dropSilentComers() says has its 2 s written out: change both together.
constexpr uint64_t SILENT_AFTER_MS = 2000;

// The steady clock does not jump when the wall clock is set, so deadlines and ages can be had by
// plain subtraction.
uint64_t nowMs() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

// ENet drops unreliable packets on purpose when it sees loss (its packet
// throttle), which would turn a lossy link into a stalling one: each of our
// key packets already repeats what was not acknowledged, so every one goes.
void keepEveryPacket(ENetPeer* peer) {
    // The last argument is the deceleration: at 0, a bad round trip takes nothing off the
    // throttle.
    enet_peer_throttle_configure(peer, ENET_PEER_PACKET_THROTTLE_INTERVAL,
                                 ENET_PEER_PACKET_THROTTLE_SCALE, 0);
    // The call above sets how the throttle moves, not where it stands, so it is put at the top by
    // hand.
    peer->packetThrottle = ENET_PEER_PACKET_THROTTLE_SCALE;
}

// Every datagram carries ENet's CRC-32 of itself: a bit flipped on the way
// makes the datagram dropped (and sent again, or repeated by the next KEYS)
// instead of a wrong key believed.
ENetHost* makeHost(const ENetAddress* address, size_t peers) {
    // A null address makes a host with no fixed port, as a joiner uses. The two zeros set no
    // bandwidth limit either way.
    ENetHost* host = enet_host_create(address, peers, CHANNELS, 0, 0);
    if (host) {
        // Both ends must set this: the checksum adds four bytes to the datagram's header, and
        // openUnsequencedWindow() steps over them as well.
        host->checksum = enet_crc32;
        host->intercept = EnetLink::intercept;
    }
    return host;
}

// KEYS come unsequenced, and ENet's window of unsequenced groups is of no
// use to them (each repeats every key not acknowledged, and a repeat
// changes nothing): a forged group far ahead would move that window on and
// have every honest packet after it dropped as old. So before ENet reads a
// datagram of the player's, the window is set to hold the group of its
// first unsequenced command, whatever came before.
void openUnsequencedWindow(ENetHost* host, ENetPeer* peer) {
    // Offsets, not pointers: a length read from a mangled datagram may point
    // anywhere past its end.
    const uint8_t* const bytes = host->receivedData;
    const size_t length = host->receivedDataLength;
    // The two bytes of the peer id are read next, so a shorter datagram is left for ENet to judge.
    if (length < 2) return;
    // The id comes in network order, high byte first, and its top bits are flags, not part of the
    // number.
    const uint16_t peerId = static_cast<uint16_t>(bytes[0] << 8 | bytes[1]);
    if (peerId & ENET_PROTOCOL_HEADER_FLAG_COMPRESSED) return;  // never sent so
    // The header is the peer id, two bytes of sent time if flagged, then the checksum. Bytes 80 00
    // in hex give 0x8000, the sent-time flag alone: 4 + 4 puts the first command at byte 8.
    size_t at = (peerId & ENET_PROTOCOL_HEADER_FLAG_SENT_TIME) ? 4 : 2;
    if (host->checksum) at += 4;
    // The first test must come first: with at beyond length, the unsigned subtraction would wrap
    // to a huge number and pass the second.
    while (at < length && length - at >= sizeof(ENetProtocolCommandHeader)) {
        ENetProtocol command;
        std::memset(&command, 0, sizeof command);
        // The upper bits of the command byte are flags, such as the wish for an acknowledgement,
        // and would spoil the lookup of the size.
        const uint8_t number = bytes[at] & ENET_PROTOCOL_COMMAND_MASK;
        const size_t size = enet_protocol_command_size(number);
        // A size of 0 would leave the walk standing on the same byte for good. The other two tests
        // keep the copy below within the command and within the datagram.
        if (size == 0 || size > sizeof command || length - at < size) return;
        // Copied out, since a command may start at an odd byte where its 16-bit fields could not
        // be read in place.
        std::memcpy(&command, bytes + at, size);
        size_t data = 0;
        switch (number) {
            case ENET_PROTOCOL_COMMAND_SEND_UNSEQUENCED: {
                const uint16_t group = ENET_NET_TO_HOST_16(command.sendUnsequenced.unsequencedGroup);
                // ENet keeps the window's first group, a multiple of the window's size. With a
                // size of 1024, group 2500 gives 2500 - 452 = 2048, so the window covers 2048 to
                // 3071 and holds the group.
                peer->incomingUnsequencedGroup =
                    static_cast<uint16_t>(group - group % ENET_PEER_UNSEQUENCED_WINDOW_SIZE);
                // The marks of groups already seen belong to the old window. Left in place, they
                // could have this group dropped as a duplicate.
                std::memset(peer->unsequencedWindow, 0, sizeof peer->unsequencedWindow);
                return;
            }
            case ENET_PROTOCOL_COMMAND_SEND_RELIABLE:
                // The payload follows its command directly, so its length is needed to find the
                // next command. Commands that carry none keep data at 0.
                data = ENET_NET_TO_HOST_16(command.sendReliable.dataLength);
                break;
            case ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE:
                data = ENET_NET_TO_HOST_16(command.sendUnreliable.dataLength);
                break;
            case ENET_PROTOCOL_COMMAND_SEND_FRAGMENT:
            case ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE_FRAGMENT:
                data = ENET_NET_TO_HOST_16(command.sendFragment.dataLength);
                break;
            default: break;
        }
        // A false length can carry this past the end, which the loop's condition then catches
        // before anything is read.
        at += size + data;
    }
}

// The link whose host is being serviced on this thread: ENet's intercept
// has no room for it.
thread_local EnetLink* servicing = nullptr;

// The static is set once, even with several threads calling, and keeps its answer: a start that
// failed is not tried again.
bool enetStarted() {
    static const bool started = enet_initialize() == 0;
    return started;
}

// HELLO and WELCOME share this form, so each side can check the other's protocol, rules and build.
// A HELLO carries seed 0, as the host's seed is the one played with.
Packet handshake(Kind kind, uint8_t delay, uint32_t seed) {
    Packet p;
    p.kind = kind;
    p.protocol = PROTOCOL_VERSION;
    p.rules = rulesHash();
    p.delay = delay;
    p.seed = seed;
    p.build = script::buildVersion();
    return p;
}

// This only queues the packet: it leaves at the next flush or service of the host, so callers in a
// hurry flush after it.
void sendTo(ENetPeer* peer, const std::vector<uint8_t>& bytes, bool reliable) {
    ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(),
                                            reliable ? ENET_PACKET_FLAG_RELIABLE
                                                     : ENET_PACKET_FLAG_UNSEQUENCED);
    // ENet takes the packet over only when the send succeeds; after a failure it is still ours to
    // free.
    if (packet && enet_peer_send(peer, reliable ? RELIABLE : KEYS, packet) != 0)
        enet_packet_destroy(packet);
}

// Whether two builds play the same game.
bool sameGame(const Packet& p) {
    // All three must agree. The build is compared too, so equal rules from another build are still
    // refused.
    return p.protocol == PROTOCOL_VERSION && p.rules == rulesHash() &&
           p.build == script::buildVersion();
}

// What differs first in a build that does not play the same game.
RefuseReason otherGame(const Packet& p) {
    // Called only once sameGame() has said no, so what is left after the first two tests must be
    // the build. Where both rules and build differ, the answer is OtherRules.
    if (p.protocol != PROTOCOL_VERSION) return RefuseReason::OtherProtocol;
    if (p.rules != rulesHash()) return RefuseReason::OtherRules;
    return RefuseReason::OtherBuild;
}

}  // namespace

std::vector<std::string> machineAddresses() {
    std::vector<std::string> out;
    ifaddrs* list = nullptr;
    // A list that cannot be had gives an empty answer, the same as a machine with no address to
    // show.
    if (getifaddrs(&list) != 0) return out;
    for (ifaddrs* a = list; a != nullptr; a = a->ifa_next) {
        // An interface may have no address at all, so the null test has to come before the family
        // is read.
        if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_INET) continue;
        char text[INET_ADDRSTRLEN] = {};
        const auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
        if ((ntohl(in->sin_addr.s_addr) >> 24) == 127) continue;
        if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) out.push_back(text);
    }
    freeifaddrs(list);
    return out;
}

std::string joinWords(const JoinProblem& problem) {
    // The address was typed and the build came over the network, so both are made printable before
    // they go into a sentence.
    const std::string where = script::printable(problem.where);
    const std::string theirs = script::printable(problem.hostBuild);
    const std::string ours = script::buildVersion();
    switch (problem.failure) {
        case JoinFailure::None: return {};
        case JoinFailure::NoNetwork: return "the network cannot be used on this machine";
        case JoinFailure::NoSuchHost: {
            // startJoin() builds this text as name, colon, port, so the last colon is where the
            // port is cut off: "box:4000" is shown as 'box'. Without a colon the whole text stays.
            const size_t colon = where.rfind(':');
            return "no such host: '" + where.substr(0, colon) + "' is not a known address";
        }
        case JoinFailure::NobodyAnswers:
            return "nobody answers at " + where + ": is the other player hosting a game?";
        case JoinFailure::NotAHost: return where + " answers, but not as a Grindlor host";
        case JoinFailure::Closed: return where + " closed the connection";
        case JoinFailure::OtherProtocol:
            return "another version: the host at " + where + " speaks another online protocol (it runs " +
                   theirs + ", this is " + ours + ")";
        case JoinFailure::OtherRules:
            return "another version: the host at " + where + " plays other rules (it runs " + theirs +
                   ", this is " + ours + ")";
        case JoinFailure::OtherBuild:
            return "another version: the host at " + where + " runs " + theirs + ", this is " + ours;
        case JoinFailure::GameInProgress:
            return "a game is in progress at " + where + ": the host already has a player";
    }
    // Reached only by a value outside the enumerators. The switch has no default, so a compiler
    // can warn when a new failure has no words.
    return {};
}

bool parseAddress(const std::string& text, std::string& host, uint16_t& port, std::string& why) {
    // Split at the last colon, so "a:b:5" gives host "a:b" and port 5. Both outputs may be written
    // even when the answer is false.
    const size_t colon = text.rfind(':');
    host = colon == std::string::npos ? text : text.substr(0, colon);
    port = DEFAULT_PORT;
    if (host.empty()) {
        why = "'" + script::printable(text) + "' names no host";
        return false;
    }
    if (colon != std::string::npos) {
        uint64_t value = 0;
        // Zero is refused apart, as it is a number within the limit but not a port one can connect
        // to.
        if (!script::parseDecimal(text.substr(colon + 1), 65535, value) || value == 0) {
            why = "'" + script::printable(text) + "': the port is 1 to 65535";
            return false;
        }
        port = static_cast<uint16_t>(value);
    }
    return true;
}

EnetLink::EnetLink() = default;

// Peers belong to the host, so player_ and joining_ end with it. Nobody is told here; that is the
// work of close().
EnetLink::~EnetLink() {
    if (host_) enet_host_destroy(host_);
}

bool EnetLink::listen(uint16_t port) {
    if (!enetStarted()) {
        why_ = "the network cannot be started";
        return false;
    }
    ENetAddress address{};
    address.host = ENET_HOST_ANY;
    address.port = port;
    host_ = makeHost(&address, PEERS);
    // host_ stays null after a failure, and waitForPlayer(), service() and close() then return at
    // once.
    if (!host_) {
        why_ = "cannot listen on port " + std::to_string(port) + " (is it in use?)";
        return false;
    }
    return true;
}

void EnetLink::refuse(ENetPeer* peer, RefuseReason reason) {
    Packet p;
    p.kind = Kind::Refuse;
    p.reason = reason;
    p.build = script::buildVersion();
    sendTo(peer, encodePacket(p), true);
    // The later form sends what is queued first. A plain disconnect would throw the refusal away,
    // and the joiner would learn only that the connection closed.
    enet_peer_disconnect_later(peer, 0);
    ++refused_;
}

// The one way this link services ENet; a direct call would leave its datagrams uncounted. The
// former value is put back so that a link serviced inside another's call leaves the outer one in
// place. Returns ENet's own answer: above 0 an event, 0 none, below 0 an error.
int EnetLink::serviceHost(ENetEvent& event, uint32_t milliseconds) {
    EnetLink* const outer = servicing;
    servicing = this;
    const int got = enet_host_service(host_, &event, milliseconds);
    servicing = outer;
    return got;
}

int EnetLink::intercept(ENetHost* host, ENetEvent*) {
    EnetLink* const link = servicing;
    if (link == nullptr || link->host_ != host) return 0;
    // On the joining side the host counts as the player from the connect on. On the hosting side
    // both are null until a HELLO is accepted, so a comer's first datagrams count as a stranger's.
    const ENetPeer* player = link->player_ ? link->player_ : link->joining_;
    // ENet has not matched the datagram to a peer yet, so address and port must both be compared
    // here.
    const bool theirs = player != nullptr && player->address.host == host->receivedAddress.host &&
                        player->address.port == host->receivedAddress.port;
    (theirs ? link->playerBytes_ : link->strangerBytes_) += host->receivedDataLength;
    if (theirs && link->player_) openUnsequencedWindow(host, link->player_);
    return 0;  // ENet reads it as ever
}

void EnetLink::dropSilentComers(const std::function<void(const std::string&)>& said) {
    const uint64_t now = nowMs();
    size_t dropped = 0;
    for (auto comer = comers_.begin(); comer != comers_.end();) {
        if (now - comer->second < SILENT_AFTER_MS) {
            ++comer;
            continue;
        }
        // A reset tells the far side nothing and raises no disconnect event here, so the entry has
        // to be erased by hand on the next line.
        enet_peer_reset(comer->first);
        comer = comers_.erase(comer);
        ++dropped;
    }
    silentDropped_ += dropped;
    // Said once in the life of the link, so a stream of silent comers cannot fill the log; the
    // count above goes on.
    if (dropped > 0 && !saidSilent_) {
        saidSilent_ = true;
        said("dropped comers that said nothing within 2 s");
    }
}

// ENet uses its peer slots again. An entry left behind after a HELLO or a disconnect would later
// have whoever then holds that slot reset as silent.
void EnetLink::forgetComer(ENetPeer* peer) {
    comers_.erase(std::remove_if(comers_.begin(), comers_.end(),
                                 [peer](const auto& comer) { return comer.first == peer; }),
                  comers_.end());
}

bool EnetLink::waitForPlayer(uint32_t milliseconds, uint32_t seed, uint8_t delay,
                             const std::function<void(const std::string&)>& said) {
    if (!host_) return false;
    const uint64_t until = nowMs() + milliseconds;
    ENetEvent event;
    for (;;) {
        dropSilentComers(said);
        const uint64_t now = nowMs();
        // With 0 milliseconds the deadline has passed already, so it is let through here: events
        // that wait are still taken, and the first empty poll returns false.
        if (now >= until && milliseconds > 0) return false;
        const uint32_t left = now < until ? static_cast<uint32_t>(until - now) : 0;
        // In steps, so that silent comers are let go on time.
        const int got = serviceHost(event, std::min<uint32_t>(left, 100));
        if (got < 0) return false;
        if (got == 0) {
            if (nowMs() >= until) return false;
            continue;
        }
        switch (event.type) {
            case ENET_EVENT_TYPE_CONNECT:
                // A peer counts as lost when a reliable packet goes unacknowledged for between
                // LOST_AFTER_MS and a second more, depending on how its resends have gone.
                enet_peer_timeout(event.peer, 32, LOST_AFTER_MS, LOST_AFTER_MS + 1000);
                keepEveryPacket(event.peer);
                comers_.emplace_back(event.peer, nowMs());
                break;
            case ENET_EVENT_TYPE_RECEIVE: {
                forgetComer(event.peer);
                Packet p;
                std::string why;
                const bool read = parsePacket(event.packet->data, event.packet->dataLength, -1, p, why);
                // A received packet is ours to free. Doing so right after the parse covers each
                // way out below.
                enet_packet_destroy(event.packet);
                if (!read || p.kind != Kind::Hello) {
                    // Not one of ours: no answer but the door.
                    enet_peer_disconnect_later(event.peer, 0);
                    ++refused_;
                    break;
                }
                if (!sameGame(p)) {
                    said("refused a player who runs " + script::printable(p.build) +
                         ": this is " + script::buildVersion());
                    refuse(event.peer, otherGame(p));
                    break;
                }
                player_ = event.peer;
                connected_ = true;
                seed_ = seed;
                delay_ = delay;
                // The delay sent is the host's own; the one in the HELLO is not used.
                sendTo(player_, encodePacket(handshake(Kind::Welcome, delay, seed)), true);
                // Nothing services the host again until the caller does, so the WELCOME is pushed
                // out now.
                enet_host_flush(host_);
                return true;
            }
            case ENET_EVENT_TYPE_DISCONNECT:
                forgetComer(event.peer);
                break;
            case ENET_EVENT_TYPE_NONE:
                break;
        }
    }
}

// The host's name looked up away from the caller's thread: a name server
// that does not answer must not hold a window still. The thread keeps its
// share, so a join given up before the answer leaves it nothing to write to.
struct Resolution {
    std::string name;
    ENetAddress address{};
    bool found = false;
    // Written last by the lookup and read first by stepJoin(): once it is true, address and found
    // are complete and visible to the reading thread.
    std::atomic<bool> done{false};
};

// Has no deadline of its own: the loop ends because the steps come to Joined or Failed.
bool EnetLink::join(const std::string& hostName, uint16_t port, uint8_t delay, uint32_t milliseconds) {
    if (!startJoin(hostName, port, delay, milliseconds)) return false;
    for (;;) {
        switch (stepJoin(100)) {
            case JoinStep::Joining: break;
            case JoinStep::Joined: return true;
            case JoinStep::Failed: return false;
        }
    }
}

bool EnetLink::startJoin(const std::string& hostName, uint16_t port, uint8_t delay,
                         uint32_t milliseconds) {
    // The old host takes its peers with it, so the pointers to them are cleared before anything
    // can use them.
    if (host_) enet_host_destroy(host_);
    host_ = nullptr;
    player_ = nullptr;
    joining_ = nullptr;
    connected_ = false;
    closed_ = false;
    shook_ = false;
    why_.clear();
    problem_ = JoinProblem{};
    problem_.where = hostName + ":" + std::to_string(port);
    joinPort_ = port;
    joinDelay_ = delay;
    joinMilliseconds_ = milliseconds;
    if (!enetStarted() || !(host_ = makeHost(nullptr, 1))) {
        fail(JoinFailure::NoNetwork);
        return false;
    }
    resolution_ = std::make_shared<Resolution>();
    resolution_->name = hostName;
    // An address in figures needs nobody to look it up.
    if (enet_address_set_host_ip(&resolution_->address, hostName.c_str()) == 0) {
        resolution_->found = true;
        resolution_->done = true;
        // The outcome is known at once, so stepJoin() finds no lookup under way and goes straight
        // to the events.
        return connect();
    }
    const auto lookUp = [r = resolution_] {
        r->found = enet_address_set_host(&r->address, r->name.c_str()) == 0;
        r->done = true;
    };
    try {
        std::thread(lookUp).detach();
    } catch (const std::system_error&) {
        // No thread to be had: looked up here, then.
        lookUp();
    }
    return true;
}

bool EnetLink::connect() {
    // Moving it out leaves resolution_ null, which is how stepJoin() knows the lookup is behind
    // it. Call this only once done is true.
    const std::shared_ptr<Resolution> r = std::move(resolution_);
    if (!r->found) {
        fail(JoinFailure::NoSuchHost);
        return false;
    }
    ENetAddress address = r->address;
    address.port = joinPort_;
    // This only queues the request; the answer arrives as an event in joinEvents().
    joining_ = enet_host_connect(host_, &address, CHANNELS, 0);
    if (!joining_) {
        fail(JoinFailure::NoNetwork);
        return false;
    }
    // Until the host answers, ENet gives up when the join's own time is up;
    // from then on, as in play.
    enet_peer_timeout(joining_, 32, joinMilliseconds_, joinMilliseconds_);
    // A last word should ENet's own give-up never come.
    joinUntil_ = nowMs() + joinMilliseconds_ + 1000;
    return true;
}

JoinStep EnetLink::fail(JoinFailure failure, const std::string& hostBuild) {
    problem_.failure = failure;
    problem_.hostBuild = hostBuild;
    why_ = joinWords(problem_);
    if (joining_) {
        // With nobody answering there is no one to tell, so the peer is just dropped. Otherwise
        // the goodbye is flushed, since the link may not be serviced again after a failure.
        if (failure == JoinFailure::NobodyAnswers) enet_peer_reset(joining_);
        else {
            enet_peer_disconnect(joining_, 0);
            enet_host_flush(host_);
        }
    }
    joining_ = nullptr;
    return JoinStep::Failed;
}

JoinStep EnetLink::stepJoin(uint32_t milliseconds) {
    // A settled join stays settled: more steps give the same answer until startJoin() clears it.
    if (connected()) return JoinStep::Joined;
    if (problem_.failure != JoinFailure::None) return JoinStep::Failed;
    if (resolution_) {
        const uint64_t until = nowMs() + milliseconds;
        while (!resolution_->done && nowMs() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (!resolution_->done) return JoinStep::Joining;
        if (!connect()) return JoinStep::Failed;
        const uint64_t now = nowMs();
        // What the lookup used comes off this step: of 100 ms with 30 spent, the events get 70.
        milliseconds = now < until ? static_cast<uint32_t>(until - now) : 0;
    }
    return joinEvents(milliseconds);
}

JoinStep EnetLink::joinEvents(uint32_t milliseconds) {
    const uint64_t until = nowMs() + milliseconds;
    ENetEvent event;
    for (;;) {
        const uint64_t now = nowMs();
        // For a join of 5000 ms, ENet gives up after about 5000 and joinUntil_ lies 6000 after
        // connect(). Once a connection stands, ENet's limit is that of play, so something that
        // acknowledges but sends no WELCOME ends here as NotAHost.
        if (now >= joinUntil_) return fail(shook_ ? JoinFailure::NotAHost : JoinFailure::NobodyAnswers);
        // The wait ends at the nearer deadline: now 1000, until 1100 and joinUntil_ 1040 give 40.
        // If now has passed until, the second min makes it 0 instead of a wrapped number.
        const uint32_t left = static_cast<uint32_t>(std::min(until, joinUntil_) - std::min(now, until));
        const int got = serviceHost(event, left);
        if (got < 0) return fail(JoinFailure::NoNetwork);
        if (got == 0) {
            if (nowMs() >= until) return JoinStep::Joining;
            continue;
        }
        if (event.type == ENET_EVENT_TYPE_CONNECT) {
            shook_ = true;
            enet_peer_timeout(joining_, 32, LOST_AFTER_MS, LOST_AFTER_MS + 1000);
            keepEveryPacket(joining_);
            sendTo(joining_, encodePacket(handshake(Kind::Hello, joinDelay_, 0)), true);
            enet_host_flush(host_);
        } else if (event.type == ENET_EVENT_TYPE_DISCONNECT) {
            // ENet gave up: before the host's answer nobody is there; after
            // it, the host let go.
            joining_ = nullptr;  // gone already
            return fail(shook_ ? JoinFailure::Closed : JoinFailure::NobodyAnswers);
        } else if (event.type == ENET_EVENT_TYPE_RECEIVE) {
            Packet p;
            std::string why;
            const bool read = parsePacket(event.packet->data, event.packet->dataLength, -1, p, why);
            enet_packet_destroy(event.packet);
            // What cannot be read does not end the join; the wait goes on until the deadline.
            if (!read) continue;
            if (p.kind == Kind::Refuse) {
                switch (p.reason) {
                    case RefuseReason::GameInProgress: return fail(JoinFailure::GameInProgress);
                    case RefuseReason::OtherProtocol: return fail(JoinFailure::OtherProtocol, p.build);
                    case RefuseReason::OtherRules: return fail(JoinFailure::OtherRules, p.build);
                    case RefuseReason::OtherBuild: return fail(JoinFailure::OtherBuild, p.build);
                }
                // Reached by a reason that is none of the enumerators.
                return fail(JoinFailure::OtherBuild, p.build);
            }
            if (p.kind != Kind::Welcome) continue;
            // The host has compared these from the HELLO; they are compared here too, in the same
            // order as otherGame(), so neither side relies on the other's check.
            if (p.protocol != PROTOCOL_VERSION) return fail(JoinFailure::OtherProtocol, p.build);
            if (p.rules != rulesHash()) return fail(JoinFailure::OtherRules, p.build);
            if (p.build != script::buildVersion()) return fail(JoinFailure::OtherBuild, p.build);
            player_ = joining_;
            // The peer is now player_; cleared here so that it is not held as a join under way as
            // well.
            joining_ = nullptr;
            connected_ = true;
            seed_ = p.seed;
            delay_ = p.delay;
            return JoinStep::Joined;
        }
    }
}

void EnetLink::send(const std::vector<uint8_t>& bytes, bool reliable) {
    if (!connected()) return;
    sendTo(player_, bytes, reliable);
    // Sent at once rather than at the next service, which would add its wait to each packet.
    enet_host_flush(host_);
}

void EnetLink::service(uint32_t milliseconds,
                       const std::function<void(const uint8_t*, size_t)>& received) {
    if (!host_) return;
    ENetEvent event;
    uint32_t wait = milliseconds;
    while (serviceHost(event, wait) > 0) {
        // Only the first call may wait; the rest take what is already there, so the method returns
        // soon after the queue is empty.
        wait = 0;
        switch (event.type) {
            case ENET_EVENT_TYPE_CONNECT:
                // A third comer, while a game is on.
                if (event.peer != player_) refuse(event.peer, RefuseReason::GameInProgress);
                break;
            case ENET_EVENT_TYPE_RECEIVE:
                // Packets from comers being refused are freed unread. The bytes given to
                // received() last only for that call, as the packet is destroyed right after.
                if (event.peer == player_ && connected_)
                    received(event.packet->data, event.packet->dataLength);
                enet_packet_destroy(event.packet);
                break;
            case ENET_EVENT_TYPE_DISCONNECT:
                // player_ is kept; connected() turns false by the flag alone, and send() then does
                // nothing.
                if (event.peer == player_) connected_ = false;
                break;
            case ENET_EVENT_TYPE_NONE:
                break;
        }
    }
}

// ENet's smoothed mean, not the last measurement; 0 until there is a player.
uint32_t EnetLink::roundTripMs() const { return player_ ? player_->roundTripTime : 0; }

void EnetLink::close() {
    if (closed_ || !host_) return;
    // Set before the wait, so that a second call returns at once; startJoin() clears it.
    closed_ = true;
    if (player_ && connected_) {
        enet_peer_disconnect_later(player_, 0);
        // The goodbye and what was queued before it need servicing to get out, so up to 300 ms are
        // spent until ENet reports the disconnect. Packets that still come are freed unread.
        const uint64_t until = nowMs() + 300;
        ENetEvent event;
        while (connected_ && nowMs() < until) {
            if (serviceHost(event, 10) <= 0) continue;
            if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
            if (event.type == ENET_EVENT_TYPE_DISCONNECT && event.peer == player_) connected_ = false;
        }
    }
    connected_ = false;
}

// Counts all the host sent, refusals to strangers included, whereas bytesReceived() counts the
// player alone. It begins again at 0 with a new host.
uint64_t EnetLink::bytesSent() const { return host_ ? host_->totalSentData : 0; }
uint64_t EnetLink::bytesReceived() const { return playerBytes_; }
uint64_t EnetLink::strangerBytes() const { return strangerBytes_; }

}  // namespace online
