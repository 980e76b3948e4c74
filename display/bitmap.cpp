// Bitmap and palette loading: artwork goes into surfaces by colour, through
// the drawing service, so the palette attached at load time decides the
// pixel values.

#include "display/bitmap.h"

#include <cstring>

#include "display/bytes.h"
#include "platform/gdi.h"
#include "platform/kernel.h"

using namespace plat;

namespace {

// The info header fields the palette loader reads, from their places in the
// header bytes.
struct InfoHeaderFields {
    // Doubles as the offset of the colour table, which in a resource starts right where the header
    // ends.
    uint32_t biSize;
    uint16_t biBitCount;
    uint32_t biClrUsed;
};

// Needs at least 36 readable bytes, as the last field starts at byte 32 and takes four.
// loadPalette checks a resource's size first, and for a file hands in a zeroed buffer, so a short
// read yields zeros instead of stray values.
InfoHeaderFields readInfoHeader(const uint8_t* header) {
    InfoHeaderFields f;
    f.biSize = readU32(header);
    f.biBitCount = readU16(header + 14);
    f.biClrUsed = readU32(header + 32);
    return f;
}

// Colours a colour table holds: biClrUsed, else all that the depth allows;
// none for 0 or less, at most 256.
int32_t tableColours(const InfoHeaderFields& f) {
    // With biClrUsed 0, a 4-bit bitmap gives 1 << 4 = 16 colours and an 8-bit one 256. Both
    // callers refuse depths above 8 beforehand, which keeps the shift in range.
    const int32_t n = f.biClrUsed != 0 ? static_cast<int32_t>(f.biClrUsed)
                                       : static_cast<int32_t>(1u << f.biBitCount);
    // A biClrUsed of 0x80000000 or more turns negative in the cast and counts as no colours. The
    // cap keeps the callers' loops inside their 256 entries.
    if (n <= 0) return 0;
    return n > 256 ? 256 : n;
}

// The program's own resources win over a file of the same name. The caller owns the handle and
// must delete it; null means that neither was found.
HBITMAP loadNamedBitmap(const char* name, int width, int height) {
    HBITMAP bitmap = LoadImageA(GetModuleHandleA(nullptr), name, IMAGE_BITMAP, width, height,
                                LR_CREATEDIBSECTION);
    if (!bitmap)
        bitmap = LoadImageA(nullptr, name, IMAGE_BITMAP, width, height,
                            LR_CREATEDIBSECTION | LR_LOADFROMFILE);
    return bitmap;
}

}  // namespace

DisplaySurface* createOffscreenSurface(DisplayDevice* device, DWORD width, DWORD height) {
    DDSURFACEDESC desc;
    std::memset(&desc, 0, sizeof desc);
    desc.dwSize = DDSURFACEDESC_SIZE;
    desc.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH;
    desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
    desc.dwWidth = width;
    desc.dwHeight = height;
    DisplaySurface* surface = nullptr;
    if (!device || device->CreateSurface(&desc, &surface, nullptr) != DD_OK) return nullptr;
    return surface;
}

// The bitmap handle lives only within this call and is deleted on both ways out after the load,
// while the surface passes to the caller.
DisplaySurface* loadBitmapSurface(DisplayDevice* device, const char* name, int width,
                                  int height) {
    HBITMAP bitmap = loadNamedBitmap(name, width, height);
    if (!bitmap) return nullptr;

    BITMAP info{};
    GetObjectA(bitmap, sizeof info, &info);

    // Sized from the bitmap actually loaded, because the width and height asked for may be 0.
    DisplaySurface* surface = createOffscreenSurface(device, static_cast<DWORD>(info.bmWidth),
                                                     static_cast<DWORD>(info.bmHeight));
    if (!surface) {
        DeleteObject(bitmap);
        return nullptr;
    }
    // The zeros select the whole bitmap, and the surface was made to its size, so nothing is
    // scaled.
    copyBitmapToSurface(surface, bitmap, 0, 0, 0, 0);
    DeleteObject(bitmap);
    return surface;
}

