// Start-up, the main loop and shutdown.
#pragma once

#include "platform/window.h"

extern plat::HWND mainWindow;

// The program's entry, called by the platform's start code (platform/sdl/main.cpp,
// the replay tool). Returns the exit code.
int winMain(plat::HINSTANCE instance, plat::HINSTANCE previous, const char* commandLine,
            int showCommand);
int initApplication(plat::HINSTANCE instance, int showCommand);
int failStartup(plat::HWND window);
void releaseAll();
