// Joining in steps and what the player is told: each failure in plain
// words, the join against a host on this machine (ours, and one of the
// test's own that answers as another build would), the refusals the host
// sends, and the lobby's panel and keys.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <enet/enet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "online/enet_link.h"
#include "online/lobby.h"
#include "online/protocol.h"
#include "online/session_driver.h"
#include "platform/window.h"
#include "script/demo.h"

namespace {

using online::JoinFailure;
using online::JoinStep;
using online::Kind;
using online::Packet;
using online::RefuseReason;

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

// A host of the test's own on a thread, answering each HELLO with what
// `answer` makes of it.
class FakeHost {
public:
    FakeHost(uint16_t port, std::function<Packet(const Packet&)> answer)
        : answer_(std::move(answer)) {
        EXPECT_EQ(enet_initialize(), 0);
        ENetAddress address{};
        address.host = ENET_HOST_ANY;
        address.port = port;
        host_ = enet_host_create(&address, 4, 2, 0, 0);
        EXPECT_NE(host_, nullptr);
        if (host_) host_->checksum = enet_crc32;  // as ours do
        thread_ = std::thread([this] { run(); });
    }
    ~FakeHost() {
        stop_ = true;
        thread_.join();
        if (host_) enet_host_destroy(host_);
    }

private:
    void run() {
        ENetEvent event;
        while (!stop_ && host_) {
            if (enet_host_service(host_, &event, 5) <= 0) continue;
            if (event.type != ENET_EVENT_TYPE_RECEIVE) continue;
            Packet hello;
            std::string why;
            const bool read =
                online::parsePacket(event.packet->data, event.packet->dataLength, -1, hello, why);
            enet_packet_destroy(event.packet);
            if (!read || hello.kind != Kind::Hello) continue;
            const std::vector<uint8_t> bytes = online::encodePacket(answer_(hello));
            enet_peer_send(event.peer, 0,
                           enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE));
            enet_host_flush(host_);
        }
    }

    std::function<Packet(const Packet&)> answer_;
    ENetHost* host_ = nullptr;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

Packet refusal(RefuseReason reason, const std::string& build) {
    Packet p;
    p.kind = Kind::Refuse;
    p.reason = reason;
    p.build = build;
    return p;
}

// Steps a join to its end (20 s at most), `milliseconds` a step; the steps it took.
JoinStep stepToTheEnd(online::EnetLink& link, uint32_t milliseconds, int& steps) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    JoinStep step = JoinStep::Joining;
    for (steps = 0; step == JoinStep::Joining && std::chrono::steady_clock::now() < until; ++steps)
        step = link.stepJoin(milliseconds);
    return step;
}

TEST(JoinWords, EachFailureInPlainWords) {
    const std::string ours = script::buildVersion();
    struct Case {
        JoinFailure failure;
        const char* where;
        const char* build;
        std::string words;
    } const cases[] = {
        {JoinFailure::None, "h:1", "", ""},
        {JoinFailure::NoNetwork, "h:1", "", "the network cannot be used on this machine"},
        {JoinFailure::NoSuchHost, "nowhere.invalid:24842", "",
         "no such host: 'nowhere.invalid' is not a known address"},
        {JoinFailure::NobodyAnswers, "192.0.2.7:4000", "",
         "nobody answers at 192.0.2.7:4000: is the other player hosting a game?"},
        {JoinFailure::NotAHost, "h:53", "", "h:53 answers, but not as a Grindlor host"},
        {JoinFailure::Closed, "h:1", "", "h:1 closed the connection"},
        {JoinFailure::OtherProtocol, "h:1", "0.9",
         "another version: the host at h:1 speaks another online protocol (it runs 0.9, this is " +
             ours + ")"},
        {JoinFailure::OtherRules, "h:1", "0.9",
         "another version: the host at h:1 plays other rules (it runs 0.9, this is " + ours + ")"},
        {JoinFailure::OtherBuild, "h:1", "0.9",
         "another version: the host at h:1 runs 0.9, this is " + ours},
        {JoinFailure::GameInProgress, "h:1", "",
         "a game is in progress at h:1: the host already has a player"},
        // What came from outside is shown, never obeyed.
        {JoinFailure::NoSuchHost, "\x1b[2J:1", "", "no such host: '\\x1b[2J' is not a known address"},
        {JoinFailure::OtherBuild, "h:1", "\x1b]0;x",
         "another version: the host at h:1 runs \\x1b]0;x, this is " + ours},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words);
        EXPECT_EQ(online::joinWords({c.failure, c.where, c.build}), c.words);
    }
}

