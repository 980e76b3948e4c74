// The network under a session, on this machine: addresses as players type
// them, the handshake (the seed and delay are the host's, a third comer is
// refused), packets both ways, through a relay that mangles and forges what
// passes, past comers that never speak; and the game's driver on a port in use.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <enet/enet.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "online/enet_link.h"
#include "online/session_driver.h"

namespace {

// A UDP port nobody uses now.
uint16_t freePort() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), size), 0);
    EXPECT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size), 0);
    ::close(fd);
    return ntohs(address.sin_port);
}

TEST(EnetLink, AnAddressIsAHostAndAPortOrTheDefaultOne) {
    struct Case {
        const char* text;
        bool ok;
        const char* host;
        uint16_t port;
        const char* why;
    } const cases[] = {
        {"example.org", true, "example.org", online::DEFAULT_PORT, ""},
        {"192.0.2.7:4000", true, "192.0.2.7", 4000, ""},
        {"h:65535", true, "h", 65535, ""},
        {"", false, "", 0, "'' names no host"},
        {":4000", false, "", 0, "':4000' names no host"},
        {"h:0", false, "", 0, "'h:0': the port is 1 to 65535"},
        {"h:65536", false, "", 0, "'h:65536': the port is 1 to 65535"},
        {"h:", false, "", 0, "'h:': the port is 1 to 65535"},
        {"h:4o", false, "", 0, "'h:4o': the port is 1 to 65535"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string host;
        uint16_t port = 0;
        std::string why;
        ASSERT_EQ(online::parseAddress(c.text, host, port, why), c.ok);
        if (c.ok) {
            EXPECT_EQ(host, c.host);
            EXPECT_EQ(port, c.port);
        } else {
            EXPECT_EQ(why, c.why);
        }
    }
}

TEST(EnetLink, TheOneWhoJoinsPlaysWithTheHostsSeedAndDelayAndAThirdIsRefused) {
    const uint16_t port = freePort();
    online::EnetLink host;
    ASSERT_TRUE(host.listen(port)) << host.why();
    // The host's side waits for a player, then for a packet from it.
    bool joined = false;
    std::vector<uint8_t> got;
    std::thread hosting([&] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < until && !joined)
            joined = host.waitForPlayer(20, 77, 3, [](const std::string&) {});
        while (std::chrono::steady_clock::now() < until && joined && got.empty())
            host.service(10, [&](const uint8_t* data, size_t size) { got.assign(data, data + size); });
    });
    online::EnetLink joiner;
    const bool joining = joiner.join("127.0.0.1", port, 1, 10000);
    EXPECT_TRUE(joining) << joiner.why();
    std::string third;
    if (joining) {
        EXPECT_EQ(joiner.seed(), 77u);
        EXPECT_EQ(joiner.delay(), 3);
        EXPECT_TRUE(joiner.connected());
        online::EnetLink late;
        EXPECT_FALSE(late.join("127.0.0.1", port, 1, 10000));
        third = late.why();
        joiner.send({9, 8, 7}, true);
    }
    hosting.join();
    ASSERT_TRUE(joining);
    EXPECT_EQ(third, "a game is in progress at 127.0.0.1:" + std::to_string(port) +
                         ": the host already has a player");
    EXPECT_TRUE(joined);
    EXPECT_EQ(got, (std::vector<uint8_t>{9, 8, 7}));
    EXPECT_EQ(host.refused(), 1u);
}

// A UDP relay on this machine between the one who joins and a host: each
// datagram from the joiner goes through `mangle`, which may change it and add
// more to send after it.
class Relay {
public:
    using Mangle = std::function<void(std::vector<uint8_t>&, std::vector<std::vector<uint8_t>>&)>;
    Relay(uint16_t hostPort, Mangle mangle) : mangle_(std::move(mangle)) {
        fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&address), size), 0);
        EXPECT_EQ(::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size), 0);
        port_ = ntohs(address.sin_port);
        host_ = address;
        host_.sin_port = htons(hostPort);
        thread_ = std::thread([this] { run(); });
    }
    ~Relay() {
        stop_ = true;
        thread_.join();
        ::close(fd_);
    }
    uint16_t port() const { return port_; }

