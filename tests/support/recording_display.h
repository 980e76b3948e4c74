// A display that remembers what was asked of it, so a test can read the exact
// copies, fills and palette writes the game makes: a surface that records
// every copy and fill, can be told what the next ones report, and refuses,
// like the real display, anything that leaves its 640 x 480 area; a palette
// that records its writes; and both put in place of the game's own.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "display/display.h"
#include "platform/display.h"

namespace recording {

// One copy (BltFast) or fill or stretched copy (Blt), as it was asked for.
struct Call {
    enum Kind { FAST, BLT } kind;
    plat::DisplaySurface* source;
    plat::RECT sourceRect;  // zero when none was given
    plat::RECT dest;        // for FAST: x, y and the source's size
    plat::DWORD flags;
    plat::DWORD fxSize;     // BLT only
    plat::DWORD ddfx;
    plat::DWORD fillColor;
    bool succeeded;
};

// A copy that was carried out: where it went, from which surface and
// rectangle, with which flags.
struct Copy {
    int32_t x;
    int32_t y;
    plat::DisplaySurface* source;
    plat::RECT rect;
    plat::DWORD flags;

    bool operator==(const Copy& other) const {
        return x == other.x && y == other.y && source == other.source &&
               rect.left == other.rect.left && rect.top == other.rect.top &&
               rect.right == other.rect.right && rect.bottom == other.rect.bottom &&
               flags == other.flags;
    }
};

// "(left, top, right, bottom)", to compare rectangles with readable failures.
inline std::string text(const plat::RECT& r) {
    return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " +
           std::to_string(r.right) + ", " + std::to_string(r.bottom) + ")";
}

class Surface : public plat::DisplaySurface {
public:
    std::vector<Call> calls;  // every copy and fill asked for, in order
    // What the next copies and fills report, one each, before the rest
    // succeed; a call that leaves the surface fails all the same.
    std::deque<plat::HRESULT> results;
    int32_t restores = 0;
    plat::HRESULT restoreResult = plat::DDERR_GENERIC;  // what Restore gives
    int32_t width = 640;
    int32_t height = 480;

    // The copies that were carried out, in order.
    std::vector<Copy> copies() const {
        std::vector<Copy> done;
        for (const Call& call : calls) {
            if (call.kind == Call::FAST && call.succeeded)
                done.push_back({call.dest.left, call.dest.top, call.source, call.sourceRect,
                                call.flags});
        }
        return done;
    }

