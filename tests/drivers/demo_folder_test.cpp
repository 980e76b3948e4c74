#include "drivers/demo_folder.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "script/script.h"
#include "support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;
using drivers::FolderRun;
using drivers::RunStart;

void touch(const std::string& path) { std::ofstream(path) << "x"; }

std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string nameOf(const std::string& path) { return fs::path(path).filename().string(); }

TEST(RunNames, OnlyTheGamesOwnAreRunsAndTheyOrderByStartTime) {
    struct Case {
        const char* name;
        bool own;
        RunStart start;
        bool partial;
    };
    const Case cases[] = {
        {"2026-12-19_16-56-04.123.demo", true, {20261219165604, 123, 1}, false},
        {"2026-12-19_16-56-04.123-2.demo.partial", true, {20261219165604, 123, 2}, true},
        {"2026-12-19_16-56-04.demo", true, {20261219165604, 0, 1}, false},  // an older build's
        {"2026-12-19_16-56-04-10.demo", true, {20261219165604, 0, 10}, false},
        {"best-match.demo", false, {}, false},
        {"0-my-notes.demo", false, {}, false},
        {"2026-12-19_16-56-04 (copy).demo", false, {}, false},
        {"2026-12-19_16-56-04.12.demo", false, {}, false},
        {"2026-12-19_16-56-04-0.demo", false, {}, false},
        {"2026-12-19_16-56-04-1.demo", false, {}, false},
        {"2026-12-19_16-56-04-02.demo", false, {}, false},
        {"2026-12-19_16-56-04.demo.txt", false, {}, false},
        {"2026-12-19-16-56-04.demo", false, {}, false},
        {"2026-12-1x_16-56-04.demo", false, {}, false},
    };
    for (const Case& c : cases) {
        RunStart start;
        bool partial = false;
        ASSERT_EQ(drivers::parseRunName(c.name, start, partial), c.own) << c.name;
        if (!c.own) continue;
        EXPECT_EQ(start.stamp, c.start.stamp) << c.name;
        EXPECT_EQ(start.milliseconds, c.start.milliseconds) << c.name;
        EXPECT_EQ(start.number, c.start.number) << c.name;
        EXPECT_EQ(partial, c.partial) << c.name;
    }

    // Oldest first, as the runs started; as text, "-10" and "-2" and ".5"
    // would sort otherwise.
    const char* inOrder[] = {
        "2026-12-19_09-59-59.999.demo", "2026-12-19_16-56-04.demo",     "2026-12-19_16-56-04-2.demo",
        "2026-12-19_16-56-04-10.demo",  "2026-12-19_16-56-04.005.demo", "2026-12-19_16-56-04.005-2.demo",
        "2026-12-19_16-56-04.050.demo", "2026-12-20_00-00-00.000.demo",
    };
    for (size_t i = 0; i + 1 < std::size(inOrder); ++i) {
        RunStart a, b;
        bool partial = false;
        ASSERT_TRUE(drivers::parseRunName(inOrder[i], a, partial) && drivers::parseRunName(inOrder[i + 1], b, partial));
        EXPECT_TRUE(a < b && !(b < a)) << inOrder[i] << " before " << inOrder[i + 1];
    }

    // What the game names a run parses back to the same start.
    setenv("TZ", "UTC", 1);
    tzset();
    const std::timespec start{1800000000, 987654321};
    RunStart parsed;
    bool partial = true;
    EXPECT_EQ(drivers::runName(start), "2027-01-15_08-00-00.987.demo");
    ASSERT_TRUE(drivers::parseRunName(drivers::runName(start, 3), parsed, partial));
    EXPECT_EQ(parsed.stamp, 20270115080000u);
    EXPECT_EQ(parsed.milliseconds, 987u);
    EXPECT_EQ(parsed.number, 3u);
    EXPECT_FALSE(partial);
}