private:
    void run() {
        std::vector<uint8_t> buffer(4096);
        sockaddr_in joiner{};
        while (!stop_) {
            pollfd wait{fd_, POLLIN, 0};
            if (::poll(&wait, 1, 20) <= 0) continue;
            sockaddr_in from{};
            socklen_t size = sizeof from;
            const ssize_t got = ::recvfrom(fd_, buffer.data(), buffer.size(), 0,
                                           reinterpret_cast<sockaddr*>(&from), &size);
            if (got <= 0) continue;
            std::vector<uint8_t> datagram(buffer.begin(), buffer.begin() + got);
            if (from.sin_port == host_.sin_port) {
                sendTo(joiner, datagram);
                continue;
            }
            joiner = from;
            std::vector<std::vector<uint8_t>> more;
            mangle_(datagram, more);
            sendTo(host_, datagram);
            for (const auto& extra : more) sendTo(host_, extra);
        }
    }
    void sendTo(const sockaddr_in& to, const std::vector<uint8_t>& bytes) {
        ::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }

    Mangle mangle_;
    int fd_ = -1;
    uint16_t port_ = 0;
    sockaddr_in host_{};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// What the joiner sends: a mark, then its number.
constexpr uint8_t MARK[] = {0xAB, 0xCD, 0xEF, 0x5A};

// Where the mark is in a datagram, or npos.
size_t markAt(const std::vector<uint8_t>& datagram) {
    const auto found = std::search(datagram.begin(), datagram.end(), std::begin(MARK), std::end(MARK));
    return found == datagram.end() ? std::string::npos : static_cast<size_t>(found - datagram.begin());
}

// The datagram's ENet checksum (after its header) put right for a change
// made elsewhere in it: the CRC of a change of equal length adds up.
void mendChecksum(std::vector<uint8_t>& changed, const std::vector<uint8_t>& original) {
    const size_t header = (changed[0] & 0x80) ? 4 : 2;  // with the time sent, or not
    std::vector<uint8_t> difference(changed.size()), zeros(changed.size());
    for (size_t i = 0; i < changed.size(); ++i) difference[i] = changed[i] ^ original[i];
    const auto crc = [](std::vector<uint8_t>& bytes) {
        ENetBuffer buffer{bytes.data(), bytes.size()};
        return enet_crc32(&buffer, 1);
    };
    const uint32_t fix = crc(difference) ^ crc(zeros);
    uint32_t field = 0;
    std::memcpy(&field, &changed[header], 4);
    field ^= fix;
    std::memcpy(&changed[header], &field, 4);
}

// The joiner sends `count` unreliable packets through a relay doing
// `mangle`; what the host takes of them.
std::vector<std::vector<uint8_t>> throughRelay(int count, Relay::Mangle mangle) {
    const uint16_t port = freePort();
    online::EnetLink host;
    EXPECT_TRUE(host.listen(port)) << host.why();
    Relay relay(port, std::move(mangle));
    std::atomic<bool> joined{false}, done{false};
    std::vector<std::vector<uint8_t>> got;
    std::thread hosting([&] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < until && !joined)
            joined = host.waitForPlayer(20, 1, 2, [](const std::string&) {});
        while (std::chrono::steady_clock::now() < until && !done)
            host.service(5, [&](const uint8_t* data, size_t size) { got.emplace_back(data, data + size); });
    });
    online::EnetLink joiner;
    const bool joining = joiner.join("127.0.0.1", relay.port(), 1, 10000);
    EXPECT_TRUE(joining) << joiner.why();
    for (int i = 0; joining && i < count; ++i) {
        std::vector<uint8_t> bytes(std::begin(MARK), std::end(MARK));
        bytes.push_back(static_cast<uint8_t>(i));
        joiner.send(bytes, false);
        joiner.service(10, [](const uint8_t*, size_t) {});
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    done = true;
    hosting.join();
    return got;
}

TEST(EnetLink, AFlippedBitIsADroppedPacketNotAWrongOne) {
    int seen = 0;
    const auto got = throughRelay(20, [&](std::vector<uint8_t>& datagram, auto&) {
        const size_t at = markAt(datagram);
        if (at != std::string::npos && ++seen == 5) datagram[at + 4] ^= 0x80;  // 4 reads as 132
    });
    ASSERT_GE(got.size(), 15u);
    for (const auto& packet : got) {
        ASSERT_EQ(packet.size(), 5u);
        EXPECT_LT(packet[4], 20) << "a mangled packet was taken";
    }
    EXPECT_EQ(std::count_if(got.begin(), got.end(), [](const auto& p) { return p[4] == 4; }), 0);
}

