#pragma once

#include "script/script.h"

namespace replay {
// The whole tool: parses the command line, runs the game, writes what was asked.
int run(int argc, char** argv);

}
