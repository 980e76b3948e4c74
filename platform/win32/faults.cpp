// Fault switches on the real services. The start-up steps, the memory
// context, the resource lock, the palette entries and the still-drawing count
// are honoured where the call is made; taking surfaces or sound buffers away
// is left to the system itself (another program taking the display), so
// those two requests do nothing here.
#include "platform/faults.h"

namespace plat {

Faults& faults() {
    static Faults current;
    return current;
}

void resetFaults() { faults() = Faults{}; }

void loseAllSurfaces() {}
void loseAllSoundBuffers() {}

}  // namespace plat