TEST(EnetLink, DatagramsFlippedOrCutShortAreDroppedAndTheRestComeWhole) {
    // A fifth of what the joiner sends, mangled; ENet's own datagrams too.
    for (const bool cut : {false, true}) {
        SCOPED_TRACE(cut ? "cut short" : "a bit flipped");
        std::mt19937 random(cut ? 7 : 5);
        const auto got = throughRelay(300, [&](std::vector<uint8_t>& datagram, auto&) {
            if (datagram.size() < 2 || random() % 5 != 0) return;
            if (cut) datagram.resize(1 + random() % (datagram.size() - 1));
            else datagram[random() % datagram.size()] ^= static_cast<uint8_t>(1u << random() % 8);
        });
        EXPECT_GE(got.size(), 200u);
        for (const auto& packet : got) {
            ASSERT_EQ(packet.size(), 5u);
            EXPECT_TRUE(std::equal(std::begin(MARK), std::end(MARK), packet.begin()));
        }
    }
}

TEST(EnetLink, AForgedCopyFarAheadInEnetsNumberingDropsNoLaterPacket) {
    // One copy of a packet, its number in ENet's count moved on by each of
    // these, its checksum put right as a forger would.
    for (const uint16_t ahead : {1u, 1024u, 16000u, 30000u, 32767u}) {
        SCOPED_TRACE(ahead);
        int seen = 0;
        const auto got = throughRelay(30, [&](std::vector<uint8_t>& datagram, auto& more) {
            const size_t at = markAt(datagram);
            if (at == std::string::npos || ++seen != 5) return;
            // The number just before the length, as ENet has it before the data.
            std::vector<uint8_t> forged = datagram;
            const uint16_t number = static_cast<uint16_t>((forged[at - 4] << 8 | forged[at - 3]) + ahead);
            forged[at - 4] = static_cast<uint8_t>(number >> 8);
            forged[at - 3] = static_cast<uint8_t>(number);
            mendChecksum(forged, datagram);
            more.push_back(forged);
        });
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got.back()[4], 29);
        EXPECT_GE(got.size(), 28u);
    }
}

TEST(EnetLink, ComersThatNeverSpeakAreLetGoAndThePlayerGetsIn) {
    const uint16_t port = freePort();
    online::EnetLink host;
    ASSERT_TRUE(host.listen(port)) << host.why();
    // More silent connections than the host has room for.
    ENetHost* silent = enet_host_create(nullptr, 24, 2, 0, 0);
    ASSERT_NE(silent, nullptr);
    silent->checksum = enet_crc32;
    ENetAddress address{};
    enet_address_set_host_ip(&address, "127.0.0.1");
    address.port = port;
    for (int i = 0; i < 24; ++i) enet_host_connect(silent, &address, 2, 0);
    std::atomic<bool> joined{false}, stop{false};
    std::vector<std::string> said;
    std::thread hosting([&] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < until && !joined)
            joined = host.waitForPlayer(20, 1, 2, [&](const std::string& line) { said.push_back(line); });
    });
    std::thread keepingUp([&] {
        ENetEvent event;
        while (!stop) enet_host_service(silent, &event, 10);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // they are in first
    online::EnetLink joiner;
    const auto start = std::chrono::steady_clock::now();
    const bool joining = joiner.join("127.0.0.1", port, 1, 10000);
    const auto took = std::chrono::steady_clock::now() - start;
    hosting.join();
    stop = true;
    keepingUp.join();
    enet_host_destroy(silent);
    EXPECT_TRUE(joining) << joiner.why();
    EXPECT_TRUE(joined);
    EXPECT_LT(took, std::chrono::seconds(6));
    EXPECT_EQ(said, (std::vector<std::string>{"dropped comers that said nothing within 2 s"}));
    EXPECT_GE(host.silentDropped(), 1u);
    // What they sent is counted apart from the player's.
    EXPECT_GT(host.strangerBytes(), 0u);
}

TEST(SessionDriver, HostingWaitsForAPlayerOnItsPortAndAPortInUseSaysSo) {
    const uint16_t port = freePort();
    online::SessionDriver first;
    EXPECT_FALSE(first.hosting());
    ASSERT_TRUE(first.startHosting(port, 5, 2)) << first.why();
    EXPECT_TRUE(first.hosting());
    EXPECT_EQ(first.seed(), 5u);
    EXPECT_EQ(first.overlay().rfind("waiting for a player on port " + std::to_string(port) + "  (", 0), 0u)
        << first.overlay();
    online::SessionDriver second;
    EXPECT_FALSE(second.startHosting(port, 5, 2));
    EXPECT_EQ(second.why(), "cannot listen on port " + std::to_string(port) + " (is it in use?)");
}

}  // namespace
