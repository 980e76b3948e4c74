// What may stand between the host's input and the game, as the program's
// entry chooses (drivers/assemble.h): a recording of everything the host
// hands the game, a demo played back or a script's slots in the host's
// place, the online session. Every backend has one place for it
// (Backend::setDriver): it asks the driver at every look for messages, lets
// it see or keep back each message the host would post, and takes the
// game's clock, showing and sound from it. Without one, the host's input
// goes straight to the game.
#pragma once

#include <cstdint>
#include <string>

#include "platform/window.h"

namespace plat {

class Driver {
public:
    // The backend as a driver sees it: what a driver may ask of it while it
    // holds the game between two messages (a paused playback, say).
    class Backend {
    public:
        virtual ~Backend() = default;
        // Handles the host's events for up to `milliseconds` (each key and
        // window event reaches the driver as hostMessage).
        virtual void pump(uint32_t milliseconds) = 0;
        // Shows the last frame again with the driver's overlay line.
        virtual void show() = 0;
        // Stops or starts the sound card pulling from the mixer.
        virtual void holdSound(bool held) = 0;
        // The host's own clock, milliseconds.
        virtual uint32_t hostMilliseconds() = 0;
    };

    virtual ~Driver() = default;

    // Each of the program's looks for messages (`wait`: it is about to wait
    // for one), before the host's events are read. True when the driver
    // posted something itself.
    virtual bool look(bool /*wait*/, Backend& /*backend*/) { return false; }
    // A message the host is about to post; false keeps it from the game.
    virtual bool hostMessage(UINT /*message*/, WPARAM /*wParam*/) { return true; }
    // A message the host posted.
    virtual void hostPosted(UINT /*message*/, WPARAM /*wParam*/) {}
    // Another program is taking the screen, and with it the display's
    // surfaces; false keeps them.
    virtual bool hostLosesSurfaces() { return true; }
    virtual void hostLostSurfaces() {}

    // The game's clock from the host's, in milliseconds.
    virtual uint32_t clock(uint32_t hostMilliseconds) { return hostMilliseconds; }
    // Between two reads of the clock in a waiting loop: true when the driver
    // moved the clock on itself, so that nothing need wait.
    virtual bool idle() { return false; }
    // While true, the game runs ahead: nothing is shown.
    virtual bool fast() const { return false; }
    // A line drawn over the picture, never into the game's frame; empty for none.
    virtual std::string overlay() const { return {}; }
};

}  // namespace plat
