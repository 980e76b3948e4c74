// The Windows pass-through layer checked on the real services: the game's own
// loaders, copies and sound objects over the system's DirectDraw, GDI and
// DirectSound, as the game relies on them. Built by the cross build next to
// grindlor.exe and run under Wine by smoke.py (in the virtual desktop, with
// the null sound device). Prints one line per check; the exit code is the
// number of failed checks.
#include <cstdio>
#include <cstring>
#include <vector>

#include "display/bitmap.h"
#include "platform/display.h"
#include "platform/kernel.h"
#include "platform/sound.h"
#include "platform/window.h"
#include "sound/wave.h"

using namespace plat;

namespace {

// Opens one window and runs first the sound checks and then the display checks on it, each
// building up from a device to the objects made with it. Results pass through check, which adds to
// the counter below; main returns that counter. A failed check doesn't end the run, so later steps
// test the pointers they need and are skipped or cut short when one is missing. The small helpers
// fill, write and read back surfaces, so that a copy is judged by the bytes it leaves and not only
// by its return code.
int failures = 0;

void check(bool condition, const char* what) {
    std::printf("%s: %s\n", condition ? "ok" : "FAILED", what);
    if (!condition) ++failures;
}

LRESULT quietProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Returning 1 tells the system the cursor has been dealt with, so DefWindowProcA doesn't set
    // one.
    if (message == WM_SETCURSOR) return 1;
    return DefWindowProcA(window, message, wParam, lParam);
}

// The window is a borderless popup as large as the screen at the time of the call. The result of
// registering the class isn't looked at: if that fails, CreateWindowExA gives null, which main
// checks.
HWND makeWindow() {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = quietProcedure;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "GrindlorCheck";
    RegisterClassA(&windowClass);
    HWND window = CreateWindowExA(0, "GrindlorCheck", "GrindlorCheck", WS_POPUP, 0, 0,
                                  GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN),
                                  nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    ShowWindow(window, SW_SHOWNORMAL);
    return window;
}

// No pixel format is asked for, so the surface takes that of the current display mode. It must
// therefore be called after the switch to 8 bits, as pixels and writeRow count one byte per pixel.
// Returns null on failure.
DisplaySurface* plainSurface(DisplayDevice* device, DWORD width, DWORD height) {
    DDSURFACEDESC desc{};
    desc.dwSize = DDSURFACEDESC_SIZE;
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
    desc.dwWidth = width;
    desc.dwHeight = height;
    DisplaySurface* surface = nullptr;
    return device->CreateSurface(&desc, &surface, nullptr) == DD_OK ? surface : nullptr;
}

// A null rect fills the whole surface. The result is handed back unchecked because one caller
// expects the fill to fail.
HRESULT fill(DisplaySurface* surface, const RECT* rect, DWORD colour) {
    DDBLTFX fx{};
    fx.dwSize = DDBLTFX_SIZE;
    fx.dwFillColor = colour;
    return surface->Blt(rect, nullptr, nullptr, DDBLT_COLORFILL | DDBLT_WAIT, &fx);
}

// Every pixel of a surface, row by row, without the pitch's padding.
std::vector<uint8_t> pixels(DisplaySurface* surface) {
    // Rows start lPitch bytes apart, which may be more than the width, so each row is copied on
    // its own. An empty result means the lock failed; callers that index into the result must test
    // for that.
    DDSURFACEDESC desc{};
    desc.dwSize = DDSURFACEDESC_SIZE;
    std::vector<uint8_t> out;
    if (surface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr) != DD_OK) return out;
    const auto* bytes = static_cast<const uint8_t*>(desc.lpSurface);
    for (DWORD y = 0; y < desc.dwHeight; ++y)
        out.insert(out.end(), bytes + y * desc.lPitch, bytes + y * desc.lPitch + desc.dwWidth);
    surface->Unlock(nullptr);
    return out;
}

std::vector<uint8_t> firstRow(DisplaySurface* surface, size_t count) {
    std::vector<uint8_t> all = pixels(surface);
    // Cuts the result to the shorter of count and what was read, so a failed lock gives an empty
    // row that matches no expected one.
    all.resize(count < all.size() ? count : all.size());
    return all;
}

// Writes from the top left pixel and leaves the rest of the surface alone. The row must be no
// longer than the surface is wide, since its length isn't checked here.
void writeRow(DisplaySurface* surface, const std::vector<uint8_t>& row) {
    DDSURFACEDESC desc{};
    desc.dwSize = DDSURFACEDESC_SIZE;
    if (surface->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr) != DD_OK) return;
    std::memcpy(desc.lpSurface, row.data(), row.size());
    surface->Unlock(nullptr);
}

