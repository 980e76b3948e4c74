// The display service: a device in an exclusive 640 x 480 x 8 mode, 8-bit
// surfaces (a flipping primary with one back buffer, and plain off-screen
// surfaces), 256-entry palettes, copies, fills, stretched and mirrored copies,
// colour keys, loss and restore.
//
// Result codes are the platform's: 0 on success, DDERR_SURFACELOST when a
// surface's memory was taken away, DDERR_WASSTILLDRAWING when the display is
// busy; anything else negative is a failure. There is no clipping: a copy or
// fill whose rectangle leaves either surface fails and changes nothing.
#pragma once

#include "platform/types.h"

namespace plat {

constexpr HRESULT DD_OK = 0;
constexpr HRESULT DDERR_GENERIC = E_FAIL;
constexpr HRESULT DDERR_INVALIDPARAMS = E_INVALIDARG;
constexpr HRESULT DDERR_INVALIDRECT = resultCode(0x88760096u);
constexpr HRESULT DDERR_NOTFOUND = resultCode(0x887600FFu);
constexpr HRESULT DDERR_SURFACELOST = resultCode(0x887601C2u);
constexpr HRESULT DDERR_WASSTILLDRAWING = resultCode(0x8876021Cu);
constexpr HRESULT DDERR_UNSUPPORTED = resultCode(0x80004001u);

// Cooperative level.
constexpr DWORD DDSCL_FULLSCREEN = 0x1;
constexpr DWORD DDSCL_EXCLUSIVE = 0x10;

// Surface description flags.
constexpr DWORD DDSD_CAPS = 0x1;
constexpr DWORD DDSD_HEIGHT = 0x2;
constexpr DWORD DDSD_WIDTH = 0x4;
constexpr DWORD DDSD_PITCH = 0x8;
constexpr DWORD DDSD_BACKBUFFERCOUNT = 0x20;
constexpr DWORD DDSD_LPSURFACE = 0x800;
constexpr DWORD DDSD_PIXELFORMAT = 0x1000;

// Surface capabilities.
constexpr DWORD DDSCAPS_BACKBUFFER = 0x4;
constexpr DWORD DDSCAPS_COMPLEX = 0x8;
constexpr DWORD DDSCAPS_FLIP = 0x10;
constexpr DWORD DDSCAPS_FRONTBUFFER = 0x20;
constexpr DWORD DDSCAPS_OFFSCREENPLAIN = 0x40;
constexpr DWORD DDSCAPS_PRIMARYSURFACE = 0x200;
constexpr DWORD DDSCAPS_SYSTEMMEMORY = 0x800;

// BltFast.
constexpr DWORD DDBLTFAST_NOCOLORKEY = 0x0;
constexpr DWORD DDBLTFAST_SRCCOLORKEY = 0x1;

// Blt.
constexpr DWORD DDBLT_COLORFILL = 0x400;
constexpr DWORD DDBLT_DDFX = 0x800;
constexpr DWORD DDBLT_KEYSRC = 0x8000;
constexpr DWORD DDBLT_WAIT = 0x1000000;
constexpr DWORD DDBLTFX_MIRRORLEFTRIGHT = 0x2;
constexpr DWORD DDBLTFX_MIRRORUPDOWN = 0x4;

// Colour keys.
constexpr DWORD DDCKEY_SRCBLT = 0x8;

// Palette capabilities.
constexpr DWORD DDPCAPS_8BIT = 0x4;
constexpr DWORD DDPCAPS_ALLOW256 = 0x40;

// Lock.
constexpr DWORD DDLOCK_WAIT = 0x1;
constexpr DWORD DDLOCK_READONLY = 0x10;  // the pixels are only read

struct DDCOLORKEY {
    DWORD dwColorSpaceLowValue;
    DWORD dwColorSpaceHighValue;
};

struct DDSCAPS {
    DWORD dwCaps;
};

// The sizes the caller puts in dwSize of a surface description and of the
// extra arguments of Blt: those of the platform's own layouts.
constexpr DWORD DDSURFACEDESC_SIZE = 108;
constexpr DWORD DDBLTFX_SIZE = 100;

// What a surface is asked to be, or what it is. The caller sets dwSize
// (DDSURFACEDESC_SIZE) and the flags saying which fields it filled in.
struct DDSURFACEDESC {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwHeight;
    DWORD dwWidth;
    int32_t lPitch;
    DWORD dwBackBufferCount;
    DWORD dwRGBBitCount;  // bits per pixel, filled in by GetSurfaceDesc and Lock
    void* lpSurface;      // first pixel, filled in by Lock
    DDCOLORKEY ddckCKSrcBlt;
    DDSCAPS ddsCaps;
};

// Extra arguments of Blt. The caller sets dwSize (DDBLTFX_SIZE).
struct DDBLTFX {
    DWORD dwSize;
    DWORD dwDDFX;
    DWORD dwFillColor;
};

class DisplayPalette {
public:
    virtual DWORD AddRef() = 0;
    virtual DWORD Release() = 0;
    virtual HRESULT GetEntries(DWORD flags, DWORD start, DWORD count, PALETTEENTRY* entries) = 0;
    virtual HRESULT SetEntries(DWORD flags, DWORD start, DWORD count,
                               const PALETTEENTRY* entries) = 0;

protected:
    virtual ~DisplayPalette() = default;
};

class DisplaySurface {
public:
    virtual DWORD AddRef() = 0;
    virtual DWORD Release() = 0;
    virtual HRESULT GetAttachedSurface(const DDSCAPS* caps, DisplaySurface** attached) = 0;
    virtual HRESULT SetPalette(DisplayPalette* palette) = 0;
    virtual HRESULT BltFast(DWORD x, DWORD y, DisplaySurface* source, const RECT* sourceRect,
                            DWORD flags) = 0;
    virtual HRESULT Blt(const RECT* destRect, DisplaySurface* source, const RECT* sourceRect,
                        DWORD flags, const DDBLTFX* fx) = 0;
    virtual HRESULT Flip(DisplaySurface* target, DWORD flags) = 0;
    virtual HRESULT Restore() = 0;
    virtual HRESULT IsLost() = 0;
    virtual HRESULT SetColorKey(DWORD flags, const DDCOLORKEY* key) = 0;
    virtual HRESULT GetSurfaceDesc(DDSURFACEDESC* desc) = 0;
    virtual HRESULT Lock(const RECT* rect, DDSURFACEDESC* desc, DWORD flags, void* event) = 0;
    virtual HRESULT Unlock(void* pixels) = 0;
    virtual HRESULT GetDC(HDC* dc) = 0;
    virtual HRESULT ReleaseDC(HDC dc) = 0;

protected:
    virtual ~DisplaySurface() = default;
};

class DisplayDevice {
public:
    virtual DWORD AddRef() = 0;
    virtual DWORD Release() = 0;  // also ends every surface and palette made from it
    virtual HRESULT SetCooperativeLevel(HWND window, DWORD flags) = 0;
    virtual HRESULT SetDisplayMode(DWORD width, DWORD height, DWORD bitsPerPixel) = 0;
    virtual HRESULT CreateSurface(const DDSURFACEDESC* desc, DisplaySurface** surface,
                                  void* outer) = 0;
    virtual HRESULT CreatePalette(DWORD flags, const PALETTEENTRY* entries,
                                  DisplayPalette** palette, void* outer) = 0;

protected:
    virtual ~DisplayDevice() = default;
};

// Opens the display device; `driver` none means the default one.
HRESULT DirectDrawCreate(const void* driver, DisplayDevice** device, void* outer);

}  // namespace plat
