// The title screen's palette rotation, waving credits and turning emblem.
#include "render/title.h"

#include <bit>

#include "display/display.h"

using namespace plat;

PALETTEENTRY cycleEntries[33];
uint32_t wavePhase;
uint32_t spinPhase;

namespace {

constexpr RECT TITLE_WAVE_AREA = {24, 404, 180, 460};
constexpr RECT TITLE_SPIN_AREA = {440, 300, 560, 400};

// The quarter symmetry is what lets 64 entries cover the whole period.
static_assert(sineTable[0] == 0.0 && sineTable[21] == 0.5 && sineTable[63] == 1.0);

// 0.002 as the single-precision value it is stored in; it is slightly above
// 0.002 and that shows in the widths, so it must stay a float.
constexpr float SPIN_STEP = 0.002f;
static_assert(std::bit_cast<uint32_t>(SPIN_STEP) == 0x3B03126Fu);

HRESULT fillBlack(RECT rect) {
    DDBLTFX fx{};
    fx.dwSize = DDBLTFX_SIZE;
    fx.dwFillColor = 0;
    return retryBlit([&] {
        return backBuffer->Blt(&rect, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx);
    });
}

}  // namespace

double sineLookup(uint32_t p) {
    if (p <= 63) return sineTable[p];
    if (p <= 125) return sineTable[126 - p];
    if (p <= 188) return -sineTable[p - 126];
    return -sineTable[252 - p];
}

int32_t waveOffset(int64_t p, int32_t amplitude) {
    // Into one period: the same as taking 252 off while above 251, and a
    // negative sum (only a negative divisor makes one) is brought up into
    // the period too rather than reading before the table.
    p %= 252;
    if (p < 0) p += 252;
    return static_cast<int32_t>(amplitude * sineLookup(static_cast<uint32_t>(p)));
}

uint32_t nextSpinPhase(uint32_t phase, uint32_t speed) {
    uint32_t s = speed & 0xFF;
    // Slow around the two phases where the emblem faces the viewer; both
    // window ends take a full step.
    if ((phase > 225 && phase < 275) || (phase > 725 && phase < 775)) {
        phase += s / 4;
    } else {
        phase += s;
    }
    // Past the end the turn starts over at 0 rather than at the remainder.
    if (phase > 999) phase = 0;
    return phase;
}

int32_t spinInset(uint32_t phase, int32_t extent) {
    uint32_t d = phase % 250;
    double c = SPIN_STEP;
    bool opening = phase < 250 || (phase >= 500 && phase < 750);
    if (opening) return static_cast<int32_t>(extent * (0.5 - d * c));
    int64_t product = int64_t{extent} * d;
    return static_cast<int32_t>(static_cast<double>(product) * c);
}

void cycleTitlePalette() {
    for (int k = 32; k >= 1; --k) cycleEntries[k] = cycleEntries[k - 1];
    cycleEntries[0] = cycleEntries[32];
    // Start-up goes on without a title palette when it cannot be loaded.
    if (titlePalette) titlePalette->SetEntries(0, 80, 32, cycleEntries);
}

void waveBlit(DisplaySurface* source, RECT rect, int32_t destX, int32_t destY,
              int32_t amplitude, int32_t divisor) {
    wavePhase += 3;
    if (wavePhase > 251) wavePhase = 0;

    // The slices' phases need a divisor; without one nothing is drawn.
    if (divisor == 0) return;

    int32_t w = rect.right - rect.left;
    for (int32_t j = 0; j < w; ++j) {
        int32_t o = waveOffset(wavePhase + (int64_t{100} * j) / divisor, amplitude);
        RECT slice = {rect.left + j, rect.top, rect.left + j + 1, rect.bottom};
        // A slice that fails is skipped; the next one is tried.
        retryBlit([&] {
            return backBuffer->BltFast(static_cast<DWORD>(destX + j),
                                       static_cast<DWORD>(destY + o), source, &slice,
                                       DDBLTFAST_NOCOLORKEY);
        });
    }
}

void spinBlit(DisplaySurface* source, RECT rect, int32_t destX, int32_t destY, uint32_t speed) {
    spinPhase = nextSpinPhase(spinPhase, speed);

    int32_t width = rect.right - rect.left;
    int32_t height = rect.bottom - rect.top;
    int32_t n = spinInset(spinPhase, width);
    RECT dest = {destX + n, destY, destX + width - n, destY + height};

    DDBLTFX fx{};
    fx.dwSize = DDBLTFX_SIZE;
    fx.dwDDFX = spinPhase > 500 ? DDBLTFX_MIRRORLEFTRIGHT : 0;
    // An empty destination (phase 0) is still asked for; the display draws nothing.
    retryBlit([&] { return backBuffer->Blt(&dest, source, &rect, DDBLT_DDFX, &fx); });
}

void drawTitleFrame() {
    drawTitlePicture();
    fillBlack(TITLE_WAVE_AREA);  // erases the still credits
    waveBlit(titleSurface, TITLE_WAVE_AREA, 54, 392, 5, 20);
    fillBlack(TITLE_SPIN_AREA);  // erases the still emblem
    spinBlit(titleSurface, TITLE_SPIN_AREA, 440, 300, 10);
}
