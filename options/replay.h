// The replay tool's command line (tools/replay/):
//
//     grindlor-replay [--seed N] [--slots N] [--input FILE] [--state] [--hash]
//                     [--frames DIR] [--frames-at LIST] [--audio FILE] [--no-sound]
//                     [--fault NAME]... [--record FILE] [--computer PLAYER[:LEVEL]]...
//                     [--config FILE] [--help]
//     grindlor-replay --sync-test N [--seed N] [--slots N] [--input FILE]
//     grindlor-replay (--host PORT | --join HOST:PORT) [--delay N] [--seed N] [--slots N]
//                     [--input FILE] [--state] [--hash] [--record FILE] [--no-sound]
//     grindlor-replay --version
//
// --ticks N is the older spelling of --slots N: a run counts slots, and a
// slot passes without a tick while the game's window is inactive. The
// usage names every option the table takes, the older spelling too.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "computer/computer.h"
#include "online/session.h"
#include "platform/soft/faults.h"
#include "script/script.h"

namespace options {

constexpr const char* REPLAY_USAGE =
    "usage: grindlor-replay [--seed N] [--slots N] [--input FILE] [--state] [--hash]\n"
    "                       [--frames DIR] [--frames-at LIST] [--audio FILE] [--no-sound]\n"
    "                       [--fault NAME]... [--record FILE] [--computer PLAYER[:LEVEL]]...\n"
    "                       [--config FILE] [--help]\n"
    "       grindlor-replay --sync-test N [--seed N] [--slots N] [--input FILE]\n"
    "       grindlor-replay (--host PORT | --join HOST:PORT) [--delay N] [--seed N] [--slots N]\n"
    "                       [--input FILE] [--state] [--hash] [--record FILE] [--no-sound]\n"
    "       grindlor-replay --version\n"
    "  (--ticks N is the older spelling of --slots N)\n";

struct ReplayOptions {
    bool help = false;
    bool version = false;
    uint32_t seed = 1;
    uint64_t slots = 1000;
    bool hasSeed = false;
    bool hasSlots = false;
    bool hasInput = false;
    std::string input;
    bool state = false;
    bool hash = false;
    std::string framesDir;
    std::vector<script::SlotRange> framesAt;
    bool hasFramesAt = false;
    std::string audioFile;
    bool noSound = false;
    std::vector<bool plat::Faults::*> faults;  // the start-up steps made to fail
    bool hasRecord = false;
    std::string record;
    // Online play: a sync test, or a headless peer.
    bool hasSyncTest = false;
    uint32_t syncDepth = 0;
    bool host = false;
    uint16_t port = 0;
    bool join = false;
    std::string joinHost;
    uint32_t delay = online::DEFAULT_DELAY;
    bool hasDelay = false;
    std::vector<computer::Seat> computers;
    bool hasConfig = false;
    std::string config;
};

// False with what was wrong in `why`.
bool parseReplayOptions(int argc, const char* const* argv, ReplayOptions& options, std::string& why);

// Every option the replay tool takes, as its table names them.
std::vector<std::string> replayOptionNames();

}  // namespace options
