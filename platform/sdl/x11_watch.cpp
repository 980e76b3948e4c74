#include "platform/sdl/x11_watch.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include <poll.h>

#include <SDL_syswm.h>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#endif

namespace plat::sdl::x11 {

const char* lossMessage(Loss loss) {
    switch (loss) {
    case Loss::window:
        return "Grindlor: the game's window was destroyed by another program; the game ends.";
    case Loss::display: return "Grindlor: the connection to the display was lost; the game ends.";
    default: return "";
    }
}

#if defined(SDL_VIDEO_DRIVER_X11)

namespace {

// Xlib as SDL loaded it: the game links no X library of its own, and the
// same library is already in the process whenever an X11 window exists.
using SetErrorHandler = XErrorHandler (*)(XErrorHandler);
using SetIOErrorHandler = XIOErrorHandler (*)(XIOErrorHandler);
using SetIOErrorExitHandler = void (*)(Display*, XIOErrorExitHandler, void*);
using EventsQueued = int (*)(Display*, int);

struct Xlib {
    bool loaded = false;
    SetErrorHandler setErrorHandler = nullptr;
    SetIOErrorHandler setIOErrorHandler = nullptr;
    SetIOErrorExitHandler setIOErrorExitHandler = nullptr;  // libX11 1.7 and later
    EventsQueued eventsQueued = nullptr;
};
Xlib xlib;

// Written by the handlers, which Xlib calls on the thread making the call;
// atomic all the same, as nothing here may assume which thread that is.
std::atomic<Display*> watchedDisplay{nullptr};
std::atomic<unsigned long> watchedWindow{0};
std::atomic<bool> windowGone{false};
std::atomic<bool> displayGone{false};
// Whether the watched display has our exit handler, so that the IO error
// handler may return.
std::atomic<bool> canReturn{false};

XErrorHandler previousErrorHandler = nullptr;
XIOErrorHandler previousIOErrorHandler = nullptr;

bool loadXlib() {
    if (xlib.loaded) return xlib.setErrorHandler != nullptr && xlib.setIOErrorHandler != nullptr;
    xlib.loaded = true;
    void* library = SDL_LoadObject("libX11.so.6");
    if (library == nullptr) return false;
    xlib.setErrorHandler =
        reinterpret_cast<SetErrorHandler>(SDL_LoadFunction(library, "XSetErrorHandler"));
    xlib.setIOErrorHandler =
        reinterpret_cast<SetIOErrorHandler>(SDL_LoadFunction(library, "XSetIOErrorHandler"));
    xlib.eventsQueued =
        reinterpret_cast<EventsQueued>(SDL_LoadFunction(library, "XEventsQueued"));
    xlib.setIOErrorExitHandler = reinterpret_cast<SetIOErrorExitHandler>(
        SDL_LoadFunction(library, "XSetIOErrorExitHandler"));
    SDL_ClearError();  // a missing exit handler is not an error worth keeping
    // The library stays loaded: SDL holds it too, and the handlers live in it.
    return xlib.setErrorHandler != nullptr && xlib.setIOErrorHandler != nullptr;
}

int onProtocolError(Display* display, XErrorEvent* error) {
    // Window ids belong to the server, not to one connection: SDL keeps a
    // second connection of its own, which names the window too.
    const unsigned long window = watchedWindow.load();
    if (window != 0 && error->resourceid == window &&
        (error->error_code == BadWindow || error->error_code == BadDrawable)) {
        windowGone = true;
        return 0;
    }
    if (display == watchedDisplay.load()) {
        if (windowGone.load()) return 0;
        // Taking the focus back on a click can race the window being
        // unmapped; the focus simply stays where it was.
        if (error->request_code == X_SetInputFocus && error->error_code == BadMatch) return 0;
    }
    return previousErrorHandler != nullptr ? previousErrorHandler(display, error) : 0;
}

// Called after onConnectionLost returns; returning from here lets the
// interrupted Xlib call return.
void onConnectionLostExit(Display*, void*) {}

int onConnectionLost(Display* display) {
    if (display != watchedDisplay.load() || display == nullptr) {
        // Some other connection (a message box's): what was there before.
        if (previousIOErrorHandler != nullptr) return previousIOErrorHandler(display);
        return 0;
    }
    displayGone = true;
    if (canReturn.load()) return 0;
    // No exit handler to return through: Xlib would call exit(1) right
    // after this. End here instead, with the game's own exit code; the exit
    // handlers close the sound card before anything it reads goes away.
    std::fprintf(stderr, "%s\n", lossMessage(Loss::display));
    std::fflush(stderr);
    std::exit(0);
}

// Sees each event as SDL queues it, so a DestroyNotify counts at once,
// whichever call pumped it in.
int noteEvent(void*, SDL_Event* event) {
    if (event->type != SDL_SYSWMEVENT || event->syswm.msg == nullptr) return 1;
    const SDL_SysWMmsg& message = *event->syswm.msg;
    if (message.subsystem != SDL_SYSWM_X11) return 1;
    const XEvent& x = message.msg.x11.event;
    const unsigned long window = watchedWindow.load();
    if (x.type == DestroyNotify && window != 0 && x.xdestroywindow.window == window) {
        windowGone = true;
    }
    return 1;
}

}  // namespace

bool watch(SDL_Window* window) {
    unwatch();
    windowGone = false;
    displayGone = false;
    if (window == nullptr) return false;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11 ||
        info.info.x11.display == nullptr || !loadXlib()) {
        return false;
    }
    Display* display = info.info.x11.display;
    if (xlib.setIOErrorExitHandler != nullptr) {
        xlib.setIOErrorExitHandler(display, onConnectionLostExit, nullptr);
        canReturn = true;
    } else {
        canReturn = false;
    }
    watchedWindow = info.info.x11.window;
    watchedDisplay = display;
    // SDL puts the handler it found back when its video ends, so ours goes
    // in again with every new window; what it replaced is kept only when it
    // is not ours.
    const XErrorHandler replaced = xlib.setErrorHandler(onProtocolError);
    if (replaced != onProtocolError) previousErrorHandler = replaced;
    const XIOErrorHandler replacedIO = xlib.setIOErrorHandler(onConnectionLost);
    if (replacedIO != onConnectionLost) previousIOErrorHandler = replacedIO;
    // The window's DestroyNotify comes through SDL only as a system event.
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    SDL_AddEventWatch(noteEvent, nullptr);
    return true;
}

bool waitForInput(int milliseconds) {
    Display* display = watchedDisplay.load();
    if (display == nullptr || displayGone.load() || xlib.eventsQueued == nullptr) return false;
    // What Xlib already read off the connection would not wake the poll.
    if (xlib.eventsQueued(display, QueuedAfterFlush) > 0) return true;
    pollfd connection{ConnectionNumber(display), POLLIN, 0};
    poll(&connection, 1, milliseconds);
    return true;
}

void unwatch() {
    if (watchedDisplay.load() != nullptr) {
        SDL_DelEventWatch(noteEvent, nullptr);
        SDL_EventState(SDL_SYSWMEVENT, SDL_DISABLE);
    }
    watchedWindow = 0;
    watchedDisplay = nullptr;
    canReturn = false;
}

Loss loss() {
    if (displayGone.load()) return Loss::display;
    if (windowGone.load()) return Loss::window;
    return Loss::none;
}

#else  // SDL without X11: nothing to watch

bool watch(SDL_Window*) { return false; }
bool waitForInput(int) { return false; }
void unwatch() {}
Loss loss() { return Loss::none; }

#endif

}  // namespace plat::sdl::x11
