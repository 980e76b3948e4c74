#include "drivers/recorder.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "app/snapshot.h"
#include "app/startup.h"
#include "desktop/folders.h"
#include "drivers/assemble.h"
#include "platform/headless/headless.h"
#include "platform/kernel.h"
#include "platform/soft/faults.h"
#include "platform/window.h"
#include "support/game_fixture.h"
#include "support/game_records.h"
#include "support/scratch_folder.h"

namespace {

using namespace plat;
using testing_support::readText;
using testing_support::writeText;

int linesStartingWith(const std::string& text, const std::string& word) {
    int count = 0;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.find(word) != std::string::npos) ++count;
    return count;
}

// The host as a desktop is: the focus comes some looks after the window is
// shown, keys arrive at any look (two at once now and then, in the middle
// of a slot as well as at its start), the focus goes and comes back, the
// display goes with it, and a wait may end with a message the game keeps
// nothing of. The recorder sees it all, as the SDL backend shows it.
class Host : public Driver {
public:
    Host(uint32_t seed, drivers::Recorder& recorder, int looks)
        : random_(seed), recorder_(recorder), looks_(looks) {}

    bool look(bool wait, Backend&) override {
        recorder_.look(wait);
        if (closed_) {
            if (wait) PostQuitMessage(0);
            return false;
        }
        if (++look_ >= looks_) {
            post(WM_CLOSE, 0);
            closed_ = true;
            return false;
        }
        if (wait) {
            // Inactive: now and then the mouse passes over the window first.
            if (roll(2)) post(WM_SETCURSOR, 0);
            else post(WM_ACTIVATEAPP, 1);
            return false;
        }
        if (roll(1500)) {
            loseAllSurfaces();
            recorder_.backendLostSurfaces();
            post(WM_ACTIVATEAPP, 0);
            return false;
        }
        for (int events = roll(8) ? 2 : 1; events > 0; --events) {
            if (!roll(30)) continue;
            static constexpr WPARAM KEYS[] = {'G', 'C', 'D', 'R', 'A', VK_RIGHT, VK_DOWN,
                                              VK_LEFT, VK_UP, VK_RETURN, VK_SPACE, VK_F2, VK_F3};
            WPARAM key = KEYS[random_() % std::size(KEYS)];
            if (roll(400)) key = VK_F1;
            held_[key] = !held_[key];
            post(held_[key] ? WM_KEYDOWN : WM_KEYUP, key);
        }
        return false;  // what the host posts is no driver's
    }

private:
    bool roll(uint32_t oneIn) { return random_() % oneIn == 0; }
    void post(UINT message, WPARAM wParam) {
        if (PostMessageA(mainWindow, message, wParam, 0) != 0) recorder_.backendPosted(message, wParam);
    }

    std::mt19937 random_;
    drivers::Recorder& recorder_;
    int looks_;
    int look_ = 0;
    bool closed_ = false;
    bool held_[256] = {};
};

// The whole game on the headless backend, its window activated by the host.
int playRecorded(uint32_t seed, drivers::Recorder& recorder, int looks) {
    testing_support::resetGameRecords();
    headless::HeadlessBackend& backend = headless::install();
    backend.echoToStderr = false;
    backend.seconds = seed;
    backend.activeWhenShown = false;
    Host host(seed, recorder, looks);
    const drivers::Assembly assembly(backend, host);
    return winMain(GetModuleHandleA(nullptr), nullptr, "", SW_SHOWNORMAL);
}

