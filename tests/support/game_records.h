// The game's records and counters put back to their program-start values.
#pragma once

namespace testing_support {

// Every record and counter of the game as the program starts: zero, but for
// the state and switch start values of game/records.h. A test fixture calls
// it first, so that no test sees what an earlier one left behind.
void resetGameRecords();

}  // namespace testing_support