    plat::DWORD AddRef() override { return 1; }
    plat::DWORD Release() override { return 0; }
    plat::HRESULT GetAttachedSurface(const plat::DDSCAPS*, plat::DisplaySurface**) override {
        return plat::DDERR_UNSUPPORTED;
    }
    plat::HRESULT SetPalette(plat::DisplayPalette*) override { return plat::DD_OK; }
    plat::HRESULT BltFast(plat::DWORD x, plat::DWORD y, plat::DisplaySurface* source,
                          const plat::RECT* sourceRect, plat::DWORD flags) override {
        Call call{};
        call.kind = Call::FAST;
        call.source = source;
        call.sourceRect = *sourceRect;
        // The game hands over signed positions; a negative one arrives huge.
        int64_t left = static_cast<int32_t>(x);
        int64_t top = static_cast<int32_t>(y);
        int64_t w = sourceRect->right - sourceRect->left;
        int64_t h = sourceRect->bottom - sourceRect->top;
        call.dest = {static_cast<int32_t>(left), static_cast<int32_t>(top),
                     static_cast<int32_t>(left + w), static_cast<int32_t>(top + h)};
        call.flags = flags;
        bool inside = x <= 640u && y <= 480u && static_cast<int64_t>(x) + w <= width &&
                      static_cast<int64_t>(y) + h <= height;
        return finish(call, inside);
    }
    plat::HRESULT Blt(const plat::RECT* destRect, plat::DisplaySurface* source,
                      const plat::RECT* sourceRect, plat::DWORD flags,
                      const plat::DDBLTFX* fx) override {
        Call call{};
        call.kind = Call::BLT;
        call.source = source;
        if (sourceRect) call.sourceRect = *sourceRect;
        call.dest = destRect ? *destRect : plat::RECT{0, 0, width, height};
        call.flags = flags;
        if (fx) {
            call.fxSize = fx->dwSize;
            call.ddfx = fx->dwDDFX;
            call.fillColor = fx->dwFillColor;
        }
        bool inside = call.dest.left >= 0 && call.dest.top >= 0 && call.dest.right <= width &&
                      call.dest.bottom <= height;
        return finish(call, inside);
    }
    plat::HRESULT Flip(plat::DisplaySurface*, plat::DWORD) override { return plat::DD_OK; }
    plat::HRESULT Restore() override {
        ++restores;
        return restoreResult;
    }
    plat::HRESULT IsLost() override { return plat::DD_OK; }
    plat::HRESULT SetColorKey(plat::DWORD, const plat::DDCOLORKEY*) override {
        return plat::DD_OK;
    }
    plat::HRESULT GetSurfaceDesc(plat::DDSURFACEDESC*) override { return plat::DDERR_UNSUPPORTED; }
    plat::HRESULT Lock(const plat::RECT*, plat::DDSURFACEDESC*, plat::DWORD, void*) override {
        return plat::DDERR_UNSUPPORTED;
    }
    plat::HRESULT Unlock(void*) override { return plat::DD_OK; }
    plat::HRESULT GetDC(plat::HDC*) override { return plat::DDERR_UNSUPPORTED; }
    plat::HRESULT ReleaseDC(plat::HDC) override { return plat::DD_OK; }

private:
    plat::HRESULT finish(Call& call, bool inside) {
        plat::HRESULT result = plat::DD_OK;
        if (!results.empty()) {
            result = results.front();
            results.pop_front();
        }
        if (!inside) result = plat::DDERR_INVALIDRECT;
        call.succeeded = result == plat::DD_OK;
        calls.push_back(call);
        return result;
    }
};

struct PaletteWrite {
    plat::DWORD flags;
    plat::DWORD start;
    std::vector<plat::PALETTEENTRY> entries;
};

class Palette : public plat::DisplayPalette {
public:
    std::vector<PaletteWrite> writes;

    plat::DWORD AddRef() override { return 1; }
    plat::DWORD Release() override { return 0; }
    plat::HRESULT GetEntries(plat::DWORD, plat::DWORD, plat::DWORD,
                             plat::PALETTEENTRY*) override {
        return plat::DDERR_UNSUPPORTED;
    }
    plat::HRESULT SetEntries(plat::DWORD flags, plat::DWORD start, plat::DWORD count,
                             const plat::PALETTEENTRY* entries) override {
        writes.push_back({flags, start, {entries, entries + count}});
        return plat::DD_OK;
    }
};

// Recording surfaces in place of the game's primary, back buffer, sprite
// sheet and title picture, a recording palette in place of the title
// palette, and no background, for as long as it lives.
class RecordingDisplay {
public:
    Surface primary;
    Surface back;
    Surface sprites;
    Surface title;
    Palette palette;

    RecordingDisplay() {
        primarySurface = &primary;
        backBuffer = &back;
        backgroundSurface = nullptr;
        spriteSurface = &sprites;
        titleSurface = &title;
        titlePalette = &palette;
    }
    ~RecordingDisplay() {
        primarySurface = saved_.primary;
        backBuffer = saved_.back;
        backgroundSurface = saved_.background;
        spriteSurface = saved_.sprites;
        titleSurface = saved_.title;
        titlePalette = saved_.palette;
    }
    RecordingDisplay(const RecordingDisplay&) = delete;
    RecordingDisplay& operator=(const RecordingDisplay&) = delete;

private:
    struct Saved {
        plat::DisplaySurface* primary = primarySurface;
        plat::DisplaySurface* back = backBuffer;
        plat::DisplaySurface* background = backgroundSurface;
        plat::DisplaySurface* sprites = spriteSurface;
        plat::DisplaySurface* title = titleSurface;
        plat::DisplayPalette* palette = titlePalette;
    } saved_;
};

}  // namespace recording
