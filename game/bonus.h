// The bonus item: now and then a token on a free floor cell that lets the
// tank driving over it keep one more shell in flight, up to five.
#pragma once

#include <cstdint>

// Ticks an item stays on the field, and the most shells a tank may keep in
// flight at once.
constexpr int32_t BONUS_LIFE = 350;
constexpr uint8_t MAX_CAPACITY = 5;

// The last step of a play tick: a possible spawn, then, while the item is on
// the field, its drawing and the pick-up test.
void updateBonus();
// Tests both tanks against the item.
void checkBonusPickup();
// Whether a tank whose image has its top-left corner at (tankX, tankY) is
// over the item's cell, as the pick-up test has it.
bool tankOverBonus(int32_t tankX, int32_t tankY);
