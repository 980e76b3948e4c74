// The game's records and counters put back to their program-start values.
#pragma once

namespace testing_support {

// Every record and counter of the game as the program starts: zero, but for
// the state and switch start values of game/records.h. A test fixture calls
// it first, so that no test sees what an earlier one left behind.
void resetGameRecords();

// Makes the next checkHits take tank `loser`'s last point: one shell of the
// other tank right over it, so that a match ends in a tick instead of
// thousands.
void lastPointNext(int loser);

}  // namespace testing_support
