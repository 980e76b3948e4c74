// The arena grid: a fresh random maze for every match.
#pragma once

#include <cstdint>

// How many mazes newGame has built in this run (the replay tool reports a
// maze whenever this moves).
extern uint32_t mazesBuilt;
// The wall and floor tiles of the maze last built, kept so that a reloaded
// background can be painted again (and so that a snapshot can keep them).
extern int32_t currentWallKind;
extern int32_t currentFloorKind;

void resetMatch();
void newGame();
// Paints the current maze into the background surface again, after the
// surface was reloaded from its bitmap. Draws no random numbers. Returns
// false when a copy failed.
bool repaintMaze();
