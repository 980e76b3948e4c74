// The game-over sequence: fire, smoke and the winner's banner.
#include "render/gameover.h"

#include "display/display.h"
#include "game/random.h"
#include "game/records.h"
#include "render/atlas.h"

using namespace plat;

namespace {

// Puffs are not drawn at or beyond this x; the sheet image would reach past
// the right edge.
constexpr int32_t SMOKE_RIGHT_LIMIT = 612;

HRESULT copySprite(int32_t x, int32_t y, const SpriteRect& rect) {
    return copyToBackBuffer(x, y, spriteSurface, rect, DDBLTFAST_SRCCOLORKEY);
}

}  // namespace

int32_t bannerTop(int32_t n) {
    // The rise ends at 210 and the banner settles 3 pixels lower; kept so.
    return n < 162 ? 854 - 4 * n : 213;
}

void drawGameOver() {
    const Tank& loser = tanks[1 - winner];
    int32_t X = loser.x;
    int32_t Y = loser.y;

    int32_t f = (gameOverTicks % 16) / 4;
    if (copySprite(X + 8, Y, SPR_EXPLOSION(f)) != DD_OK) return;

    if (nextRandom() % 30 == 3) {
        for (SmokePuff& puff : smokePuffs) {
            if (puff.y == 0) {
                puff.y = Y - 20;
                puff.x = X;
                break;
            }
        }
    }

    for (SmokePuff& puff : smokePuffs) {
        if (puff.y <= 0) continue;
        puff.y -= 1;
        puff.x += nextRandom() % 6 - 2;
        int32_t shape = (puff.y % 16) / 8;
        if (puff.x < SMOKE_RIGHT_LIMIT) {
            // A failed copy (a puff drifted off the left edge, a lost surface)
            // ends the pass: the puffs after it wait for the next tick.
            if (copySprite(puff.x, puff.y, SPR_SMOKE(shape)) != DD_OK) return;
        }
    }
}

void drawWinnerBanner() {
    int32_t B = bannerTop(gameOverTicks);
    if (copySprite(120, B, SPR_BANNER(winner)) != DD_OK) return;
    copySprite(212, 479 - B, SPR_PROMPT);
}
