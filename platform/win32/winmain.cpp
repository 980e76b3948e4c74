// The program's entry on Windows: the system's start code calls WinMain,
// which hands over to the game's own.
#include "app/startup.h"

#include "platform/win32/handles.h"

#include <mmsystem.h>

using plat::win32::handle;

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showCommand) {
    // The waits between ticks sleep a millisecond at a time; without this a
    // sleep lasts a whole scheduler period and the game would run slow.
    ::timeBeginPeriod(1);
    const int exitCode = winMain(handle<plat::HINSTANCE>(instance),
                                 handle<plat::HINSTANCE>(previous), commandLine, showCommand);
    ::timeEndPeriod(1);
    return exitCode;
}