TEST(JoinSteps, AJoinGoesInStepsToOurHostAndAFailedLinkJoinsOnRetry) {
    const uint16_t port = freePort();
    online::EnetLink joiner;
    // Nobody there yet: the join gives up when its time is up.
    ASSERT_TRUE(joiner.startJoin("127.0.0.1", port, 1, 300)) << joiner.why();
    int steps = 0;
    ASSERT_EQ(stepToTheEnd(joiner, 20, steps), JoinStep::Failed);
    EXPECT_GT(steps, 1);
    EXPECT_EQ(joiner.problem().failure, JoinFailure::NobodyAnswers);
    EXPECT_EQ(joiner.why(), "nobody answers at 127.0.0.1:" + std::to_string(port) +
                                ": is the other player hosting a game?");
    EXPECT_EQ(joiner.stepJoin(0), JoinStep::Failed);

    online::SessionDriver host;
    ASSERT_TRUE(host.startHosting(port, 99, 4)) << host.why();
    std::atomic<bool> done{false};
    std::thread hosting([&] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done && std::chrono::steady_clock::now() < until && !host.waitForPlayer(10)) {
        }
    });
    // The same link again, by its name this time: looked up, then joined.
    ASSERT_TRUE(joiner.startJoin("localhost", port, 1, 10000)) << joiner.why();
    // Steps that wait for nothing: the handshake's answers come over several.
    const JoinStep end = stepToTheEnd(joiner, 0, steps);
    done = true;
    hosting.join();
    ASSERT_EQ(end, JoinStep::Joined) << joiner.why();
    EXPECT_GT(steps, 1);
    EXPECT_EQ(joiner.problem().failure, JoinFailure::None);
    EXPECT_EQ(joiner.seed(), 99u);
    EXPECT_EQ(joiner.delay(), 4);
    EXPECT_TRUE(host.joined());
    EXPECT_EQ(joiner.stepJoin(0), JoinStep::Joined);
}

TEST(JoinSteps, ANameNobodyKnowsFailsAsNoSuchHost) {
    online::EnetLink joiner;
    // Looked up away from the steps: the start itself does not fail.
    ASSERT_TRUE(joiner.startJoin("no-such-host.invalid", 4000, 1, 10000)) << joiner.why();
    int steps = 0;
    ASSERT_EQ(stepToTheEnd(joiner, 10, steps), JoinStep::Failed);
    EXPECT_EQ(joiner.problem().failure, JoinFailure::NoSuchHost);
    EXPECT_EQ(joiner.why(), "no such host: 'no-such-host.invalid' is not a known address");
}

TEST(JoinSteps, EachRefusalAndEachWelcomeOfAnotherGameSaysWhatDiffers) {
    const std::string ours = script::buildVersion();
    struct Case {
        const char* what;
        std::function<Packet(const Packet&)> answer;
        JoinFailure failure;
    } const cases[] = {
        {"a game in progress", [](const Packet&) { return refusal(RefuseReason::GameInProgress, "x"); },
         JoinFailure::GameInProgress},
        {"refused: protocol", [](const Packet&) { return refusal(RefuseReason::OtherProtocol, "0.9"); },
         JoinFailure::OtherProtocol},
        {"refused: rules", [](const Packet&) { return refusal(RefuseReason::OtherRules, "0.9"); },
         JoinFailure::OtherRules},
        {"refused: build", [](const Packet&) { return refusal(RefuseReason::OtherBuild, "0.9"); },
         JoinFailure::OtherBuild},
        {"welcomed by another protocol",
         [](const Packet& hello) {
             Packet p = hello;
             p.kind = Kind::Welcome;
             p.protocol = online::PROTOCOL_VERSION + 1;
             p.build = "0.9";
             return p;
         },
         JoinFailure::OtherProtocol},
        {"welcomed under other rules",
         [](const Packet& hello) {
             Packet p = hello;
             p.kind = Kind::Welcome;
             p.rules ^= 1;
             p.build = "0.9";
             return p;
         },
         JoinFailure::OtherRules},
        {"welcomed by another build",
         [](const Packet& hello) {
             Packet p = hello;
             p.kind = Kind::Welcome;
             p.build = "0.9";
             return p;
         },
         JoinFailure::OtherBuild},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uint16_t port = freePort();
        FakeHost host(port, c.answer);
        online::EnetLink joiner;
        ASSERT_TRUE(joiner.startJoin("127.0.0.1", port, 1, 10000)) << joiner.why();
        int steps = 0;
        ASSERT_EQ(stepToTheEnd(joiner, 10, steps), JoinStep::Failed);
        EXPECT_EQ(joiner.problem().failure, c.failure);
        EXPECT_EQ(joiner.problem().hostBuild, c.failure == JoinFailure::GameInProgress ? "" : "0.9");
        EXPECT_FALSE(joiner.connected());
    }
}

