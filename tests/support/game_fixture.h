// Helpers for tests: a headless display with the game's surfaces in place,
// and running the replay tool as a separate program.
#pragma once

#include <string>

#include "platform/display.h"
#include "platform/headless/headless.h"

namespace testing_support {

// Installs a fresh headless backend and makes the game's display objects:
// the device, the primary with its back buffer, and blank off-screen
// surfaces for the background (640 x 480), sprite sheet (640 x 254, colour
// key 0) and title (640 x 480). A grey-ramp palette is attached.
plat::headless::HeadlessBackend& startDisplay();
// Releases everything startDisplay made.
void stopDisplay();

// One pixel of a surface (locks it).
uint8_t pixelAt(plat::DisplaySurface* surface, int x, int y);
// Fills a rectangle of a surface with one index (locks it).
void fillRect(plat::DisplaySurface* surface, const plat::RECT& rect, uint8_t index);

// Dispatches every waiting message to its window procedure, as the game's
// main loop does between ticks; stops at WM_QUIT.
void pumpMessages();

struct ReplayResult {
    int exitCode;
    std::string out;  // standard output
    std::string err;  // standard error
};
// Runs the replay tool with the arguments (one string, shell-quoted by the
// caller) and the script text fed on standard input when given.
ReplayResult runReplay(const std::string& arguments, const std::string& script = "");

}  // namespace testing_support