// Games started in the same millisecond, each writing its own run as the
// game does: every one gets a file of its own and finishes it whole.
TEST(RunDemos, RunsStartedTogetherEachWriteAWholeFileOfTheirOwn) {
    testing_support::ScratchFolder folder;
    const std::timespec start{1800000000, 5000000};
    // A finished run and one cut short already have the first two names.
    touch(folder.file(drivers::runName(start)));
    touch(folder.file(drivers::runName(start, 2) + drivers::PARTIAL_EXTENSION));

    constexpr int RUNS = 8;
    std::vector<std::string> paths(RUNS);
    std::vector<std::string> failures(RUNS);
    std::vector<std::thread> runs;
    for (int run = 0; run < RUNS; ++run) {
        runs.emplace_back([&, run] {
            script::DemoWriter writer;
            if (!drivers::createRunDemo(writer, folder.path(), start, 1000 + run)) {
                failures[run] = writer.message();
                return;
            }
            for (uint64_t slot = 0; slot < 200; ++slot) {
                if (!writer.event({slot, script::EventKind::KeyDown, 'R', 0}) ||
                    (script::demoCheckDue(slot) && !writer.check(slot, 1000 + run)))
                    failures[run] = writer.message();
                std::this_thread::yield();
            }
            if (!writer.finish(200)) failures[run] = writer.message();
            paths[run] = writer.path();
        });
    }
    for (std::thread& run : runs) run.join();
    std::set<std::string> files;
    for (int run = 0; run < RUNS; ++run) {
        EXPECT_EQ(failures[run], "") << "run " << run;
        const std::string text = testing_support::readText(paths[run]);
        files.insert(text);
        // Its own seed, its own checks, nothing of another run's.
        EXPECT_NE(text.find("# seed " + std::to_string(1000 + run) + "\n"), std::string::npos) << run;
        EXPECT_EQ(text.find("# seed ", text.find("# seed ") + 1), std::string::npos) << run;
        EXPECT_NE(text.find("# ticks 200 "), std::string::npos) << run;
    }
    EXPECT_EQ(files.size(), size_t{RUNS});
    // The eight, the finished run and the one cut short: no partial file of theirs is left.
    EXPECT_EQ(namesIn(folder.path()).size(), size_t{RUNS + 2});
}

TEST(RunDemos, AFileNamedByThePlayerIsWrittenOverButNeverWhileAnotherRunWritesIt) {
    testing_support::ScratchFolder folder;
    const std::string path = folder.file("mine.demo");
    touch(path);
    touch(path + drivers::PARTIAL_EXTENSION);  // left by a run cut short
    script::DemoWriter first;
    ASSERT_TRUE(drivers::startDemo(first, {path, {}, {}}, 1)) << first.message();

    script::DemoWriter second;
    EXPECT_FALSE(drivers::startDemo(second, {path, {}, {}}, 2));
    EXPECT_NE(second.message().find("another run is writing " + path + ".partial"), std::string::npos)
        << second.message();
    ASSERT_TRUE(first.finish(0)) << first.message();
    EXPECT_NE(testing_support::readText(path).find("# seed 1\n"), std::string::npos);
    EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"mine.demo"});
}

