#pragma once

#include "tools/replay/script.h"

namespace replay {
// The whole tool: parses the command line, runs the game, writes what was asked.
int run(int argc, char** argv);

// Hands one script event to the game as the keyboard and the window would:
// a key already down (as `keysDown` keeps them, by virtual key) comes again
// as an auto-repeat. False when nothing was posted (a lost display, a check).
bool postEvent(const Event& event, bool (&keysDown)[256]);
}
