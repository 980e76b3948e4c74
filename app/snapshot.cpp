#include "app/snapshot.h"

#include <concepts>
#include <cstddef>
#include <cstring>

#include "app/tick.h"
#include "display/display.h"
#include "game/maze.h"
#include "game/random.h"
#include "render/title.h"
#include "sound/effects.h"

using namespace plat;

void (*loseDisplaySurfaces)() = nullptr;
uint64_t (*displaySurfaceVersion)(DisplaySurface*) = nullptr;

namespace {

constexpr uint64_t FNV_OFFSET = 0xcbf29ce484222325ull;
constexpr uint64_t FNV_PRIME = 0x100000001b3ull;

// The title's rotating colours that a later turn reads.
constexpr int CYCLE_ENTRIES_HASHED = 32;

struct Fnv {
    uint64_t value = FNV_OFFSET;

    void byte(uint8_t b) {
        value ^= b;
        value *= FNV_PRIME;
    }
    void u32(uint32_t v) {
        for (int shift = 0; shift < 32; shift += 8) byte(static_cast<uint8_t>(v >> shift));
    }
    void i32(int32_t v) { u32(static_cast<uint32_t>(v)); }
    void entry(const PALETTEENTRY& e) {
        byte(e.peRed);
        byte(e.peGreen);
        byte(e.peBlue);
        byte(e.peFlags);
    }
};

// How the state hash reads a variable (docs/STATE-HASH.md). The plain
// readers take exactly the type they are written for: a variable whose type
// changes does not change its width in the hash unnoticed.
constexpr auto u8 = [](Fnv& h, const std::same_as<uint8_t> auto& v) { h.byte(v); };
constexpr auto u32 = [](Fnv& h, const std::same_as<uint32_t> auto& v) { h.u32(v); };
constexpr auto i32 = [](Fnv& h, const std::same_as<int32_t> auto& v) { h.i32(v); };

// Every element of an array, first to last, each as `read` reads it.
constexpr auto each = [](auto read) {
    return [read](Fnv& h, const auto& array) {
        for (const auto& element : array) read(h, element);
    };
};

// The records' readers name every field: a field added to a record does not
// compile here until the hash reads it too.
void tank(Fnv& h, const Tank& t) {
    const auto& [x, y, heading, health, capacity, inFlight, treadFrame, fireCooldown] = t;
    i32(h, x);
    i32(h, y);
    for (const uint8_t& b : {heading, health, capacity, inFlight, treadFrame, fireCooldown})
        u8(h, b);
}

// A free record's other fields are what its last use left; nothing reads
// them before they are set anew, so they count as zero.
void shell(Fnv& h, const Shell& s) {
    const auto& [x, y, dx, dy, owner, age] = s.age != 0 ? s : Shell{};
    for (const int32_t& v : {x, y, dx, dy}) i32(h, v);
    u8(h, owner);
    u8(h, age);
}

void bonusItem(Fnv& h, const Bonus& b) {
    const auto& [column, row, timer] = b;
    u8(h, timer != 0 ? column : uint8_t{0});
    u8(h, timer != 0 ? row : uint8_t{0});
    i32(h, timer);
}

void smokePuff(Fnv& h, const SmokePuff& puff) {
    const auto& [x, y] = puff;
    i32(h, y > 0 ? x : 0);
    i32(h, y);
}

// The title's rotating colours that a later turn reads: the last entry is
// only room for the rotation, overwritten before it is read.
void rotatingColours(Fnv& h, const PALETTEENTRY (&entries)[CYCLE_ENTRIES_HASHED + 1]) {
    for (int i = 0; i < CYCLE_ENTRIES_HASHED; ++i) h.entry(entries[i]);
}

// For a variable that decides nothing the game does.
constexpr auto notHashed = [](Fnv&, const auto&) {};

// The game's variables, each once, in the order the state hash reads them
// and with how it reads each. A snapshot keeps their bytes as they are, one
// after another, whether the hash reads them or not.
template <typename Visit>
constexpr void eachVariable(Visit&& visit) {
    visit(gameState, u8);
    visit(frameCounter, i32);
    visit(gameOverTicks, i32);
    visit(winner, u8);
    visit(inputMask, u32);
    visit(keyIsDown, i32);
    visit(appActive, i32);
    visit(soundEnabled, i32);
    visit(stereoSwap, i32);
    visit(tanks, each(tank));
    visit(shells, each(shell));
    visit(bonus, bonusItem);
    visit(smokePuffs, each(smokePuff));
    visit(mazeGrid, each(each(i32)));  // column after column
    visit(randomState, u32);
    visit(mazesBuilt, u32);
    visit(currentWallKind, i32);
    visit(currentFloorKind, i32);
    visit(wavePhase, u32);
    visit(spinPhase, u32);
    visit(cycleEntries, rotatingColours);
    // The pacing decides when the next tick runs, never what it does.
    visit(lastTickTime, notHashed);
}

constexpr size_t gameBytes() {
    size_t bytes = 0;
    eachVariable([&](const auto& variable, auto) { bytes += sizeof variable; });
    return bytes;
}
constexpr size_t GAME_BYTES = gameBytes();

// A surface's pixels while it is locked, `pitch` bytes a row apart.
struct Locked {
    uint8_t* pixels;
    uint32_t width;
    uint32_t height;
    int32_t pitch;
};

// `flags` DDLOCK_READONLY when the pixels are only read.
template <typename Body>
bool withLocked(DisplaySurface* surface, DWORD flags, Body body) {
    DDSURFACEDESC desc;
    std::memset(&desc, 0, sizeof desc);
    desc.dwSize = DDSURFACEDESC_SIZE;
    HRESULT result;
    while ((result = surface->Lock(nullptr, &desc, DDLOCK_WAIT | flags, nullptr)) ==
           DDERR_WASSTILLDRAWING) {
    }
    if (result != DD_OK) return false;
    void* first = desc.lpSurface;
    body(Locked{static_cast<uint8_t*>(first), desc.dwWidth, desc.dwHeight, desc.lPitch});
    surface->Unlock(first);
    return true;
}

uint64_t versionOf(DisplaySurface* surface) {
    return displaySurfaceVersion ? displaySurfaceVersion(surface) : 0;
}

// A missing surface is kept as one of no pixels. Pixels kept of the
// surface's version already are not read again.
bool copyOut(DisplaySurface* surface, SurfacePixels& out) {
    if (!surface) {
        out.width = out.height = 0;
        out.pixels.clear();
        out.version = 0;
        return true;
    }
    const uint64_t version = versionOf(surface);
    if (version != 0 && version == out.version) return true;
    out.version = 0;
    return withLocked(surface, DDLOCK_READONLY, [&](const Locked& s) {
        out.width = s.width;
        out.height = s.height;
        // The same size as last time allocates nothing.
        out.pixels.resize(size_t{s.width} * s.height);
        for (uint32_t row = 0; row < s.height; ++row)
            std::memcpy(out.pixels.data() + size_t{row} * s.width,
                        s.pixels + ptrdiff_t{row} * s.pitch, s.width);
        out.version = version;
    });
}

// A surface that still holds the pixels kept is left as it is.
bool copyIn(DisplaySurface* surface, const SurfacePixels& in) {
    if (!surface) return true;
    const uint64_t version = versionOf(surface);
    if (version != 0 && version == in.version) return true;
    return withLocked(surface, 0, [&](const Locked& s) {
        for (uint32_t row = 0; row < s.height; ++row)
            std::memcpy(s.pixels + ptrdiff_t{row} * s.pitch,
                        in.pixels.data() + size_t{row} * s.width, s.width);
    });
}

bool sameSize(DisplaySurface* surface, const SurfacePixels& saved) {
    if (!surface) return saved.width == 0 && saved.height == 0;
    DDSURFACEDESC desc;
    std::memset(&desc, 0, sizeof desc);
    desc.dwSize = DDSURFACEDESC_SIZE;
    if (surface->GetSurfaceDesc(&desc) != DD_OK) return false;
    return desc.dwWidth == saved.width && desc.dwHeight == saved.height &&
           saved.pixels.size() == size_t{saved.width} * saved.height;
}

bool displayLost() {
    return primarySurface->IsLost() != DD_OK || (backBuffer && backBuffer->IsLost() != DD_OK);
}

// Runs `body` with the flipping pair readable: a lost pair is restored for
// it and lost again afterwards. False when that cannot be done.
template <typename Body>
bool withDisplayReadable(Body body) {
    const bool lost = displayLost();
    if (lost && !loseDisplaySurfaces) return false;
    if (lost) primarySurface->Restore();
    const bool done = body();
    if (lost) loseDisplaySurfaces();
    return done;
}

void readEntries(DisplayPalette* palette, PALETTEENTRY* entries) {
    if (!palette || palette->GetEntries(0, 0, 256, entries) != DD_OK)
        std::memset(entries, 0, 256 * sizeof(PALETTEENTRY));
}

// Only entries that differ are set: setting those of the palette the screen
// shows through presents the frame again.
void writeEntries(DisplayPalette* palette, const PALETTEENTRY* entries) {
    if (!palette) return;
    PALETTEENTRY now[256];
    if (palette->GetEntries(0, 0, 256, now) == DD_OK &&
        std::memcmp(now, entries, sizeof now) == 0)
        return;
    palette->SetEntries(0, 0, 256, entries);
}

}  // namespace

