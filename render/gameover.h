// The end of a match: the burning wreck with its smoke, then the winner's
// banner rising and the new-game prompt coming down to meet it.
#pragma once

#include <cstdint>

// Fire on the losing tank, perhaps a new puff of smoke, then every live puff
// moved and drawn. Uses gameOverTicks as the tick counted so far.
void drawGameOver();
// The banner and the prompt where gameOverTicks puts them.
void drawWinnerBanner();

// Where the banner's top edge is at game-over tick n; the prompt stands at
// 479 minus it.
int32_t bannerTop(int32_t n);