TEST(JoinSteps, OurHostRefusesAnotherProtocolOrRulesOrBuildSayingWhich) {
    struct Case {
        const char* what;
        uint8_t protocol;
        bool otherRules;
        const char* build;
        RefuseReason reason;
    } const cases[] = {
        {"protocol", online::PROTOCOL_VERSION + 1, true, "0.9", RefuseReason::OtherProtocol},
        {"rules", online::PROTOCOL_VERSION, true, "0.9", RefuseReason::OtherRules},
        {"build", online::PROTOCOL_VERSION, false, "0.9", RefuseReason::OtherBuild},
    };
    ASSERT_EQ(enet_initialize(), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uint16_t port = freePort();
        online::EnetLink host;
        ASSERT_TRUE(host.listen(port)) << host.why();
        std::atomic<bool> done{false};
        std::thread hosting([&] {
            while (!done) host.waitForPlayer(5, 1, 2, [](const std::string&) {});
        });
        ENetHost* client = enet_host_create(nullptr, 1, 2, 0, 0);
        ASSERT_NE(client, nullptr);
        client->checksum = enet_crc32;
        ENetAddress address{};
        enet_address_set_host_ip(&address, "127.0.0.1");
        address.port = port;
        ENetPeer* peer = enet_host_connect(client, &address, 2, 0);
        Packet refused;
        bool got = false;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        ENetEvent event;
        while (!got && std::chrono::steady_clock::now() < until) {
            if (enet_host_service(client, &event, 10) <= 0) continue;
            if (event.type == ENET_EVENT_TYPE_CONNECT) {
                Packet hello;
                hello.kind = Kind::Hello;
                hello.protocol = c.protocol;
                hello.rules = online::rulesHash() ^ (c.otherRules ? 1 : 0);
                hello.delay = 2;
                hello.build = c.build;
                const std::vector<uint8_t> bytes = online::encodePacket(hello);
                enet_peer_send(peer, 0, enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE));
            } else if (event.type == ENET_EVENT_TYPE_RECEIVE) {
                std::string why;
                got = online::parsePacket(event.packet->data, event.packet->dataLength, -1, refused, why);
                enet_packet_destroy(event.packet);
            }
        }
        done = true;
        hosting.join();
        enet_host_destroy(client);
        ASSERT_TRUE(got);
        EXPECT_EQ(refused.kind, Kind::Refuse);
        EXPECT_EQ(refused.reason, c.reason);
        EXPECT_EQ(refused.build, script::buildVersion());
        EXPECT_EQ(host.refused(), 1u);
    }
}

bool contains(const std::vector<std::string>& lines, const std::string& line) {
    for (const std::string& l : lines)
        if (l == line) return true;
    return false;
}

