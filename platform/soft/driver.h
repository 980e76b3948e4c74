// What may stand between the backend's input and the game, as the program's
// entry chooses (drivers/assemble.h): a recording of everything the backend
// hands the game, a demo played back or a script's slots in the keyboard's
// place, the online session. Every backend has one place for it
// (Backend::setDriver): it asks the driver at every look for messages, lets
// it see or keep back each message the backend would post, and takes the
// game's clock, showing and sound from it. Without one, the backend's input
// goes straight to the game.
#pragma once

#include <cstdint>
#include <string>

#include "platform/soft/overlay.h"
#include "platform/window.h"

namespace plat {

class Driver {
public:
    // The backend as a driver sees it: what a driver may ask of it while it
    // holds the game between two messages (a paused playback, say).
    class Backend {
    public:
        virtual ~Backend() = default;
        // Handles the backend's events for up to `milliseconds` (each key and
        // window event reaches the driver as backendMessage).
        virtual void pump(uint32_t milliseconds) = 0;
        // Shows the last frame again with the driver's overlay line.
        virtual void show() = 0;
        // Stops or starts the sound card pulling from the mixer.
        virtual void holdSound(bool held) = 0;
        // The backend's own clock, milliseconds.
        virtual uint32_t backendMilliseconds() = 0;
    };

    virtual ~Driver() = default;

    // Each of the program's looks for messages (`wait`: it is about to wait
    // for one), before the backend's events are read. True when the driver
    // posted something itself.
    virtual bool look(bool /*wait*/, Backend& /*backend*/) { return false; }
    // A key of the keyboard as itself (its own virtual-key code), before
    // the players' bindings make a game key of it: true takes it, and
    // nothing of it reaches the game (a menu's keys). Its release goes
    // where its press went.
    virtual bool backendKey(uint32_t /*virtualKey*/, bool /*down*/, bool /*repeat*/) { return false; }
    // Whether a menu of the driver's is up: then the pads' d-pad and their
    // a and b buttons are its too, as the arrows, Enter and Esc.
    virtual bool backendMenuOpen() const { return false; }
    // A click of the mouse at frame pixel (x, y) (a menu's item); true when
    // the driver took it.
    virtual bool backendClick(uint32_t /*x*/, uint32_t /*y*/) { return false; }
    // A message the backend is about to post; false keeps it from the game.
    virtual bool backendMessage(UINT /*message*/, WPARAM /*wParam*/) { return true; }
    // A message the backend posted.
    virtual void backendPosted(UINT /*message*/, WPARAM /*wParam*/) {}
    // Another program is taking the screen, and with it the display's
    // surfaces; false keeps them.
    virtual bool backendLosesSurfaces() { return true; }
    virtual void backendLostSurfaces() {}

    // The game's clock from the backend's, in milliseconds.
    virtual uint32_t clock(uint32_t backendMilliseconds) { return backendMilliseconds; }
    // Between two reads of the clock in a waiting loop: true when the driver
    // moved the clock on itself, so that nothing need wait.
    virtual bool idle() { return false; }
    // While true, the game runs ahead: nothing is shown.
    virtual bool fast() const { return false; }
    // A line drawn over the picture, never into the game's frame; empty for none.
    virtual std::string overlay() const { return {}; }
    // Everything drawn over the picture: the line above, at the foot, unless
    // the driver says more.
    virtual Overlay scene() const {
        Overlay scene;
        scene.add(overlay(), OverlayPlace::foot);
        return scene;
    }
};

}  // namespace plat
