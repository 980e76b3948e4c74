// The folder where every run of the game leaves its demo, and how the game
// names, finds and prunes its own runs there.
//
// A run's demo is named by the time it started, local time to the
// millisecond, e.g. 2026-12-19_20-15-07.123.demo, with -2, -3, ... for runs
// started in the same millisecond; it is made exclusively, so that games
// started together never share a file. While a run is written it is
// NAME.demo.partial, locked (script/demo.h): pruning and listing leave such a
// run alone. A partial file nobody holds is a run cut short (the game
// killed); it plays up to its last check and is listed as cut short.
//
// Only names of this form are the game's own: any other file in the folder
// (a demo the player renamed to keep it, notes) is never pruned nor counted.
// Runs are ordered by their start time as the name gives it, numbers
// compared as numbers, never by the name's text.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "script/demo.h"

namespace drivers {

// The newest demos kept in the default folder.
constexpr size_t DEMOS_KEPT = 20;
constexpr const char* DEMO_EXTENSION = ".demo";
constexpr const char* PARTIAL_EXTENSION = ".partial";

// $XDG_STATE_HOME/grindlor/demos, or ~/.local/state/grindlor/demos when that
// is unset (or not an absolute path); empty with `why` when there is no home.
std::string defaultDemoFolder(std::string& why);

// When a run started, as its name gives it: ordered as the runs started.
struct RunStart {
    uint64_t stamp = 0;         // YYYYMMDDhhmmss as a number
    uint32_t milliseconds = 0;  // 0 in names of older builds, which had none
    uint32_t number = 1;        // the -N of runs started together
};
bool operator<(const RunStart& a, const RunStart& b);

// The name of the run started at `start` (and `number`), without the folder.
std::string runName(const std::timespec& start, uint32_t number = 1);
// Whether `name` is one of the game's own, a finished demo or a partial one;
// its start then. Older builds' names (no milliseconds) are the game's too.
bool parseRunName(const std::string& name, RunStart& start, bool& partial);

// One of the game's own runs in the folder.
struct FolderRun {
    std::string path;
    RunStart start;
    bool cutShort = false;  // only its partial file is left: it was cut short
};

// The game's own runs in `folder`, newest first, those still being written
// left out. False with `why` when the folder cannot be read (a folder that
// is not there has no runs).
bool listRuns(const std::string& folder, std::vector<FolderRun>& runs, std::string& why);

// Starts `writer` on a new demo in `folder` for a run started at `start`,
// under the first of its names that no run has: never one another run is
// writing or has written. False with the writer's message when none could be
// made.
bool createRunDemo(script::DemoWriter& writer, const std::string& folder,
                   const std::timespec& start, uint32_t seed);

// Removes the oldest of the folder's runs beyond the newest `keep`, runs cut
// short counted, runs still being written neither counted nor touched;
// false with `why` when one could not be removed.
bool pruneRuns(const std::string& folder, size_t keep, std::string& why);

// The newest finished run of the folder, or, when there is none, the newest
// run cut short; an empty path with `why` when there is neither.
FolderRun newestRun(const std::string& folder, std::string& why);

// Where a run's demo goes: the file the player named, written over when it
// is there, or else a new name in the demo folder.
struct DemoTarget {
    std::string path;
    std::string folder;
    std::timespec start{};
    bool none() const { return path.empty() && folder.empty(); }
};
bool startDemo(script::DemoWriter& writer, const DemoTarget& target, uint32_t seed);

}  // namespace drivers
