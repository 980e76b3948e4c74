// Shells: firing, flight with bounces off edges and walls, and hits on tanks.
#pragma once

#include <cstdint>

// Shells over tanks cost them a point of health, the firing tank included.
void checkHits();
// Cooldowns, then each player's shot if the fire key is down.
void handleFire();
// Fills `slot` with a new shell at the muzzle of `tank`.
void spawnShell(uint8_t slot, uint8_t tank);
// Ages, moves, bounces and draws every shell in flight.
void updateShells();
