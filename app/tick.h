// The frame tick and the game-state machine.
#pragma once

#include <cstdint>

extern uint32_t lastTickTime;

void runFrame();
// F1: a new maze and a reset match, in any state. Leaving the title screen
// this way also switches to the play palette and artwork and stops the music.
void startNewMatch();
