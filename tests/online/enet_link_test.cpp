// The network under a session, on this machine: addresses as players type
// them, the handshake (the seed and delay are the host's, a third comer is
// refused), packets both ways; and the game's driver on a port in use.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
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