// The folder as a player leaves it: 22 runs of the game's own, finished and
// cut short, some started in the same second; one run still being written,
// the oldest of all; files of the player's own that look like demos.
TEST(RunDemos, PruningKeepsTheNewestRunsByStartAndTouchesNothingElse) {
    testing_support::ScratchFolder folder;
    const std::string demos = folder.path();
    script::DemoWriter running;
    ASSERT_TRUE(drivers::createRunDemo(running, demos, {1700000000, 0}, 7)) << running.message();

    std::vector<std::string> runs;  // oldest first
    for (int minute = 0; minute < 10; ++minute) runs.push_back(drivers::runName({1800000000 + 60 * minute, 0}));
    for (uint32_t number = 2; number <= 11; ++number)  // ten runs in one millisecond, "-2" to "-11"
        runs.push_back(drivers::runName({1800000000 + 600, 0}, number));
    runs.push_back(drivers::runName({1800000000 + 600, 1000000}));
    runs.push_back(drivers::runName({1800000000 + 660, 0}) + drivers::PARTIAL_EXTENSION);  // cut short
    for (const std::string& run : runs) touch(demos + "/" + run);
    const std::vector<std::string> foreign = {"0-my-notes.demo", "best-match.demo", "notes.txt",
                                              "2026-01-01_00-00-00.demo.bak"};
    for (const std::string& name : foreign) touch(demos + "/" + name);
    fs::create_directory(demos + "/2026-01-01_00-00-01.demo");  // not a file: left alone

    std::string why;
    ASSERT_TRUE(drivers::pruneRuns(demos, drivers::DEMOS_KEPT, why)) << why;
    std::vector<std::string> expected(runs.end() - drivers::DEMOS_KEPT, runs.end());
    expected.insert(expected.end(), foreign.begin(), foreign.end());
    expected.push_back("2026-01-01_00-00-01.demo");
    expected.push_back(nameOf(running.path()) + drivers::PARTIAL_EXTENSION);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(namesIn(demos), expected);

    // Newest first; the run being written is not listed.
    std::vector<FolderRun> listed;
    ASSERT_TRUE(drivers::listRuns(demos, listed, why)) << why;
    ASSERT_EQ(listed.size(), drivers::DEMOS_KEPT);
    EXPECT_EQ(nameOf(listed.front().path), runs.back());
    EXPECT_TRUE(listed.front().cutShort);
    // The newest finished run is what is watched; "-11" of the millisecond
    // comes before the next millisecond's run.
    EXPECT_EQ(nameOf(drivers::newestRun(demos, why).path), runs[runs.size() - 2]);
    EXPECT_EQ(nameOf(listed[2].path), runs[runs.size() - 3]);
    EXPECT_TRUE(running.finish(0)) << running.message();
}

TEST(RunDemos, ARunCutShortIsWatchedOnlyWhenNothingFinishedIsThere) {
    testing_support::ScratchFolder folder;
    std::string why;
    EXPECT_EQ(drivers::newestRun(folder.file("not-there"), why).path, "");
    EXPECT_EQ(why, "no demo in " + folder.file("not-there") + " yet");

    script::DemoWriter running;
    ASSERT_TRUE(drivers::createRunDemo(running, folder.path(), {1800000900, 0}, 7));
    EXPECT_EQ(drivers::newestRun(folder.path(), why).path, "") << "a run being written is not watched";

    const std::string cut = folder.file(drivers::runName({1800000000, 0}) + drivers::PARTIAL_EXTENSION);
    touch(cut);
    FolderRun newest = drivers::newestRun(folder.path(), why);
    EXPECT_EQ(newest.path, cut);
    EXPECT_TRUE(newest.cutShort);

    touch(folder.file(drivers::runName({1700000000, 0})));
    newest = drivers::newestRun(folder.path(), why);
    EXPECT_EQ(nameOf(newest.path), drivers::runName({1700000000, 0}));
    EXPECT_FALSE(newest.cutShort);
}

// A disk that takes no more than the file's making: the run is played
// unrecorded and leaves nothing behind, in the folder or under a name given.
TEST(RunDemos, AFullDiskLeavesNoFile) {
    testing_support::ScratchFolder folder;
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{16, 16};
        setrlimit(RLIMIT_FSIZE, &limit);
        script::DemoWriter inFolder, named;
        const bool madeInFolder = drivers::createRunDemo(inFolder, folder.path(), {1800000000, 0}, 1);
        const bool madeNamed = drivers::startDemo(named, {folder.file("named.demo"), {}, {}}, 1);
        const bool said = inFolder.message().find("File too large") != std::string::npos;
        _exit(!madeInFolder && !madeNamed && said ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{});
}

}  // namespace
