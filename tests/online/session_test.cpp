// The session against a made-up other side, in one process and in virtual
// time: the other player's keys come late (guessed, then put right), a
// wrong state hash ends it out of step, bad packets change nothing, and
// silence loses the connection. Every demo written replays with its checks.
#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/startup.h"
#include "drivers/assemble.h"
#include "online/protocol.h"
#include "online/session.h"
#include "platform/headless/headless.h"
#include "platform/kernel.h"
#include "platform/soft/faults.h"
#include "platform/window.h"
#include "support/game_fixture.h"
#include "support/game_records.h"
#include "support/scratch_folder.h"
#include "script/demo.h"

namespace {

using online::Kind;
using online::Packet;

// Virtual real time, shared by the host and the other side.
struct Time {
    uint64_t micros = 1;
};

class TestProgram : public online::SessionProgram {
public:
    TestProgram(plat::headless::HeadlessBackend& backend, Time& time) : backend_(backend), time_(time) {}
    uint32_t gameClock() override { return backend_.clock; }
    void setGameClock(uint32_t ms) override { backend_.clock = ms; }
    uint64_t microseconds() override { return time_.micros; }
    void sleep(uint32_t micros) override { time_.micros += micros; }
    void waiting(uint32_t milliseconds) override {
        if (onWaiting) onWaiting(milliseconds);
    }
    std::function<void(uint32_t)> onWaiting;

private:
    plat::headless::HeadlessBackend& backend_;
    Time& time_;
};

// Player 2 on a machine `lag` slots behind this one (and `startsAt` later,
// as when its WELCOME had to be sent again): keys from `presses` (slot,
// virtual key, down), sent every slot with all not acknowledged.
class OtherSide : public online::Transport {
public:
    OtherSide(Time& time, uint32_t lag) : time_(time), lag_(lag) {}
    std::vector<std::tuple<uint64_t, uint8_t, bool>> presses;
    std::deque<std::vector<uint8_t>> extra;  // sent to the session first
    bool silent = false;                     // from now on nothing comes
    uint64_t wrongHashAt = UINT64_MAX;       // answers this slot's hash wrongly
    uint64_t startsAt = 0;                   // its slot 0 begins then, in microseconds
    std::vector<Packet> got;

