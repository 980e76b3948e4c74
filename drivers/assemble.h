// Every hook of a run, set in one place. Each program entry (the game, the
// web page, the replay tool, the benchmarks, the headless game) says what
// its run wants between the backend and the game, and an Assembly chains
// those drivers, sets the first of them on the backend (platform/soft/driver.h)
// and points the state's hooks of the display (app/snapshot.h) at the
// platform's, so that an entry cannot have the one without the others: a
// demo's checks hash a lost display alike wherever they are verified.
//
// A run is either played in the keyboard's place (a script's slots, a demo
// watched, the online session, a program's own driver), or is the keyboard's
// own: then recorded while a recorder records, with the computers started
// (computer/computer.h) at the keyboard when it has any. A computer's keys
// are posted in front of the recorder, which records them as the backend's.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/soft/backend.h"
#include "platform/soft/driver.h"

namespace plat {
class DisplaySurface;
}

namespace drivers {

class ComputerSeat;
class Recorder;

class Assembly {
public:
    // A run that `player` plays in the keyboard's place.
    Assembly(plat::Backend& backend, plat::Driver& player);
    // The keyboard's own run: through `recorder` while it records (null for
    // none), with a computer's seat in front when `computers` (they are
    // started: computer::startComputers).
    Assembly(plat::Backend& backend, Recorder* recorder, bool computers);
    // The backend lets go of the drivers, and the display's hooks are what
    // they were before.
    ~Assembly();
    Assembly(const Assembly&) = delete;
    Assembly& operator=(const Assembly&) = delete;

    // The driver the backend asks, in front of the others; null for none.
    plat::Driver* front() const { return front_; }
    // Puts `driver` in front of them all (the front end's menus, which
    // pass everything on to front()); it must outlive the assembly.
    void standInFront(plat::Driver& driver) { backend_.setDriver(&driver); }

private:
    void setHooks();

    plat::Backend& backend_;
    std::unique_ptr<ComputerSeat> seat_;
    plat::Driver* front_ = nullptr;
    void (*lostBefore_)() = nullptr;
    uint64_t (*versionBefore_)(plat::DisplaySurface*) = nullptr;
};

}  // namespace drivers