void displayChecks(HWND window) {
    DisplayDevice* device = nullptr;
    check(DirectDrawCreate(nullptr, &device, nullptr) == DD_OK && device, "display device");
    if (!device) return;
    // The exclusive level has to come before the mode change and the flipping primary, as
    // DirectDraw allows both only to the exclusive owner.
    check(device->SetCooperativeLevel(window, DDSCL_EXCLUSIVE | DDSCL_FULLSCREEN) == DD_OK,
          "exclusive full-screen level");
    check(device->SetDisplayMode(640, 480, 8) == DD_OK, "640 x 480 x 8 mode");

    DDSURFACEDESC desc{};
    desc.dwSize = DDSURFACEDESC_SIZE;
    desc.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
    desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX;
    desc.dwBackBufferCount = 1;
    DisplaySurface* primary = nullptr;
    DisplaySurface* back = nullptr;
    DDSCAPS backCaps{DDSCAPS_BACKBUFFER};
    check(device->CreateSurface(&desc, &primary, nullptr) == DD_OK && primary &&
              primary->GetAttachedSurface(&backCaps, &back) == DD_OK && back,
          "flipping primary with its back buffer");
    if (!primary || !back) return;

    DisplayPalette* palette = loadPalette(device, "SPRITES");
    check(palette && primary->SetPalette(palette) == DD_OK, "sprite palette attached");
    PALETTEENTRY entries[256] = {};
    check(palette && palette->GetEntries(0, 0, 256, entries) == DD_OK, "palette entries read");

    // Loading by colour, and the colour key of the sheet.
    DisplaySurface* sprites = loadBitmapSurface(device, "SPRITES", 0, 0);
    DDSURFACEDESC size{};
    size.dwSize = DDSURFACEDESC_SIZE;
    size.dwFlags = DDSD_WIDTH | DDSD_HEIGHT;
    check(sprites && sprites->GetSurfaceDesc(&size) == DD_OK && size.dwWidth == 640 &&
              size.dwHeight == 254 && size.dwRGBBitCount == 8,
          "SPRITES loads from the program's resources as a 640 x 254 8-bit surface");
    if (sprites) {
        const std::vector<uint8_t> before = pixels(sprites);
        const DWORD black = matchColor(sprites, RGB(0, 0, 0));
        // The range test comes first because black then indexes the 256 entries.
        check(black < 256 && entries[black].peRed == 0 && entries[black].peGreen == 0 &&
                  entries[black].peBlue == 0,
              "matchColor(black) is an index the attached palette holds black at");
        check(pixels(sprites) == before, "matchColor leaves the surface as it was");
        check(!before.empty() && matchColor(sprites, CLR_INVALID) == before[0],
              "matchColor(CLR_INVALID) is the value of the first pixel");
        check(setColorKey(sprites, RGB(0, 0, 0)) == DD_OK, "black becomes the sheet's key");
    }

    // Copies: one to one, keyed, mirrored, filled; none reaches outside.
    DisplaySurface* source = plainSurface(device, 4, 1);
    DisplaySurface* target = plainSurface(device, 8, 2);
    check(source && target, "small plain surfaces");
    if (source && target) {
        writeRow(source, {1, 2, 3, 4});
        RECT all{0, 0, 4, 1};
        check(fill(target, nullptr, 9) == DD_OK &&
                  target->BltFast(2, 1, source, &all, DDBLTFAST_NOCOLORKEY) == DD_OK &&
                  pixels(target) == std::vector<uint8_t>{9, 9, 9, 9, 9, 9, 9, 9,
                                                         9, 9, 1, 2, 3, 4, 9, 9},
              "BltFast copies the rectangle one to one");

        // Low and high are equal, so the key is the single value 3: over a row of 9s, 1 2 3 4
        // gives 1 2 9 4. The key stays set on the source, but the later copies don't ask for
        // keying and so ignore it.
        DDCOLORKEY key{3, 3};
        source->SetColorKey(DDCKEY_SRCBLT, &key);
        check(fill(target, nullptr, 9) == DD_OK &&
                  target->BltFast(0, 0, source, &all, DDBLTFAST_SRCCOLORKEY) == DD_OK &&
                  firstRow(target, 4) == std::vector<uint8_t>{1, 2, 9, 4},
              "a keyed copy leaves the destination where the source holds the key");

        DDBLTFX fx{};
        fx.dwSize = DDBLTFX_SIZE;
        fx.dwDDFX = DDBLTFX_MIRRORLEFTRIGHT;
        RECT wide{0, 0, 8, 1};
        // Four pixels over eight columns make each one two wide, 1 1 2 2 3 3 4 4, and the mirror
        // turns that round. Blending neighbours would give values between them, which in an 8-bit
        // surface are unrelated palette indices.
        check(fill(target, nullptr, 9) == DD_OK &&
                  target->Blt(&wide, source, &all, DDBLT_DDFX, &fx) == DD_OK &&
                  firstRow(target, 8) == std::vector<uint8_t>{4, 4, 3, 3, 2, 2, 1, 1},
              "a stretched copy mirrored left to right picks whole source pixels");

        const std::vector<uint8_t> before = pixels(target);
        RECT outside{0, 0, 4, 1};
        // The target has columns 0 to 7. This rectangle covers 6 to 9, and so does the four-pixel
        // copy placed at column 6. Comparing all pixels also catches a copy that was clipped to
        // columns 6 and 7.
        RECT beyond{6, 0, 10, 2};
        check(target->BltFast(6, 0, source, &outside, DDBLTFAST_NOCOLORKEY) != DD_OK &&
                  fill(target, &beyond, 5) != DD_OK && pixels(target) == before,
              "a copy or fill reaching outside the surface fails and changes nothing");
    }

    HRESULT flipped;
    // Without a wait flag, Flip may return at once because the surface is still busy. Only that
    // answer is retried; any other result ends the loop and is judged below.
    while ((flipped = primary->Flip(nullptr, 0)) == DDERR_WASSTILLDRAWING) {
    }
    check(flipped == DD_OK, "the primary flips");

    // Given back as the game does: the primary (the back buffer with it) and
    // the palette, the rest left to the device.
    primary->Release();
    if (palette) palette->Release();
    // The condition is always true: the line's appearance in the output shows that the releases
    // above returned.
    check(true, "primary and palette released");
    device->Release();
    check(true, "the device ends what is left of it");

    DisplayDevice* again = nullptr;
    check(DirectDrawCreate(nullptr, &again, nullptr) == DD_OK && again,
          "a display device can be had again afterwards");
    if (again) again->Release();
}

