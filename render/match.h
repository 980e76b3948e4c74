// Drawing the match: the two tanks and the status bar's pips.
#pragma once

// Tank 0, then tank 1 over it.
void drawTanks();
// Each player's health pips and shell-capacity balls.
void drawStatusBar();
