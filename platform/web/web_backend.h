// The browser backend: the game's one window is the page's canvas, the
// page's keyboard, focus and visibility are turned into window messages as
// the SDL backend turns SDL's, the frame is shown through the palette on the
// canvas, the mixer feeds Web Audio, and the clock is performance.now().
//
// The game's main loop blocks as it always did: the two places where it
// waits (idle() between two reads of the clock, and pollEvents(true) while
// there is no message) hand the page back to the browser and are resumed
// later (emscripten's ASYNCIFY unwinds and rewinds the game's stack there).
// Nowhere else does the game give the browser a turn.
//
// The page's side of every call is in platform/web/library.js.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/soft/backend.h"
#include "platform/soft/driver.h"
#include "platform/soft/message_post.h"

namespace plat::web {

// One event of the page, as the page's script queues it.
enum PageEventKind : int32_t {
    PAGE_KEY_DOWN = 1,
    PAGE_KEY_UP = 2,
    PAGE_FOCUS = 3,          // the page's focus or visibility changed
    PAGE_POINTER_ENTER = 4,  // the pointer came over the canvas
    PAGE_FULLSCREEN = 5,     // the page entered or left full screen
};

// PAGE_FOCUS's state: whether the game has the focus (the tab shown and
// the page focused), and whether the tab is hidden.
constexpr int32_t PAGE_ACTIVE = 1;
constexpr int32_t PAGE_HIDDEN = 2;

struct PageEvent {
    int32_t kind;
    int32_t repeat;  // a key held down, coming again
    int32_t alt;     // Alt was held
    int32_t state;   // PAGE_FOCUS: the flags above; PAGE_FULLSCREEN: 1 in full screen
    char key[32];    // KeyboardEvent.key and .code, cut to fit, NUL-ended
    char code[32];
};

// What stands between the page's input and the game is the driver
// (platform/soft/driver.h: its looks and the messages it keeps back; the
// computer at the keyboard, a script's slots), set with setDriver.
// While true the sound card hears silence, and the mixer stands still.
extern bool soundHeld;

class WebBackend : public Backend, private Driver::Backend {
public:
    // `seconds` is what the calendar clock gives: the page's seed. A scripted
    // run has a virtual clock, moved a millisecond at each idle() as the
    // replay tool's is, and ignores the page's own keyboard and focus: its
    // driver feeds the game instead, at every look for messages.
    WebBackend(uint32_t seconds, bool scripted);

    // Shows the last frame, sets the page's title and gives the game no
    // turn again: a stopped run keeps its frame on the canvas.
    [[noreturn]] void halt(const std::string& title);

    // Stops the sound: the run is over.
    void shutdown();

    uint32_t tickCount() override;
    void idle() override;
    uint32_t calendarSeconds() override;
    void pollEvents(bool wait) override;
    bool windowShown(HWND window) override;
    void windowDestroyed(HWND window) override;
    bool openDisplay() override;
    bool setDisplayMode(uint32_t width, uint32_t height, uint32_t bitsPerPixel) override;
    void closeDisplay() override;
    void present(const uint8_t* pixels, int32_t pitch, uint32_t width, uint32_t height,
                 const PALETTEENTRY* palette) override;
    uint32_t openAudio() override;
    void closeAudio() override;
    void lockAudio() override;
    void unlockAudio() override;
    void messageBox(const char* caption, const char* text) override;
    void debugOutput(const char* text) override;

private:
    // What a driver may ask while it holds the game (none here does).
    void pump(uint32_t milliseconds) override;
    void show() override { flush(); }
    void holdSound(bool held) override { soundHeld = held; }
    uint32_t backendMilliseconds() override;

    // Turns the page's queued events into messages; true when one was posted.
    bool takePageEvents();
    void handle(const PageEvent& event);
    void handleKey(const PageEvent& event);
    void handleFocus(int32_t state);
    // The host took the screen, and with it the display's surfaces, unless
    // the driver keeps them.
    void loseSurfaces();
    // Hands the game a message through the driver (message_post.h).
    void post(uint32_t message, uintptr_t wParam, intptr_t lParam);
    // The backend's events of a driver's pump(), while it holds the game.
    void pumpEvents(uint32_t milliseconds);
    // Draws the held frame on the canvas, when it changed.
    void flush();
    // The game went on after a run of idle()s.
    void waitEnded();

    const uint32_t seconds_;
    const bool scripted_;
    uint32_t virtualClock_ = 0;
    uint32_t idlesSinceYield_ = 0;
    // The pace of the game's waits: when the last one ended, the interval
    // between the last two, and the idle()s of the one under way.
    double lastTickAt_ = 0;
    double tickPeriod_ = 0;
    uint32_t idlesInWait_ = 0;
    bool waitingFinely_ = false;

    HWND window_ = nullptr;
    MessagePost messagePost_;
    bool displayOpen_ = false;
    bool active_ = false;
    bool fullscreen_ = false;

    bool hidden_ = false;

    // The keys held down, by where they sit: the code each went down with,
    // and whether its press went out as a system key or not at all
    // (Alt+Enter), so that its release goes the same way.
    struct HeldKey {
        std::string code;
        uint32_t virtualKey;
        bool system;
        bool swallowed;
    };
    std::vector<HeldKey> held_;

    // The last frame shown, and whether the canvas has it yet.
    std::vector<uint8_t> frameIndices_;
    PALETTEENTRY framePalette_[256] = {};
    std::vector<uint32_t> frameRgba_;
    uint32_t frameWidth_ = 0;
    uint32_t frameHeight_ = 0;
    bool frameDirty_ = false;
    Overlay shownOverlay_;  // drawn over the frame on the canvas

    uint32_t audioRate_ = 0;  // 0 while no audio output is open
};

}  // namespace plat::web
