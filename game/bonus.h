// The bonus item: now and then a token on a free floor cell that lets the
// tank driving over it keep one more shell in flight, up to five.
#pragma once

// The last step of a play tick: a possible spawn, then, while the item is on
// the field, its drawing and the pick-up test.
void updateBonus();
// Tests both tanks against the item.
void checkBonusPickup();
