/*
 * Tests the playback of recorded demos, mostly by running the whole game on the headless backend.
 * A script generated from a seed goes through the replay tool, which records it as a demo; a
 * Playback loads that demo, and a Watch made after the load runs the game with it. At each look a
 * test's hook may command the playback first; the playback then looks through a HoldingBackend,
 * whose pump gives the test its second place to act. A run lasts until something ends the game, so
 * each test that starts one also arranges its end. The last two tests only load hand-written
 * demos.
 */
#include "drivers/playback.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>

#include "app/snapshot.h"
#include "app/startup.h"
#include "drivers/assemble.h"
#include "platform/headless/headless.h"
#include "platform/kernel.h"
#include "platform/soft/faults.h"
#include "platform/window.h"
#include "support/game_fixture.h"
#include "support/game_records.h"
#include "support/scratch_folder.h"
#include "script/demo.h"
#include "script/script.h"

namespace {

using namespace plat;
using testing_support::readText;
using testing_support::writeText;

// A generated run of `ticks` slots: keys of both players, fire, the title
// left by a key, F1 now and then, the focus lost (with the display) and
// regained, F2 and F3.
std::string generatedScript(uint32_t seed, uint64_t ticks) {
    // The standard fixes the output of mt19937, and plain % is used on it, so a seed gives the
    // same script with any library. One more or one fewer draw anywhere in the loop changes the
    // rest of the run.
    std::mt19937 random(seed);
    static const char* const KEYS[] = {"G", "C", "D", "R", "A", "RIGHT", "DOWN", "LEFT", "UP", "RETURN"};
    // Whether each key is down now, so that a key's lines alternate between down and up, starting
    // with down.
    bool held[std::size(KEYS)] = {};
    std::string script = "3 down SPACE\n4 up SPACE\n";
    for (uint64_t slot = 10; slot < ticks; ++slot) {
        if (slot % 1500 == 700) script += std::to_string(slot) + " down F1\n";
        if (slot % 1300 == 400) {
            // The first such slots are 400, 1700 and 3000. The seek test needs 1700 to be one of
            // them, since one of its steps waits there for the focus to be away.
            script += std::to_string(slot) + " lose-surfaces\n" + std::to_string(slot) + " deactivate\n";
            script += std::to_string(slot + 30) + " activate\n";
            // Passes over the time without focus. From 400 the activate is written for 430 and the
            // loop goes on at 431, so no key falls in between and the lines stay in slot order.
            slot += 31;
        }
        if (slot == 900) script += "900 down F2\n901 down F3\n";
        // About one slot in twelve changes a key.
        if (random() % 12 != 0) continue;
        const size_t k = random() % std::size(KEYS);
        held[k] = !held[k];
        script += std::to_string(slot) + (held[k] ? " down " : " up ") + KEYS[k] + "\n";
    }
    return script;
}

// The replay tool's recording of a generated run: a demo with its checks.
std::string recordDemo(const testing_support::ScratchFolder& folder, uint32_t seed, uint64_t ticks) {
    const std::string script = folder.file("run.txt");
    writeText(script, generatedScript(seed, ticks));
    const std::string path = folder.file("run.demo");
    const auto recorded = testing_support::runReplay(
        "--seed " + std::to_string(seed) + " --ticks " + std::to_string(ticks) + " --input " +
        script + " --record " + path);
    // An ASSERT cannot stand in a function that returns a value, so a failed recording is noted
    // here and the path is returned all the same; the caller's ASSERT on load() then stops the
    // test if there is no demo to read.
    EXPECT_EQ(recorded.exitCode, 0) << recorded.err;
    return path;
}

// The backend's side while the playback holds the game: what the test
// wants done each time it is asked for the keyboard.
class HoldingBackend : public Driver::Backend {
public:
    explicit HoldingBackend(headless::HeadlessBackend& backend) : backend_(backend) {}
    void pump(uint32_t milliseconds) override {
        // Counted before onPump runs, so the first call sees 1. The count never goes back, so a
        // test that compares it with == acts once.
        ++pumps;
        // The wait goes onto the headless clock, the one backendMilliseconds() reads, so the
        // playback sees the time it asked for go by.
        backend_.advanceClock(milliseconds);
        if (onPump) onPump();
    }
    // Takes the overlay's text at the moment it is shown, so lastOverlay is what was last put up
    // and may lag behind playback.overlay().
    void show() override { lastOverlay = overlayOf ? overlayOf() : ""; }
    void holdSound(bool held) override { soundHeld = held; }
    uint32_t backendMilliseconds() override { return backend_.clock; }