bool saveSnapshot(Snapshot& s) {
    if (!primarySurface || !backBuffer) return false;

    s.game.resize(GAME_BYTES);
    uint8_t* to = s.game.data();
    eachVariable([&](const auto& variable, auto) {
        std::memcpy(to, &variable, sizeof variable);
        to += sizeof variable;
    });

    s.displayLost = displayLost();
    const bool pairRead = withDisplayReadable(
        [&] { return copyOut(primarySurface, s.front) && copyOut(backBuffer, s.back); });
    if (!pairRead) return false;
    if (!copyOut(backgroundSurface, s.background) || !copyOut(spriteSurface, s.sprites) ||
        !copyOut(titleSurface, s.title))
        return false;

    s.spriteKey = DDCOLORKEY{};
    if (spriteSurface) {
        DDSURFACEDESC desc;
        std::memset(&desc, 0, sizeof desc);
        desc.dwSize = DDSURFACEDESC_SIZE;
        if (spriteSurface->GetSurfaceDesc(&desc) == DD_OK) s.spriteKey = desc.ddckCKSrcBlt;
    }
    readEntries(spritePalette, s.spriteEntries);
    readEntries(titlePalette, s.titleEntries);
    return true;
}

bool restoreSnapshot(const Snapshot& s) {
    if (!primarySurface || !backBuffer || s.game.size() != GAME_BYTES) return false;
    if (!sameSize(primarySurface, s.front) || !sameSize(backBuffer, s.back) ||
        !sameSize(backgroundSurface, s.background) || !sameSize(spriteSurface, s.sprites) ||
        !sameSize(titleSurface, s.title))
        return false;
    // A lost display cannot take pixels, and one that should be lost can
    // only be made so when there is a way to.
    if (s.displayLost && !loseDisplaySurfaces) return false;
    if (displayLost() && primarySurface->Restore() != DD_OK) return false;

    if (!copyIn(primarySurface, s.front) || !copyIn(backBuffer, s.back) ||
        !copyIn(backgroundSurface, s.background) || !copyIn(spriteSurface, s.sprites) ||
        !copyIn(titleSurface, s.title))
        return false;
    if (spriteSurface) spriteSurface->SetColorKey(DDCKEY_SRCBLT, &s.spriteKey);
    writeEntries(spritePalette, s.spriteEntries);
    writeEntries(titlePalette, s.titleEntries);

    const uint8_t* from = s.game.data();
    eachVariable([&](auto& variable, auto) {
        std::memcpy(&variable, from, sizeof variable);
        from += sizeof variable;
    });

    // Attaching the palette shows the restored frame through it.
    primarySurface->SetPalette(gameState == STATE_TITLE ? titlePalette : spritePalette);
    if (s.displayLost) loseDisplaySurfaces();
    return true;
}

