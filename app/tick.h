// The frame tick and the game-state machine.
#pragma once

#include <cstdint>

// The game's pace: a tick at most every 15 ms. Whatever runs the game slot
// by slot (a demo's playback, online play) gives each slot this long.
constexpr uint32_t TICK_MILLISECONDS = 15;

extern uint32_t lastTickTime;

void runFrame();
// F1: a new maze and a reset match, in any state. Leaving the title screen
// this way also switches to the play palette and artwork and stops the music.
void startNewMatch();
