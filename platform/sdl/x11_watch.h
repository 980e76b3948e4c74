// The X connection under the game's window, watched so that the window or
// the whole display going away from outside ends the game the normal way
// (the window closed, everything released, main returning) instead of
// inside Xlib.
//
// Left alone, Xlib's default handlers print a report and call exit(1) from
// wherever the failing call was made: for a protocol error on a window that
// another program destroyed (a window manager, a session ending, xdotool
// windowclose), and for a connection that broke (the client killed, the X
// server gone). SDL 2.26 installs nothing of its own for a broken connection.
// exit() from there runs the exit handlers and static destructors while
// SDL's audio thread may still be inside the mixer.
//
// So, once the game's window exists on X11:
// - a protocol error about the game's own window (BadWindow or BadDrawable
//   naming it), or any error after the window is known gone, marks the
//   window gone and is otherwise dropped; every other error goes on to the
//   handler that was there before (SDL's, then Xlib's);
// - the window's own DestroyNotify (SDL passes it on as a system event,
//   looked at as SDL queues it) marks it gone too, which catches the case
//   where nothing was drawn;
// - a broken connection marks the display gone, and both the IO error
//   handler and the per-display IO exit handler (libX11 1.7 and later)
//   return: the Xlib call in progress returns to SDL and SDL to the game.
//   Xlib then answers every later call on that connection at once without
//   touching it. An IO error handler must not return while Xlib's default
//   exit handler is in place (that one calls exit(1)), so on an older libX11
//   without the exit handler ours ends the process itself, with exit code 0,
//   after saying why; the exit handlers then stop the sound card first.
//
// The backend looks at loss() after each call into SDL that can reach the
// server, and from then on calls nothing on that window or display.
#pragma once

#include <SDL.h>

namespace plat::sdl::x11 {

enum class Loss { none, window, display };

// Starts watching `window` when SDL drives it through X11 (and clears what
// an earlier window left); false on any other video driver.
bool watch(SDL_Window* window);
// The window is gone the normal way: nothing is watched any more.
void unwatch();
// Waits up to `milliseconds` for the server to send something, on the
// watched connection itself; false (at once) when there is none to wait
// on. SDL's own wait wakes itself by sending an event to the window over a
// second connection of its own, which would fail once the window or the
// server is gone, and take the process with it.
bool waitForInput(int milliseconds);
// What went away since watch(); the display counts over the window.
Loss loss();

// The line that says so, for standard error, and for the IO error handler
// that cannot return.
const char* lossMessage(Loss loss);

}  // namespace plat::sdl::x11