    void send(const std::vector<uint8_t>& bytes, bool) override {
        Packet p;
        std::string why;
        ASSERT_TRUE(online::parsePacket(bytes.data(), bytes.size(), 0, p, why)) << why;
        if (p.kind == Kind::Keys) ours_ = std::max<uint64_t>(ours_, p.first + p.slotCount);
        if (p.kind == Kind::Keys) acked_ = std::max<uint64_t>(acked_, p.received);
        if (p.kind == Kind::Keys) advantage_ = p.advantage;
        if (p.kind == Kind::Hash) {
            Packet answer = p;
            if (p.slot == wrongHashAt) answer.hash ^= 1;
            extra.push_back(online::encodePacket(answer));
        }
        got.push_back(p);
    }
    void service(uint32_t ms, const std::function<void(const uint8_t*, size_t)>& received) override {
        time_.micros += ms * 1000ull;
        while (!extra.empty()) {
            const std::vector<uint8_t> bytes = extra.front();
            extra.pop_front();
            received(bytes.data(), bytes.size());
        }
        if (silent) return;
        // This side's clock in slots, less the lag, plus the delay of 2.
        if (time_.micros < startsAt) return;
        const uint64_t now = (time_.micros - startsAt) / online::SLOT_MICROSECONDS;
        const uint64_t have = now > lag_ ? now - lag_ + 2 : 0;
        if (have <= acked_ || have == sent_) return;
        sent_ = have;
        Packet p;
        p.kind = Kind::Keys;
        p.first = static_cast<uint32_t>(acked_);
        p.slotCount = static_cast<uint8_t>(std::min<uint64_t>(have - acked_, online::MAX_PACKET_SLOTS));
        for (uint8_t i = 0; i < p.slotCount; ++i) {
            for (const auto& [slot, key, down] : presses)
                if (slot == p.first + i) p.slots[i].changes[p.slots[i].count++] = {key, down};
        }
        p.received = static_cast<uint32_t>(ours_);
        // Even, as this side sees it: no slowing down, the keys stay late.
        p.advantage = advantage_;
        const std::vector<uint8_t> bytes = online::encodePacket(p);
        received(bytes.data(), bytes.size());
    }
    bool connected() const override { return true; }
    uint32_t roundTripMs() const override { return lag_ * 15; }
    void close() override {}

private:
    Time& time_;
    uint32_t lag_;
    uint64_t acked_ = 0;  // of the other player's keys, by this side
    uint64_t ours_ = 0;   // of the session's keys, here
    uint64_t sent_ = 0;
    int8_t advantage_ = 0;
};

struct Played {
    online::SessionEnd end;
    online::SessionStats stats;
    std::string status;
    std::string demo;
};

// Plays 400 slots as the host, player 1 driving and firing; `waiting` is
// told each time the session, waiting for the other's keys, lets the
// program show its picture.
Played play(OtherSide& other, Time& time, const std::string& demoPath,
            const std::function<void(online::Session&, uint32_t waited)>& waiting = {}) {
    testing_support::resetGameRecords();
    plat::headless::HeadlessBackend& backend = plat::headless::install();
    backend.echoToStderr = false;
    backend.seconds = 5;
    TestProgram program(backend, time);
    online::Session session(0, 2, program, other);
    if (waiting) program.onWaiting = [&](uint32_t waited) { waiting(session, waited); };
    script::DemoWriter demo;
    EXPECT_TRUE(demo.create(demoPath, 5));
    session.setDemo(&demo);
    session.setLastSlot(400);
    uint64_t sampled = 0;
    bool closed = false;
    // The session at the game's looks, as the replay tool's peer has it.
    struct Looks : plat::Driver {
        std::function<void(bool wait)> each;
        bool look(bool wait, Backend&) override {
            each(wait);
            return false;
        }
    } looks;
    looks.each = [&](bool wait) {
        if (session.end() == online::SessionEnd::None) {
            const uint64_t before = session.slot();
            session.look(wait);
            // This side's keys: the title left, then driving and firing.
            if (session.slot() != before || sampled == 0) {
                ++sampled;
                const uint64_t s = session.slot() + 2;
                if (s == 3) session.localKey(plat::VK_SPACE, true);
                if (s == 4) session.localKey(plat::VK_SPACE, false);
                if (s == 20) session.localKey(0x52, true);
                if (s == 30) session.localKey(0x41, true);
                if (s == 90) session.localKey(0x41, false);
            }
            return;
        }
        if (!closed && session.end() != online::SessionEnd::Finished) {
            closed = true;
            plat::PostMessageA(mainWindow, plat::WM_CLOSE, 0, 0);
        } else if (wait) {
            plat::PostQuitMessage(0);
        }
    };
    {
        const drivers::Assembly assembly(backend, looks);
        winMain(plat::GetModuleHandleA(nullptr), nullptr, "", plat::SW_SHOWNORMAL);
    }
    Played run{session.end(), session.stats(), session.status(), ""};
    std::ifstream in(demoPath);
    std::stringstream text;
    text << in.rdbuf();
    run.demo = text.str();
    return run;
}

void expectReplays(const std::string& path) {
    const testing_support::ReplayResult replayed = testing_support::runReplay("--no-sound --input " + path);
    EXPECT_EQ(replayed.exitCode, 0) << replayed.err;
}

TEST(Session, LateKeysAreGuessedThenPutRightAndTheDemoReplays) {
    testing_support::ScratchFolder folder;
    Time time;
    OtherSide other(time, 8);  // the keys come 8 slots late: some slots are guessed
    other.presses = {{40, plat::VK_UP, true}, {60, plat::VK_RETURN, true}, {61, plat::VK_RETURN, false},
                     {100, plat::VK_UP, false}, {120, plat::VK_LEFT, true}, {130, plat::VK_LEFT, false}};
    const std::string path = folder.path() + "/late.demo";
    const Played run = play(other, time, path);
    EXPECT_EQ(run.end, online::SessionEnd::Finished);
    // Each slot with the other's keys was guessed wrong, and put right.
    EXPECT_GE(run.stats.rollbacks, 5u);
    EXPECT_LE(run.stats.rollbacks, 6u);
    for (uint32_t depth : run.stats.depths) EXPECT_LE(depth, online::MAX_PREDICTED);
    EXPECT_EQ(run.stats.dropped, 0u);
    EXPECT_NE(run.demo.find("40 down UP\n"), std::string::npos);
    EXPECT_NE(run.demo.find("21 down R\n"), std::string::npos) << run.demo;
    expectReplays(path);
}

TEST(Session, AnOtherSideThatStartsLateIsWaitedForOnceNotEverySlot) {
    testing_support::ScratchFolder folder;
    Time time;
    OtherSide other(time, 1);
    other.startsAt = 200000;  // 13 slots late
    other.presses = {{40, plat::VK_UP, true}, {100, plat::VK_UP, false}};
    const std::string path = folder.path() + "/late-start.demo";
    const Played run = play(other, time, path);
    EXPECT_EQ(run.end, online::SessionEnd::Finished);
    // Its first keys say how late it is: this side waits for it there, once,
    // and then runs even with it (the other side, made up, never slows down
    // for time synchronisation), never guessing far.
    EXPECT_LE(run.stats.stalledSlots, 1u);
    for (uint32_t depth : run.stats.depths) EXPECT_LE(depth, 3u);
    expectReplays(path);
}

TEST(Session, AWrongHashEndsItOutOfStepWithADemoUpToThere) {
    testing_support::ScratchFolder folder;
    Time time;
    OtherSide other(time, 1);
    other.wrongHashAt = 95;
    const std::string path = folder.path() + "/apart.demo";
    const Played run = play(other, time, path);
    EXPECT_EQ(run.end, online::SessionEnd::OutOfStep);
    EXPECT_EQ(run.status, "out of step at slot 95: player 2's hash differs");
    // Written to the last slot both sides knew, a little past the one they parted at.
    const size_t ticks = run.demo.find("# ticks ");
    ASSERT_NE(ticks, std::string::npos);
    EXPECT_GT(std::stoull(run.demo.substr(ticks + 8)), 96u);
    expectReplays(path);
}

// Hashes the other side cannot have made (slots it has not played, slots
// nobody hashes) are refused and kept nowhere: they neither hide a real
// difference nor end a session that has none.
TEST(Session, HashClaimsForSlotsNotPlayedAreRefusedAndHideNoRealDifference) {
    struct Case {
        const char* what;
        std::vector<uint32_t> claims;  // slots of false hashes sent first
        uint64_t wrongAt;              // the real slot answered wrongly, or none
        online::SessionEnd end;
        uint64_t refused;
    } const cases[] = {
        {"far ahead, then one wrong", {}, 95, online::SessionEnd::OutOfStep, 100},
        {"far ahead alone", {}, UINT64_MAX, online::SessionEnd::Finished, 100},
        {"just ahead of what was sent", {63, 95, 127}, UINT64_MAX, online::SessionEnd::Finished, 3},
        {"no slot that is hashed", {94, 96}, UINT64_MAX, online::SessionEnd::Finished, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint32_t> claims = c.claims;
        if (claims.empty())
            for (uint32_t i = 0; i < 100; ++i) claims.push_back(100000 + 32 * i + 31);
        testing_support::ScratchFolder folder;
        Time time;
        OtherSide other(time, 1);
        other.wrongHashAt = c.wrongAt;
        for (uint32_t slot : claims) {
            Packet claim;
            claim.kind = Kind::Hash;
            claim.slot = slot;
            claim.hash = 0x1234;
            other.extra.push_back(online::encodePacket(claim));
        }
        const Played run = play(other, time, folder.path() + "/claims.demo");
        EXPECT_EQ(run.end, c.end);
        EXPECT_EQ(run.stats.hashesRefused, c.refused);
        if (c.end == online::SessionEnd::OutOfStep) {
            EXPECT_EQ(run.status, "out of step at slot 95: player 2's hash differs");
        }
    }
}

TEST(Session, BadPacketsAreDroppedAndCountedAndChangeNothing) {
    testing_support::ScratchFolder folder;
    Time time;
    OtherSide other(time, 1);
    Packet mine;  // player 1's key, sent by player 2
    mine.kind = Kind::Keys;
    mine.slotCount = 1;
    mine.slots[0].count = 1;
    mine.slots[0].changes[0] = {0x52, true};
    Packet welcome;  // a handshake after the handshake
    welcome.kind = Kind::Welcome;
    welcome.build = "x";
    Packet ahead;  // acknowledging keys never sent
    ahead.kind = Kind::Keys;
    ahead.slotCount = 1;
    ahead.received = 100000;
    other.extra = {{}, {9, 9, 9}, online::encodePacket(mine), online::encodePacket(welcome),
                   online::encodePacket(ahead)};
    const Played run = play(other, time, folder.path() + "/bad.demo");
    EXPECT_EQ(run.end, online::SessionEnd::Finished);
    EXPECT_EQ(run.stats.dropped, 5u);
    EXPECT_EQ(run.stats.rollbacks, 0u);
}

// The other side falls silent from this side's slot 150 on.
class Silencing : public OtherSide {
public:
    explicit Silencing(Time& time) : OtherSide(time, 1), time_(time) {}
    void service(uint32_t ms, const std::function<void(const uint8_t*, size_t)>& received) override {
        silent = time_.micros > 150ull * online::SLOT_MICROSECONDS;
        OtherSide::service(ms, received);
    }

private:
    Time& time_;
};

TEST(Session, SilenceLosesTheConnectionAtTheLastSlotBothKnew) {
    testing_support::ScratchFolder folder;
    Time time;
    Silencing other(time);
    const std::string path = folder.path() + "/lost.demo";
    const Played run = play(other, time, path);
    EXPECT_EQ(run.end, online::SessionEnd::Lost);
    EXPECT_EQ(run.status, "connection lost");
    // The demo ends where both last knew the keys: about slot 150.
    const size_t ticks = run.demo.find("# ticks ");
    ASSERT_NE(ticks, std::string::npos);
    const uint64_t length = std::stoull(run.demo.substr(ticks + 8));
    EXPECT_GE(length, 140u);
    EXPECT_LE(length, 155u);
    expectReplays(path);
}

// While the session waits for a silent other side, the program is asked to
// show its picture all along, and the line says so within 1.5 s of the
// silence, counting the seconds, until the connection is lost at 5 s.
TEST(Session, WhileItWaitsThePictureAndItsLineGoOn) {
    testing_support::ScratchFolder folder;
    Time time;
    Silencing other(time);
    const uint64_t silence = 150ull * online::SLOT_MICROSECONDS;
    uint64_t firstShown = 0;
    uint64_t lastCall = 0;
    uint64_t longestGap = 0;
    std::vector<std::string> lines;
    const Played run = play(other, time, folder.path() + "/lost.demo", [&](online::Session& session, uint32_t) {
        if (lastCall != 0) longestGap = std::max(longestGap, time.micros - lastCall);
        lastCall = time.micros;
        const std::string line = session.status();
        if (lines.empty() || lines.back() != line) lines.push_back(line);
        if (firstShown == 0 && session.waitingShown()) {
            firstShown = time.micros;
            EXPECT_EQ(line.rfind("waiting for the other player", 0), 0u) << line;
        }
        EXPECT_LE(line.size(), 50u) << line;
    });
    EXPECT_EQ(run.end, online::SessionEnd::Lost);
    ASSERT_NE(firstShown, 0u) << "the line never said the session waited";
    EXPECT_LE(firstShown - silence, 1500000u);
    // Lost at 5 s of silence, and the wait was offered a frame at least every few ms.
    EXPECT_GE(lastCall - silence, 4900000u);
    EXPECT_LE(lastCall - silence, 5100000u);
    EXPECT_LE(longestGap, 5000u);
    // The round trip, then the seconds waited, counting on.
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0].rfind("round trip", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1], "waiting for the other player 1 s  (Esc leaves)");
    EXPECT_EQ(lines[2], "waiting for the other player 2 s  (Esc leaves)");
}

// Escape while the line says the session waits ends it at once, where both
// last knew the keys, with a demo that replays; the other side is told.
TEST(Session, EscapeWhileWaitingLeavesAtOnce) {
    testing_support::ScratchFolder folder;
    Time time;
    Silencing other(time);
    const std::string path = folder.path() + "/left.demo";
    uint64_t pressed = 0;
    const Played run = play(other, time, path, [&](online::Session& session, uint32_t) {
        if (pressed == 0 && session.waitingShown()) {
            pressed = time.micros;
            session.localKey(plat::VK_ESCAPE, true);
        }
    });
    EXPECT_EQ(run.end, online::SessionEnd::Left);
    ASSERT_NE(pressed, 0u);
    EXPECT_LE(time.micros - pressed, 100000u);
    bool told = false;
    for (const Packet& p : other.got) told = told || p.kind == Kind::Leave;
    EXPECT_TRUE(told);
    const size_t ticks = run.demo.find("# ticks ");
    ASSERT_NE(ticks, std::string::npos);
    EXPECT_LE(std::stoull(run.demo.substr(ticks + 8)), 155u);
    expectReplays(path);
}

}  // namespace
