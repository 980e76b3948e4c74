// The game's command line:
//
//     grindlor [--no-record | --record FILE] [--play FILE | --play-newest] [--seed N]
//              [--computer PLAYER[:LEVEL]]... [--controls] [--no-menu] [--help | -h]
//     grindlor (--host [PORT] [--seed N] | --join HOST[:PORT]) [--delay N]
//              [--no-record | --record FILE]
//     grindlor --version
//
// The usage's synopsis, up to its first empty line, names every option the
// table takes, and the lines after it say what each does.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "computer/computer.h"
#include "online/protocol.h"
#include "online/session.h"

namespace options {

constexpr const char* GAME_USAGE =
    "usage: grindlor [--no-record | --record FILE] [--play FILE | --play-newest] [--seed N]\n"
    "                [--computer PLAYER[:LEVEL]]... [--controls] [--no-menu] [--help | -h]\n"
    "       grindlor (--host [PORT] [--seed N] | --join HOST[:PORT]) [--delay N]\n"
    "                [--no-record | --record FILE]\n"
    "       grindlor --version\n"
    "\n"
    "  every run is recorded as a demo into the demos folder\n"
    "  ($XDG_STATE_HOME/grindlor/demos, or ~/.local/state/grindlor/demos), the newest 20 kept\n"
    "  --no-record     this run is not recorded\n"
    "  --record FILE   this run is recorded into FILE instead\n"
    "  --play FILE     watch a demo: Space pause, Right/Left 5 s on/back, Up/Down faster/slower,\n"
    "                  Home the start, Esc the end\n"
    "  --play-newest   watch the newest demo of the demos folder\n"
    "  --seed N        the run's mazes from seed N (0 to 4294967295, a demo's header gives\n"
    "                  its seed) rather than from the clock\n"
    "  --host [PORT]   an online game: wait for the other player on PORT (default 24842);\n"
    "                  you play yellow\n"
    "  --join HOST[:PORT]  an online game with the player waiting at HOST; you play red\n"
    "  --delay N       slots (15 ms) the keys wait to cross the network, 0 to 8 (default 2;\n"
    "                  the host's counts)\n"
    "  --computer PLAYER[:LEVEL]  the computer drives player 1 (yellow) or 2 (red),\n"
    "                  LEVEL 1 easy, 2 normal (the default), 3 hard; once for each player\n"
    "  --controls      the controls screen first: both players' keys and pads, changed and\n"
    "                  saved ($XDG_CONFIG_HOME/grindlor/grindlor.ini, or\n"
    "                  ~/.config/grindlor/grindlor.ini), and a keyboard check\n"
    "  --no-menu       no menus: on the title any key starts a match of two players, and Esc\n"
    "                  quits at once, as the game always did\n"
    "  --help, -h      this text\n"
    "  --version       the version, as a demo's header gives it\n"
    "  what follows --help, -h or --version is not read\n";

struct GameOptions {
    bool help = false;
    bool version = false;
    bool noRecord = false;
    bool hasRecord = false;
    std::string record;  // empty: the demos folder
    std::string play;    // empty: play the game
    bool playNewest = false;
    // Online play.
    bool host = false;
    bool join = false;
    uint16_t port = online::DEFAULT_PORT;
    std::string joinHost;
    uint32_t delay = online::DEFAULT_DELAY;
    bool hasDelay = false;
    bool hasSeed = false;
    uint32_t seed = 0;
    std::vector<computer::Seat> computers;  // one for each --computer
    bool controls = false;  // the controls screen before the title
    bool noMenu = false;    // the title without its menu
};

// False with what was wrong in `why`.
bool parseGameOptions(int argc, const char* const* argv, GameOptions& options, std::string& why);

// Every option the game takes, as its table names them.
std::vector<std::string> gameOptionNames();

}  // namespace options