void stopAllSounds() {
    for (const SoundSlot& slot : SOUND_SLOTS) stopSound(*slot.object);
}

uint64_t snapshotSize(const Snapshot& s) {
    return sizeof s + s.game.capacity() + s.front.pixels.capacity() + s.back.pixels.capacity() +
           s.background.pixels.capacity() + s.sprites.pixels.capacity() +
           s.title.pixels.capacity();
}

uint64_t stateHash() {
    Fnv h;
    eachVariable([&](const auto& variable, auto read) { read(h, variable); });

    const bool lost = primarySurface && displayLost();
    h.byte(lost ? 1 : 0);
    // The shown frame, 640 indices a row from the top; zeros stand in for a
    // frame that cannot be read.
    bool framed = false;
    if (primarySurface) {
        withDisplayReadable([&] {
            return withLocked(primarySurface, DDLOCK_READONLY, [&](const Locked& s) {
                if (s.width < SCREEN_WIDTH || s.height < SCREEN_HEIGHT) return;
                for (int row = 0; row < SCREEN_HEIGHT; ++row) {
                    const uint8_t* p = s.pixels + ptrdiff_t{row} * s.pitch;
                    for (int col = 0; col < SCREEN_WIDTH; ++col) h.byte(p[col]);
                }
                framed = true;
            });
        });
    }
    if (!framed)
        for (int i = 0; i < SCREEN_WIDTH * SCREEN_HEIGHT; ++i) h.byte(0);
    return h.value;
}

std::string stateHashText(uint64_t hash) {
    constexpr char DIGITS[] = "0123456789abcdef";
    std::string text(16, '0');
    for (int i = 15; i >= 0; --i) {
        text[static_cast<size_t>(i)] = DIGITS[hash & 0xF];
        hash >>= 4;
    }
    return text;
}