// Works on the existing surface, so pointers to it held elsewhere stay good. The bitmap is loaded
// at its own size and stretched to fit, so the two sizes may differ.
HRESULT reloadBitmap(DisplaySurface* surface, const char* name) {
    HBITMAP bitmap = loadNamedBitmap(name, 0, 0);
    if (!bitmap) {
        OutputDebugStringA("handle is null\n");
        return E_FAIL;
    }
    const HRESULT result = copyBitmapToSurface(surface, bitmap, 0, 0, 0, 0);
    if (result != 0) OutputDebugStringA("ddcopybitmap failed\n");
    DeleteObject(bitmap);
    return result;
}

HRESULT copyBitmapToSurface(DisplaySurface* surface, HBITMAP bitmap, int x, int y, int width,
                            int height) {
    if (!bitmap || !surface) return E_FAIL;
    // A lost surface gives out no device context, so it is restored before drawing. Whether that
    // worked shows in GetDC's result below.
    surface->Restore();

    // Without a memory context the transfer below changes no pixel.
    HDC memory = CreateCompatibleDC(nullptr);
    if (!memory) OutputDebugStringA("createcompatible dc failed\n");
    SelectObject(memory, bitmap);

    BITMAP info{};
    GetObjectA(bitmap, sizeof info, &info);
    // Each dimension falls back by itself: width 32 and height 0 on a 64 by 48 bitmap select a 32
    // by 48 rectangle.
    if (width == 0) width = info.bmWidth;
    if (height == 0) height = info.bmHeight;

    DDSURFACEDESC desc;
    std::memset(&desc, 0, sizeof desc);
    desc.dwSize = DDSURFACEDESC_SIZE;
    desc.dwFlags = DDSD_HEIGHT | DDSD_WIDTH;
    // The transfer fills the whole surface, so its size is asked of the surface itself: a 320 by
    // 240 rectangle on a 640 by 480 surface is doubled each way.
    surface->GetSurfaceDesc(&desc);

    HDC target = nullptr;
    const HRESULT result = surface->GetDC(&target);
    if (result == DD_OK) {
        StretchBlt(target, 0, 0, static_cast<int>(desc.dwWidth), static_cast<int>(desc.dwHeight),
                   memory, x, y, width, height, SRCCOPY);
        surface->ReleaseDC(target);
    }
    // Must come before the callers delete the bitmap, since a bitmap still selected into a context
    // cannot be deleted.
    DeleteDC(memory);
    return result;
}

// Starts from a complete default table and lays the bitmap's colours over it, so a null name or a
// file that cannot be opened still gives a usable palette.
DisplayPalette* loadPalette(DisplayDevice* device, const char* name) {
    PALETTEENTRY entries[256];
    for (int i = 0; i < 256; ++i) entries[i] = palette332Entry(i);

    HMODULE module = GetModuleHandleA(nullptr);
    HRSRC resource = name ? FindResourceA(module, name, RT_BITMAP) : nullptr;
    if (resource) {
        const auto* data = static_cast<const uint8_t*>(LockResource(LoadResource(module, resource)));
        if (!data) {
            OutputDebugStringA("lock resource failed\n");
        } else {
            // A resource shorter than its header and table claim is read no
            // further than it goes.
            const DWORD size = SizeofResource(module, resource);
            if (size >= BITMAP_INFO_HEADER_SIZE) {
                const InfoHeaderFields header = readInfoHeader(data);
                int32_t n = 0;
                if (header.biSize >= BITMAP_INFO_HEADER_SIZE && header.biBitCount <= 8)
                    n = tableColours(header);
                for (int32_t i = 0; i < n; ++i) {
                    // A resource has no file header, so the table lies biSize bytes in: with
                    // biSize 40, entry 3 takes bytes 52 to 55. The sum is 64 bits wide so that a
                    // huge biSize cannot wrap round and pass the size check.
                    const uint64_t at = uint64_t{header.biSize} + uint64_t(i) * 4;
                    if (at + 4 > size) break;
                    entries[i].peRed = data[at + 2];
                    entries[i].peGreen = data[at + 1];
                    entries[i].peBlue = data[at];
                    entries[i].peFlags = 0;
                }
            }
        }
    } else if (name) {
        HFILE file = _lopen(name, OF_READ);
        if (file != HFILE_ERROR) {
            uint8_t fileHeader[BITMAP_FILE_HEADER_SIZE];
            uint8_t infoHeader[BITMAP_INFO_HEADER_SIZE];
            std::memset(infoHeader, 0, sizeof infoHeader);
            // Read only to move the file position on to the info header; its contents are not
            // used.
            _lread(file, fileHeader, sizeof fileHeader);
            const uint32_t headerRead = _lread(file, infoHeader, sizeof infoHeader);
            // The table bytes go straight over the entries; where the file
            // ends early the default entries stay.
            _lread(file, entries, sizeof entries);
            _lclose(file);
            const InfoHeaderFields header = readInfoHeader(infoHeader);
            // The table was read from directly behind a header of the standard size, so only with
            // exactly that size do those bytes begin at the first colour.
            if (headerRead == BITMAP_INFO_HEADER_SIZE && header.biSize == BITMAP_INFO_HEADER_SIZE &&
                header.biBitCount <= 8) {
                const int32_t n = tableColours(header);
                // Table entries are blue, green, red: swap into palette order.
                // The reserved byte stays as the entry's flags, as it was read.
                for (int32_t i = 0; i < n; ++i) {
                    // File bytes 10, 20, 30 landed as red 10, green 20, blue 30; after the swap
                    // the entry is red 30, green 20, blue 10.
                    const uint8_t blue = entries[i].peRed;
                    entries[i].peRed = entries[i].peBlue;
                    entries[i].peBlue = blue;
                }
            }
        }
    }

    DisplayPalette* palette = nullptr;
    if (device) device->CreatePalette(DDPCAPS_8BIT, entries, &palette, nullptr);
    return palette;
}