    std::function<void()> onPump;
    std::function<std::string()> overlayOf;
    std::string lastOverlay;
    int pumps = 0;
    bool soundHeld = false;

private:
    headless::HeadlessBackend& backend_;
};

// The real game's start on the headless backend: inactive until the
// playback activates it, as behind a desktop.
// The playback's looks go through the test, which holds the game its own way.
struct Watch : Driver {
    // The comma expression resets the game's records before the backend is installed. The playback
    // must already be loaded, since its seed is set as the backend's seconds, and it must outlive
    // the Watch, which keeps only references to it.
    explicit Watch(drivers::Playback& playback)
        : backend((testing_support::resetGameRecords(), headless::install())), holding(backend),
          playback(playback) {
        backend.echoToStderr = false;
        backend.seconds = playback.seed();
        backend.activeWhenShown = false;
        holding.overlayOf = [&] { return playback.overlay(); };
    }
    // Plays until the game ends; `beforeLook` may command the playback.
    int run(const std::function<void(bool wait)>& beforeLook = nullptr) {
        beforeLook_ = beforeLook;
        // Joins the backend and this driver for the length of the game; winMain returns the game's
        // exit code.
        const drivers::Assembly assembly(backend, *this);
        return winMain(GetModuleHandleA(nullptr), nullptr, "", SW_SHOWNORMAL);
    }
    bool look(bool wait, Driver::Backend&) override {
        // The hook comes first, so a command it gives is already in force at this same look.
        if (beforeLook_) beforeLook_(wait);
        return playback.look(wait, holding);
    }
    // Must stay declared before holding, which is constructed from it: members are initialized in
    // the order of their declaration.
    headless::HeadlessBackend& backend;
    HoldingBackend holding;
    drivers::Playback& playback;
    std::function<void(bool wait)> beforeLook_;
};

bool endsWith(const std::string& text, const std::string& end) {
    // The size is compared first, because the unsigned subtraction would wrap for a text shorter
    // than its ending.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

TEST(Playback, ADemoPlaysToItsEndWithEveryCheckHoldingAndStaysOnItsLastFrame) {
    testing_support::ScratchFolder folder;
    const std::string path = recordDemo(folder, 9, 1500);
    drivers::Playback playback;
    std::string why, warning;
    ASSERT_TRUE(playback.load(path, why, warning)) << why;
    EXPECT_EQ(warning, "");
    EXPECT_EQ(playback.seed(), 9u);
    EXPECT_EQ(playback.length(), 1500u);
    Watch watch(playback);
    watch.holding.onPump = [&] {
        // Held at the end for a while, then Esc.
        if (watch.holding.pumps == 5) playback.backendMessage(WM_KEYDOWN, VK_ESCAPE);
    };
    EXPECT_EQ(watch.run(), 0);
    EXPECT_EQ(playback.outOfStep(), "");
    // A slot lasts 15 ms: 1500 of them make 22.5 s, and the part of a second is dropped.
    EXPECT_EQ(watch.holding.lastOverlay, "00:22 / 00:22  1x  end");
    EXPECT_TRUE(watch.holding.soundHeld);
    EXPECT_EQ(playback.keptStates(), 6u);  // slots 0, 256, ... 1280
}

TEST(Playback, SeekingBackAndOnPutsTheWholeGameWhereTheDemoHadItAtThatPoint) {
    testing_support::ScratchFolder folder;
    const std::string path = recordDemo(folder, 21, 4000);
    drivers::Playback playback;
    std::string why, warning;
    ASSERT_TRUE(playback.load(path, why, warning)) << why;
    Watch watch(playback);
    // Each step once, when the playback first comes to its slot; the checks
    // on the way after each seek prove the state it put back.
    struct Step {
        uint64_t at;
        std::function<void()> act;
        bool onWait = false;  // at the game's wait, while the focus is away
        bool done = false;
    };
    std::vector<Step> steps;
    // The steps run in the order the playback reaches their slots, not in the order of this list:
    // 700 comes first, then 1600, 1700, 2500 and 3000. Slot 300 lies 44 slots after the state kept
    // at 256.
    steps.push_back({2500, [&] { playback.seekTo(300); }});             // back past a kept state
    steps.push_back({700, [&] { playback.seekBy(drivers::SEEK_SLOTS); }});  // on
    steps.push_back({1600, [&] { playback.seekBy(-static_cast<int64_t>(drivers::SEEK_SLOTS)); }});
    steps.push_back({1700, [&] { playback.seekTo(1100); }, true});
    steps.push_back({3000, [&] { playback.togglePause(); }});
    bool sawFast = false;
    uint64_t resumedAt = 0;
    watch.holding.onPump = [&] {
        // Paused at 3000: seek back while paused, look, then go on.
        if (watch.holding.pumps == 3) playback.seekTo(2100);
        // If the playback is not paused by now, resumedAt stays 0 and the check for 2100 after the
        // run fails.
        if (watch.holding.pumps == 6 && playback.paused()) {
            resumedAt = playback.slot();
            EXPECT_NE(watch.holding.lastOverlay.find("paused"), std::string::npos);
            playback.togglePause();
        }
        // A check that fails also ends the run, so the expectations below can report it instead of
        // the game being held on that frame. The word "end" is not acted on during a pause.
        if (!playback.outOfStep().empty() ||
            (!playback.paused() && playback.overlay().find("end") != std::string::npos))
            playback.quit();
    };
    EXPECT_EQ(watch.run([&](bool wait) {
        sawFast = sawFast || playback.fast();
        for (Step& step : steps) {
            // The seek from 2500 to 300 brings the playback past 700, 1600 and 1700 again, and
            // done keeps those steps from running twice, which could loop for good. Slots passed
            // in fast running do not count as reached.
            if (!step.done && playback.slot() == step.at && !playback.fast() && wait == step.onWait) {
                step.done = true;
                step.act();
            }
        }
    }), 0);
    EXPECT_TRUE(sawFast);
    for (const Step& step : steps) EXPECT_TRUE(step.done) << "the step at " << step.at;
    EXPECT_EQ(resumedAt, 2100u);
    EXPECT_EQ(playback.outOfStep(), "");
    EXPECT_EQ(playback.slot(), 4000u);
    // Each kept state once, however often the playback came by.
    EXPECT_EQ(playback.keptStates(), 16u);
}

// A demo whose check of slot 127 this build does not meet.
std::string recordDemoWithABadCheck(const testing_support::ScratchFolder& folder) {
    const std::string path = recordDemo(folder, 4, 600);
    std::string text = readText(path);
    // The newline in front keeps a slot such as 1127 from matching.
    const size_t at = text.find("\n127 check ");
    EXPECT_NE(at, std::string::npos);
    // The text searched for is 11 characters long, so this is the first digit of the check's
    // value. A 0 becomes 1 and anything else becomes 0, so the value is sure to differ.
    if (at != std::string::npos) text[at + 11] = text[at + 11] == '0' ? '1' : '0';
    writeText(path, text);
    return path;
}

TEST(Playback, ACheckThisBuildDoesNotMeetStopsOnThatFrameNamingItsTime) {
    testing_support::ScratchFolder folder;
    const std::string path = recordDemoWithABadCheck(folder);
    drivers::Playback playback;
    std::string why, warning;
    ASSERT_TRUE(playback.load(path, why, warning)) << why;
    Watch watch(playback);
    watch.holding.onPump = [&] {
        if (watch.holding.pumps == 3) playback.quit();
    };
    EXPECT_EQ(watch.run(), 0);
    EXPECT_EQ(watch.holding.lastOverlay, "out of step at 00:01");
    // The check belongs to slot 127 and is made once that slot has been played, so the playback
    // already stands at 128. Either slot, at 15 ms each, falls in second 1.
    EXPECT_EQ(playback.slot(), 128u);
    EXPECT_NE(playback.outOfStep().find("out of step at slot 127"), std::string::npos);
}

TEST(Playback, AWatchThatWentOutOfStepSaysSoAfterASeekBackBeforeIt) {
    testing_support::ScratchFolder folder;
    const std::string path = recordDemoWithABadCheck(folder);
    drivers::Playback playback;
    std::string why, warning;
    ASSERT_TRUE(playback.load(path, why, warning)) << why;
    EXPECT_FALSE(playback.wentOutOfStep());
    Watch watch(playback);
    // Out of step at 127, back to the start, closed before 127 again.
    watch.holding.onPump = [&] {
        if (watch.holding.pumps == 2) playback.seekTo(0);
    };
    EXPECT_EQ(watch.run([&](bool) {
        // The first pass goes by slot 50 too; without the count of pumps the run would end there,
        // before the bad check at 127 was ever reached.
        if (watch.holding.pumps >= 2 && playback.slot() == 50) playback.quit();
    }), 0);
    EXPECT_EQ(playback.outOfStep(), "");
    EXPECT_TRUE(playback.wentOutOfStep());
}

TEST(Playback, WhatIsNotADemoOfThisBuildIsRefusedNamingWhatWasWrong) {
    testing_support::ScratchFolder folder;
    const std::string good = "# grindlor demo 1\n# seed 3\n# ticks 10\n# version v1\n0 down A\n";
    struct Case {
        const char* what;
        std::string text;  // null-free; "" for no file at all
        std::string said;
    };
    const Case cases[] = {
        {"no file", "", "cannot read"},
        {"a plain script", "0 down A\n", "not a demo"},
        {"garbage", good + "5 jump\n", "line 6"},
        {"a cut last line", good + "6 down", "line 6"},
        {"another format", "# grindlor demo 2\n# seed 3\n# ticks 1\n# version v\n", "line 1"},
        {"ticks past 24 hours", "# grindlor demo 1\n# seed 3\n# ticks 18446744073709551615\n# version v\n",
         "line 3: ticks 18446744073709551615: a demo holds at most 5760000 slots (24 hours)"},
    };
    for (const Case& c : cases) {
        const std::string path = folder.file("bad.demo");
        // The cases share one path, so what the case before wrote must go first; a case with no
        // text then finds no file.
        std::remove(path.c_str());
        if (!c.text.empty()) writeText(path, c.text);
        drivers::Playback playback;
        std::string why, warning;
        EXPECT_FALSE(playback.load(path, why, warning)) << c.what;
        EXPECT_NE(why.find(path), std::string::npos) << c.what << ": " << why;
        EXPECT_NE(why.find(c.said), std::string::npos) << c.what << ": " << why;
    }
    // What is not a plain file is refused at once: a FIFO nothing writes to
    // is not waited on.
    const std::string fifo = folder.file("watch.fifo");
    // Opening a FIFO to read normally blocks until a writer comes, so a load that simply opened it
    // would hang this test, not fail it.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The first pair spells out its type because the loop's list takes its element type from it;
    // the bare braces of the second could not supply one.
    for (const auto& [path, said] : {std::pair<std::string, std::string>{fifo, "not a plain file (a FIFO)"},
                                     {folder.path(), "Is a directory"}}) {
        drivers::Playback playback;
        std::string why, warning;
        EXPECT_FALSE(playback.load(path, why, warning)) << path;
        EXPECT_EQ(why, "cannot read " + path + ": " + said);
    }
    // Another version plays, with a warning.
    writeText(folder.file("old.demo"), good);
    drivers::Playback playback;
    std::string why, warning;
    EXPECT_TRUE(playback.load(folder.file("old.demo"), why, warning)) << why;
    EXPECT_NE(warning.find("recorded by version v1"), std::string::npos) << warning;
}

TEST(Playback, TheClockRunsAtTheChosenSpeedAndTheLineSaysIt) {
    testing_support::ScratchFolder folder;
    writeText(folder.file("a.demo"), "# grindlor demo 1\n# seed 3\n# ticks 4000\n# version v\n");
    drivers::Playback playback;
    std::string why, warning;
    ASSERT_TRUE(playback.load(folder.file("a.demo"), why, warning)) << why;
    EXPECT_EQ(playback.overlay(), "00:00 / 01:00  1x");
    uint32_t host = 1000;
    uint32_t game = playback.clock(host);
    // Each step builds on the speed the one before it left. The repeated faster at 8x and slower
    // at 1/4x show that the speed stops at both ends.
    struct Step {
        void (drivers::Playback::*command)();
        uint32_t gameMillisecondsPer80;
        const char* shown;
    };
    const Step steps[] = {
        {&drivers::Playback::faster, 160, "2x"}, {&drivers::Playback::faster, 320, "4x"},
        {&drivers::Playback::faster, 640, "8x"}, {&drivers::Playback::faster, 640, "8x"},
        {&drivers::Playback::slower, 320, "4x"}, {&drivers::Playback::slower, 160, "2x"},
        {&drivers::Playback::slower, 80, "1x"},  {&drivers::Playback::slower, 40, "1/2x"},
        {&drivers::Playback::slower, 20, "1/4x"}, {&drivers::Playback::slower, 20, "1/4x"},
    };
    for (const Step& step : steps) {
        (playback.*step.command)();
        // 80 divides by 4, so even a quarter of the speed gives a whole 20 ms.
        host += 80;
        const uint32_t now = playback.clock(host);
        // Only the time since the last step is measured. A change of speed that rescaled the time
        // already gone by would make the clock jump and show up here.
        EXPECT_EQ(now - game, step.gameMillisecondsPer80) << step.shown;
        // The two spaces matter: without them "2x" would also match a line ending in "1/2x", and
        // "4x" one ending in "1/4x".
        EXPECT_TRUE(endsWith(playback.overlay(), std::string("  ") + step.shown)) << playback.overlay();
        game = now;
    }
    playback.togglePause();
    EXPECT_TRUE(endsWith(playback.overlay(), "1/4x  paused")) << playback.overlay();

    struct TimeCase {
        uint64_t slot;
        const char* shown;
    };
    // 66 slots are 990 ms and 67 are 1005 ms, on either side of the first second. Hours appear
    // only from 240000 slots, 3600 s, on. For the largest slot number, slot times 15 does not fit
    // in 64 bits, so that case fails if the time is worked out by multiplying first.
    for (const TimeCase& t : {TimeCase{0, "00:00"}, TimeCase{66, "00:00"}, TimeCase{67, "00:01"},
                              TimeCase{4000, "01:00"}, TimeCase{240000, "1:00:00"},
                              TimeCase{script::DEMO_TICKS_LIMIT, "24:00:00"},
                              TimeCase{UINT64_MAX, "76861433640456:27:54"}})
        EXPECT_EQ(drivers::slotTime(t.slot), t.shown) << t.slot;
}

}  // namespace
