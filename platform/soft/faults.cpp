// The faults that tests and the replay tool switch on. Only the display and
// sound services read them; nothing here acts by itself.

#include "platform/soft/faults.h"

namespace plat {

Faults& faults() {
    static Faults current;
    return current;
}

void resetFaults() { faults() = Faults{}; }

}  // namespace plat
