// Keeping two machines even: each judges how far it runs ahead from what it
// measures, and the one ahead gives the other time; starts put apart are
// evened out at once.
#include <gtest/gtest.h>

#include <cstdint>

#include "online/time_sync.h"

namespace {

using online::SLOT_MICROSECONDS;
using online::TimeSync;

constexpr uint32_t DELAY = 2;

// Two machines `apart` slots apart (positive: this one ahead), each seeing
// the other's keys `latency` slots late, for a while: what each measures
// and sends. Returns this side's time sync.
TimeSync judged(int apart, int latency) {
    TimeSync mine;
    TimeSync theirs;
    for (uint64_t slot = 100; slot < 200; ++slot) {
        const uint64_t other = slot - apart;
        // The newest keys of a side that is at slot s are those of s + delay.
        const int8_t sent = mine.measure(slot, other - latency + DELAY + 1, DELAY);
        const int8_t came = theirs.measure(other, slot - latency + DELAY + 1, DELAY);
        mine.heard(came);
        theirs.heard(sent);
    }
    return mine;
}

TEST(TimeSync, EachSideJudgesHowFarAheadItRunsWhateverTheLatency) {
    struct Case {
        const char* what;
        int apart;
        int latency;
        bool givesTime;  // this side slows down
    } const cases[] = {
        {"even, next door", 0, 0, false},
        {"even, far away: latency alone puts nobody ahead", 0, 10, false},
        {"ahead by a slot", 1, 3, true},
        {"ahead by four, far away", 4, 10, true},
        {"behind by four: the other side slows down", -4, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TimeSync sync = judged(c.apart, c.latency);
        EXPECT_NEAR(sync.ahead(), c.apart, 0.01);
        sync.start(1000);
        const uint64_t before = sync.due(10, 1000);
        sync.keepEven();
        EXPECT_EQ(sync.due(10, 1000) - before, c.givesTime ? 2000u : 0u);
    }
}

TEST(TimeSync, WhatAPacketCarriesIsTheRoundedJudgementWithinItsByte) {
    TimeSync sync;
    EXPECT_EQ(sync.measure(10, 13, DELAY), 0);     // the other's newest keys were sent at slot 10
    EXPECT_EQ(sync.measure(10, 16, DELAY), -3);    // at slot 13: it is ahead
    EXPECT_EQ(sync.measure(500, 3, DELAY), 100);   // never heard from: as far as the byte goes
    EXPECT_EQ(sync.measure(0, 500, DELAY), -100);
}

TEST(TimeSync, SlotsAreDueInTurnAndGoOnFromNowAfterAStall) {
    TimeSync sync;
    sync.start(1000);
    EXPECT_EQ(sync.due(0, 1000), 1000u);
    EXPECT_EQ(sync.due(4, 1000), 1000u + 4 * SLOT_MICROSECONDS);
    // Three slots late is still on time: it catches up.
    const uint64_t late = 1000 + 4 * SLOT_MICROSECONDS + 3 * SLOT_MICROSECONDS;
    EXPECT_EQ(sync.due(4, late), 1000u + 4 * SLOT_MICROSECONDS);
    // Later than that, the slots go on from now.
    EXPECT_EQ(sync.due(4, late + 1), late + 1);
    EXPECT_EQ(sync.due(5, late + 1), late + 1 + SLOT_MICROSECONDS);
}

TEST(TimeSync, AStartThatTheFirstKeysShowLateIsWaitedForOnce) {
    struct Case {
        const char* what;
        uint64_t otherBeganLater;  // than this side began the same slot
        uint64_t waited;
    } const cases[] = {
        {"even", 0, 0},
        {"within half a slot", SLOT_MICROSECONDS / 2, 0},
        {"13 slots late", 13 * SLOT_MICROSECONDS, 13 * SLOT_MICROSECONDS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TimeSync sync;
        sync.start(1000);
        EXPECT_FALSE(sync.heardFirstKeys());
        // Its slot 5 began half a round trip (20 ms) before the keys came.
        const uint64_t halfTrip = 20000;
        const uint64_t now = 1000 + 5 * SLOT_MICROSECONDS + c.otherBeganLater + halfTrip;
        sync.firstKeys(5, now, halfTrip);
        EXPECT_TRUE(sync.heardFirstKeys());
        EXPECT_EQ(sync.due(6, 0), 1000 + 6 * SLOT_MICROSECONDS + c.waited);
    }
}

TEST(TimeSync, TheHostStartsEvenOnceAndOnlyOnceStarted) {
    TimeSync sync;
    EXPECT_FALSE(sync.startingEven());
    sync.start(1000);
    EXPECT_TRUE(sync.startingEven());
    EXPECT_FALSE(sync.startingEven());
}

}  // namespace