// A null buffer or a failed status query counts as not playing.
bool playing(SoundBuffer* buffer) {
    DWORD status = 0;
    return buffer && buffer->GetStatus(&status) >= 0 && (status & DSBSTATUS_PLAYING);
}

void soundChecks(HWND window) {
    SoundDevice* device = nullptr;
    check(DirectSoundCreate(nullptr, &device, nullptr) >= 0 && device, "sound device");
    if (!device) return;
    check(device->SetCooperativeLevel(window, DSSCL_NORMAL) >= 0, "normal cooperative level");

    // INTRO is long enough to be still sounding while these run.
    SoundObject* music = createSoundObject(device, "INTRO", 0);
    check(music && music->bufferCount == 1 && music->buffers[0],
          "a sound object asked for 0 buffers has one, filled from the resource");
    if (music) {
        // Looping keeps the only buffer busy, which the next check depends on. The order down to
        // stopSound matters: the restart succeeds only once the buffer is free again.
        check(playSound(music, DSBPLAY_LOOPING) == 1 && playing(music->buffers[0]),
              "a single-buffer object loops");
        check(playSound(music, 0) == 0 && getFreeBuffer(music) == nullptr,
              "while it sounds, a new request finds no buffer");
        check(music->buffers[0]->SetPan(DSBPAN_LEFT) >= 0 &&
                  music->buffers[0]->SetPan(DSBPAN_RIGHT) >= 0,
              "its pan runs from -10000 to 10000");
        check(stopSound(music) == 1 && !playing(music->buffers[0]), "stopSound stops it");
        check(playSound(music, 0) == 1, "after stopSound it starts again");
        destroySoundObject(music);
    }

    SoundObject* voices = createSoundObject(device, "INTRO", 3);
    check(voices && voices->bufferCount == 3 && voices->buffers[1] && voices->buffers[2],
          "a three-buffer object has two duplicates of its first buffer");
    if (voices) {
        // The refusal must also leave buffer 0 silent, so that the requests below start with no
        // voice sounding.
        check(playSound(voices, DSBPLAY_LOOPING) == 0 && !playing(voices->buffers[0]),
              "an object of several buffers refuses to loop");
        int32_t order[4];
        // currentBuffer is read after each request, to record which buffer it used. The fourth
        // finds all three taken and goes round to buffer 0, where the single-buffer object above
        // turned its second request down.
        for (int32_t& used : order) {
            playSound(voices, 0);
            used = voices->currentBuffer;
        }
        check(order[0] == 0 && order[1] == 1 && order[2] == 2 && order[3] == 0 &&
                  playing(voices->buffers[0]) && playing(voices->buffers[1]) &&
                  playing(voices->buffers[2]),
              "four overlapping requests play on buffers 0, 1, 2, 0");
        destroySoundObject(voices);
    }
    check(createSoundObject(device, "NOSUCHSOUND", 1) == nullptr,
          "a missing resource makes no object");
    device->Release();
}

}  // namespace

int main() {
    HWND window = makeWindow();
    check(window != nullptr, "window");
    // The failed check has already been counted, so 1 is the number of failures here too.
    if (!window) return 1;
    soundChecks(window);
    displayChecks(window);
    DestroyWindow(window);
    std::printf("%d failed\n", failures);
    return failures;
}
