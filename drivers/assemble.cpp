#include "drivers/assemble.h"

#include "app/snapshot.h"
#include "drivers/computer_seat.h"
#include "drivers/recorder.h"
#include "platform/soft/faults.h"

namespace drivers {

Assembly::Assembly(plat::Backend& backend, plat::Driver& player) : backend_(backend), front_(&player) {
    setHooks();
}

Assembly::Assembly(plat::Backend& backend, Recorder* recorder, bool computers) : backend_(backend) {
    plat::Driver* behind = recorder != nullptr && recorder->recording() ? recorder : nullptr;
    if (computers) {
        seat_ = std::make_unique<ComputerSeat>(behind);
        front_ = seat_.get();
    } else {
        front_ = behind;
    }
    setHooks();
}

void Assembly::setHooks() {
    // The state hash of a demo's checks reads a display lost by focus (or by
    // a script) through a restore, and must leave it lost as it found it; a
    // snapshot copies only the surfaces that changed since it was saved.
    lostBefore_ = loseDisplaySurfaces;
    versionBefore_ = displaySurfaceVersion;
    loseDisplaySurfaces = plat::loseAllSurfaces;
    displaySurfaceVersion = plat::surfaceVersion;
    backend_.setDriver(front_);
}

Assembly::~Assembly() {
    backend_.setDriver(nullptr);
    loseDisplaySurfaces = lostBefore_;
    displaySurfaceVersion = versionBefore_;
}

}  // namespace drivers
