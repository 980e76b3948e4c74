// A back buffer and a palette that remember what was asked of them, so a test
// can read the exact copies, fills and palette writes an effect makes. The
// surface refuses, like the real display, anything that leaves its 640 x 480
// area, and can be told to fail chosen calls.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/display.h"

namespace recording {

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

// "(left, top, right, bottom)", to compare rectangles with readable failures.
inline std::string text(const plat::RECT& r) {
    return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " +
           std::to_string(r.right) + ", " + std::to_string(r.bottom) + ")";
}

class Surface : public plat::DisplaySurface {
public:
    std::vector<Call> calls;
    // Given the index of a copy or fill, what it reports; success if unset.
    std::function<plat::HRESULT(size_t)> failWith;
    int32_t width = 640;
    int32_t height = 480;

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
    plat::HRESULT Restore() override { return plat::DD_OK; }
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
        plat::HRESULT result = inside ? plat::DD_OK : plat::DDERR_INVALIDRECT;
        if (inside && failWith) result = failWith(calls.size());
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

}  // namespace recording