TEST(Recorder, WhatTheHostHandsTheGamePlaysAgainInTheReplayToolWithEveryCheckHolding) {
    for (uint32_t seed : {3u, 17u, 4242u}) {
        testing_support::ScratchFolder folder;
        const std::string path = folder.file("run.demo");
        drivers::Recorder recorder;
        ASSERT_TRUE(recorder.start(path, seed)) << recorder.message();
        EXPECT_EQ(playRecorded(seed, recorder, 12000), 0);
        const uint64_t slots = recorder.slot() + 1;
        // The front end's closing line, the matches won, is a comment the
        // replay tool passes over.
        const std::string closing = seed == 17 ? "won 2 1" : "";
        ASSERT_TRUE(recorder.finish(closing)) << recorder.message();
        EXPECT_FALSE(std::filesystem::exists(path + ".partial"));

        const std::string text = readText(path);
        if (!closing.empty()) {
            EXPECT_TRUE(text.ends_with("\n# won 2 1\n")) << text.substr(text.size() - 40);
        }
        EXPECT_GT(slots, 2000u) << seed;
        EXPECT_GE(linesStartingWith(text, " check "), static_cast<int>(slots / 64)) << seed;
        EXPECT_GT(linesStartingWith(text, " lose-surfaces"), 0) << seed;
        EXPECT_GT(linesStartingWith(text, " deactivate"), 0) << seed;
        EXPECT_EQ(linesStartingWith(text, " close"), 1) << seed;
        const auto replayed = testing_support::runReplay("--input " + path);
        EXPECT_EQ(replayed.exitCode, 0) << seed << "\n" << replayed.err;
        EXPECT_EQ(replayed.err, "") << seed;
    }
}

TEST(Recorder, ADemoThatCannotBeWrittenCostsOneLineAndTheGamePlaysOn) {
    testing_support::ScratchFolder folder;
    // A folder that is not there: refused at the start.
    drivers::Recorder refused;
    EXPECT_FALSE(refused.start(folder.file("gone/run.demo"), 1));
    EXPECT_NE(refused.message().find("gone/run.demo"), std::string::npos) << refused.message();

    // The disk full in the middle of the run: `ulimit -f` in a child of
    // this test, since root writes past any permission.
    const std::string path = folder.file("run.demo");
    const std::string errors = folder.file("stderr.txt");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::freopen(errors.c_str(), "w", stderr);
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{2048, 2048};
        setrlimit(RLIMIT_FSIZE, &limit);
        drivers::Recorder recorder;
        if (!recorder.start(path, 5)) _exit(10);
        const int code = playRecorded(5, recorder, 12000);
        // Played to the end, unrecorded from the failure on.
        _exit(code == 0 && !recorder.recording() ? 0 : 11);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const std::string said = readText(errors);
    EXPECT_EQ(said, "Grindlor: cannot write " + path +
                        ": File too large; the game goes on unrecorded\n");
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(std::filesystem::exists(path + ".partial"));
}

// ---- the demos folder ----

struct FolderCase {
    const char* what;
    const char* state;  // XDG_STATE_HOME, null for unset
    const char* home;
    const char* folder;  // "" when there is none
};

TEST(DemoFolder, IsTheStateHomesOrTheHomesOwn) {
    const FolderCase cases[] = {
        {"the state home", "/s", "/h", "/s/grindlor/demos"},
        {"no state home", nullptr, "/h", "/h/.local/state/grindlor/demos"},
        {"a relative state home is ignored", "rel", "/h", "/h/.local/state/grindlor/demos"},
        {"an empty state home is ignored", "", "/h", "/h/.local/state/grindlor/demos"},
        {"no home at all", nullptr, nullptr, ""},
        {"a relative home", nullptr, "h", ""},
    };
    const char* savedState = std::getenv("XDG_STATE_HOME");
    const char* savedHome = std::getenv("HOME");
    const std::string keepState = savedState ? savedState : "";
    const std::string keepHome = savedHome ? savedHome : "";
    for (const FolderCase& c : cases) {
        if (c.state) setenv("XDG_STATE_HOME", c.state, 1);
        else unsetenv("XDG_STATE_HOME");
        if (c.home) setenv("HOME", c.home, 1);
        else unsetenv("HOME");
        std::string why;
        EXPECT_EQ(drivers::defaultDemoFolder(why), c.folder) << c.what;
        EXPECT_EQ(why.empty(), *c.folder != '\0') << c.what;
    }
    if (savedState) setenv("XDG_STATE_HOME", keepState.c_str(), 1);
    else unsetenv("XDG_STATE_HOME");
    if (savedHome) setenv("HOME", keepHome.c_str(), 1);
    else unsetenv("HOME");
}

}  // namespace
