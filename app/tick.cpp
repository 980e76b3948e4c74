#include "app/tick.h"

#include "display/bitmap.h"
#include "display/display.h"
#include "game/bonus.h"
#include "game/maze.h"
#include "game/records.h"
#include "game/shells.h"
#include "game/tanks.h"
#include "platform/kernel.h"
#include "render/gameover.h"
#include "render/match.h"
#include "render/title.h"
#include "sound/effects.h"

using namespace plat;

uint32_t lastTickTime = 0;

namespace {

// From the title palette to the play palette: the background and the sprite
// sheet are loaded again so their pixels index the palette now attached.
void switchToPlayArtwork() {
    primarySurface->SetPalette(spritePalette);
    if (DisplaySurface* fresh = loadBitmapSurface(displayDevice, "BACK", 0, 0)) {
        if (backgroundSurface) backgroundSurface->Release();
        backgroundSurface = fresh;
    }
    if (DisplaySurface* fresh = loadBitmapSurface(displayDevice, "SPRITES", 0, 0)) {
        if (spriteSurface) spriteSurface->Release();
        spriteSurface = fresh;
    }
    setColorKey(spriteSurface, RGB(0, 0, 0));
}

void waitForNextTick() {
    DWORD now = GetTickCount();
    while (now - lastTickTime < TICK_MILLISECONDS) {
        idle();
        now = GetTickCount();
    }
    lastTickTime = now;
}

}  // namespace

void startNewMatch() {
    if (gameState == STATE_TITLE) {
        // Leaving the title this way must look and sound like leaving it by a key.
        switchToPlayArtwork();
        stopSound(sndIntro);
    }
    newGame();
    gameState = STATE_PLAYING;
}

void runFrame() {
    if (gameState == STATE_PLAYING) {
        // Simulation and drawing interleave: tanks are drawn where this
        // tick's steering left them, shells as they move.
        checkHits();
        handleFire();
        steerTanks();
        drawBackground();
        drawTanks();
        updateShells();
        drawStatusBar();
        updateBonus();
    }

    if (gameState == STATE_TITLE) {
        // Before the key test, so the tick that leaves the title turns it too.
        if (frameCounter % 2 == 1) cycleTitlePalette();
        if (keyIsDown == 1) {
            clearAndFlip();
            switchToPlayArtwork();
            newGame();
            stopSound(sndIntro);
            gameState = STATE_PLAYING;
        } else {
            drawTitleFrame();
        }
    }

    if (gameState == STATE_GAME_OVER) {
        // Shells still in flight fly on, over the status bar.
        drawBackground();
        drawTanks();
        drawStatusBar();
        updateShells();
        drawGameOver();
        ++gameOverTicks;
        if (gameOverTicks == 500) gameOverTicks = 300;
        if (gameOverTicks > 100) drawWinnerBanner();
    }

    waitForNextTick();
    ++frameCounter;
    flipPage();
}
