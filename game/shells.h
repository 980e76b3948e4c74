// Shells: firing, flight with bounces off edges and walls, and hits on tanks.
#pragma once

#include <cstdint>

#include "game/records.h"

// A tank fires again this many ticks after a shot at the soonest.
constexpr uint8_t FIRE_COOLDOWN_TICKS = 20;

// Shells over tanks cost them a point of health, the firing tank included.
void checkHits();
// Cooldowns, then each player's shot if the fire key is down.
void handleFire();
// Fills `slot` with a new shell at the muzzle of `tank`.
void spawnShell(uint8_t slot, uint8_t tank);
// Ages, moves, bounces and draws every shell in flight.
void updateShells();

// The shell `firer` puts at its muzzle, as player `owner`'s, before its
// first move.
Shell shellFiredBy(const Tank& firer, uint8_t owner);
// One tick of a shell's flight with its bounces off the screen edges and
// the walls, nothing drawn or heard; how many times it bounced (0 to 2).
int32_t moveShell(Shell& shell);
// Whether the shell is over a tank whose image has its top-left corner at
// (tankX, tankY): a hit.
bool shellOverTank(const Shell& shell, int32_t tankX, int32_t tankY);