// Lets the drawing service do the conversion: the colour is drawn on the top left pixel, the
// stored value is read back through a lock, and the old pixel is put back. Given CLR_INVALID it
// draws nothing and returns the value already in that corner.
DWORD matchColor(DisplaySurface* surface, COLORREF color) {
    DWORD result = CLR_INVALID;
    if (!surface) return result;
    COLORREF remembered = CLR_INVALID;
    bool haveRemembered = false;
    HDC dc = nullptr;
    if (color != CLR_INVALID && surface->GetDC(&dc) == DD_OK) {
        remembered = GetPixel(dc, 0, 0);
        haveRemembered = true;
        SetPixel(dc, 0, 0, color);
        // Released before the lock below, because a surface cannot be locked while its device
        // context is out.
        surface->ReleaseDC(dc);
    }

    DDSURFACEDESC desc;
    std::memset(&desc, 0, sizeof desc);
    desc.dwSize = DDSURFACEDESC_SIZE;
    HRESULT locked;
    // Tries again only while the display is busy; another failure ends the loop and leaves the
    // result at CLR_INVALID.
    while ((locked = surface->Lock(nullptr, &desc, 0, nullptr)) == DDERR_WASSTILLDRAWING) {
    }
    if (locked == DD_OK) {
        // The first pixel's value, cut to the surface's depth. Only that
        // pixel's bytes are read: a surface narrower than four bytes has
        // nothing more to read.
        DWORD value = 0;
        // At 8 bits one byte is copied and masked with 0xFF; at 15 bits two bytes are copied and
        // masked with 0x7FFF. At 32 bits the mask is skipped, as a shift by the full width is
        // undefined.
        const DWORD bits = desc.dwRGBBitCount == 0 || desc.dwRGBBitCount > 32 ? 32
                                                                              : desc.dwRGBBitCount;
        std::memcpy(&value, desc.lpSurface, (bits + 7) / 8);
        if (bits < 32) value &= (DWORD{1} << bits) - 1;
        result = value;
        surface->Unlock(nullptr);
    }

    // Runs after the unlock, since a locked surface gives out no context, and only when there is
    // an old pixel to put back.
    if (color != CLR_INVALID && haveRemembered && surface->GetDC(&dc) == DD_OK) {
        SetPixel(dc, 0, 0, remembered);
        surface->ReleaseDC(dc);
    }
    return result;
}

HRESULT setColorKey(DisplaySurface* surface, COLORREF color) {
    if (!surface) return E_FAIL;
    DDCOLORKEY key;
    // Equal low and high values make the key one pixel value, not a range. Through matchColor,
    // CLR_INVALID here picks whatever value the top left pixel has.
    key.dwColorSpaceLowValue = matchColor(surface, color);
    key.dwColorSpaceHighValue = key.dwColorSpaceLowValue;
    return surface->SetColorKey(DDCKEY_SRCBLT, &key);
}
