// The whole game at one moment between two ticks, kept so that it can be put
// back (seeking in a demo, rolling back in online play), and the state hash
// that tells two runs of the game apart (docs/STATE-HASH.md gives its bytes).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/records.h"
#include "platform/display.h"

// One surface's pixels, `width` indices a row, row by row from the top,
// and the surface's version when they were read (0: none known).
struct SurfacePixels {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> pixels;
    uint64_t version = 0;
};

// Everything the next tick reads. The sound buffers and the window are not
// in it. Which palette the primary shows through is not kept: it follows
// from gameState (the title palette on the title screen, the sprite palette
// from its end on), since the display has no way to tell it.
struct Snapshot {
    // The game's variables: every record and counter (game/records.h), the
    // random generator, the maze's bookkeeping, the title effects and the
    // pacing, their bytes one after another. app/snapshot.cpp lists them
    // once, and saving, restoring and the state hash all go by that list.
    std::vector<uint8_t> game;

    // The display: the flipping pair was lost and not yet restored.
    bool displayLost;
    SurfacePixels front;
    SurfacePixels back;
    SurfacePixels background;
    SurfacePixels sprites;
    SurfacePixels title;
    plat::DDCOLORKEY spriteKey;  // always set on the sprite sheet
    plat::PALETTEENTRY spriteEntries[256];
    plat::PALETTEENTRY titleEntries[256];
};

// Puts the display's flipping pair back into its lost state. The game cannot
// lose a surface by itself, yet a lost display is part of the state: reading
// a lost surface's pixels means restoring it first, and a restore must leave
// it lost again. Whoever runs the game on a platform that can lose surfaces
// sets it (on ours, plat::loseAllSurfaces). Without it, a lost display can be
// neither saved nor hashed whole.
extern void (*loseDisplaySurfaces)();

// The version of a surface's pixels, on a platform that keeps one (on ours,
// plat::surfaceVersion): two readings alike mean pixels alike. With it, a
// surface that has not changed since it was saved into a snapshot is not
// copied into it again, nor back out of it onto a surface that still holds
// the same (the maze, the sprites and the title picture through a whole
// match, so that a save or a restore copies the flipping pair alone).
// Without it, or where it gives 0, every surface is copied every time.
extern uint64_t (*displaySurfaceVersion)(plat::DisplaySurface* surface);

// Copies the whole game into `snapshot`. The buffers are allocated on the
// first save only: a snapshot saved again keeps its memory. False (and
// the snapshot not to be used) when a display object is missing or cannot be
// read.
bool saveSnapshot(Snapshot& snapshot);
// Puts the game back as it was saved, the shown frame included. False, with
// nothing changed, when the snapshot was never saved, or the display's
// surfaces are not of the sizes saved or one is missing. The sounds go on as they are: see stopAllSounds.
bool restoreSnapshot(const Snapshot& snapshot);
// Stops every sound object, for a caller that does not want the sounds of
// the moment before a restore to go on over the moment after it.
void stopAllSounds();
// The bytes a snapshot takes, its buffers included.
uint64_t snapshotSize(const Snapshot& snapshot);

// FNV-1a 64 over the serialisation of docs/STATE-HASH.md: every record and
// counter, the random generator, the maze, the title effects and the shown
// frame's indices.
uint64_t stateHash();
// The hash as 16 lowercase hex digits.
std::string stateHashText(uint64_t hash);