TEST(Lobby, TheHostsPanelSaysWhatToTypeAndEscAltF4OrClosingTheWindowQuits) {
    struct Ending {
        plat::UINT message;
        plat::WPARAM wParam;
    } const endings[] = {
        {plat::WM_KEYDOWN, plat::VK_ESCAPE},
        {plat::WM_CLOSE, 0},
        {plat::WM_SYSKEYDOWN, plat::VK_F4},
    };
    for (const Ending& ending : endings) {
        SCOPED_TRACE(ending.message);
        const uint16_t port = freePort();
        online::SessionDriver session;
        ASSERT_TRUE(session.startHosting(port, 5, 2)) << session.why();
        online::Lobby lobby(session);
        const std::vector<std::string> lines = lobby.lines();
        ASSERT_FALSE(session.addresses().empty());
        EXPECT_EQ(lines.front(), "waiting for the other player");
        EXPECT_TRUE(contains(lines, "you play the yellow tank"));
        EXPECT_TRUE(contains(lines, "grindlor --join " + session.addresses().front() + ":" +
                                        std::to_string(port)));
        EXPECT_TRUE(contains(lines, "or Join an online game in the menu"));
        EXPECT_TRUE(contains(lines, "Esc stops waiting"));
        EXPECT_EQ(lobby.overlay().find('\n') != std::string::npos, true);
        lobby.step(1);
        EXPECT_EQ(lobby.outcome(), online::Lobby::Outcome::Undecided);
        // Other keys do nothing, and nothing reaches the game.
        EXPECT_FALSE(lobby.backendMessage(plat::WM_KEYDOWN, plat::VK_RETURN));
        EXPECT_FALSE(lobby.backendMessage(plat::WM_KEYDOWN, plat::VK_SPACE));
        EXPECT_EQ(lobby.outcome(), online::Lobby::Outcome::Undecided);
        EXPECT_FALSE(lobby.backendMessage(plat::WM_KEYUP, plat::VK_ESCAPE));
        EXPECT_EQ(lobby.outcome(), online::Lobby::Outcome::Undecided);
        EXPECT_FALSE(lobby.backendMessage(ending.message, ending.wParam));
        EXPECT_EQ(lobby.outcome(), online::Lobby::Outcome::Quit);
    }
}

TEST(Lobby, AJoinThatFailsSaysSoEnterTriesAgainAndEscPlaysHere) {
    const uint16_t port = freePort();
    FakeHost refusing(port, [](const Packet&) { return refusal(RefuseReason::GameInProgress, "x"); });
    online::SessionDriver session;
    online::Lobby lobby(session, "127.0.0.1", port, 2);
    const std::string where = "127.0.0.1:" + std::to_string(port);
    EXPECT_TRUE(lobby.joining());
    EXPECT_EQ(lobby.lines().front(), "joining " + where + "...");
    EXPECT_TRUE(contains(lobby.lines(), "you will play the red tank"));
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (lobby.joining() && std::chrono::steady_clock::now() < until) lobby.step(10);
    ASSERT_FALSE(lobby.joining());
    EXPECT_EQ(lobby.outcome(), online::Lobby::Outcome::Undecided);
    const std::vector<std::string> failed = lobby.lines();
    EXPECT_EQ(failed.front(), "could not join " + where);
    // The words, broken at a space to fit the panel.
    std::string words;
    for (size_t i = 1; i < failed.size() && !failed[i].empty(); ++i) {
        EXPECT_LE(failed[i].size(), 56u) << failed[i];
        words += (words.empty() ? "" : " ") + failed[i];
    }
    EXPECT_EQ(words, "a game is in progress at " + where + ": the host already has a player");
    EXPECT_TRUE(contains(failed, "Enter tries again"));
    EXPECT_TRUE(contains(failed, "Esc plays on this machine instead"));

    EXPECT_FALSE(lobby.backendMessage(plat::WM_KEYDOWN, plat::VK_RETURN));
    EXPECT_TRUE(lobby.joining());
    EXPECT_EQ(lobby.lines().front(), "joining " + where + "...");
    lobby.step(1);
    EXPECT_FALSE(lobby.backendMessage(plat::WM_KEYDOWN, plat::VK_ESCAPE));
    EXPECT_EQ(lobby.outcome(), online::Lobby::Outcome::Local);
}

TEST(Lobby, AJoinThatSucceedsPlays) {
    const uint16_t port = freePort();
    online::SessionDriver host;
    ASSERT_TRUE(host.startHosting(port, 31, 3)) << host.why();
    online::Lobby hostLobby(host);
    online::SessionDriver session;
    online::Lobby lobby(session, "127.0.0.1", port, 2);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while ((lobby.outcome() == online::Lobby::Outcome::Undecided ||
            hostLobby.outcome() == online::Lobby::Outcome::Undecided) &&
           std::chrono::steady_clock::now() < until) {
        lobby.step(2);
        hostLobby.step(2);
    }
    EXPECT_EQ(lobby.outcome(), online::Lobby::Outcome::Play);
    EXPECT_EQ(hostLobby.outcome(), online::Lobby::Outcome::Play);
    EXPECT_EQ(session.seed(), 31u);
    EXPECT_TRUE(session.joined());
    // Decided: keys no longer change it.
    EXPECT_FALSE(lobby.backendMessage(plat::WM_KEYDOWN, plat::VK_ESCAPE));
    EXPECT_EQ(lobby.outcome(), online::Lobby::Outcome::Play);
}

}  // namespace
