// The drawing service: device-independent bitmaps loaded from the program's
// resources or from bitmap files, memory drawing contexts, stretched copies
// between drawing contexts, and single-pixel access.
//
// A copy into a display surface's drawing context converts by colour: each
// destination pixel takes the index of the entry of the palette attached to
// the primary surface that is nearest in colour to the source pixel's colour.
#pragma once

#include "platform/types.h"

namespace plat {

constexpr uint32_t IMAGE_BITMAP = 0;
constexpr uint32_t LR_LOADFROMFILE = 0x10;
constexpr uint32_t LR_CREATEDIBSECTION = 0x2000;
constexpr DWORD SRCCOPY = 0x00CC0020;
constexpr int BLACK_BRUSH = 4;

constexpr uint32_t BI_RLE8 = 1;

// A bitmap file starts with a file header of BITMAP_FILE_HEADER_SIZE bytes; a
// bitmap resource starts straight with the info header, whose classic form
// has BITMAP_INFO_HEADER_SIZE bytes and is followed by the colour table.
constexpr uint32_t BITMAP_FILE_HEADER_SIZE = 14;
constexpr uint32_t BITMAP_INFO_HEADER_SIZE = 40;

// What GetObjectA tells of a bitmap.
struct BITMAP {
    int32_t bmType;
    int32_t bmWidth;
    int32_t bmHeight;
    int32_t bmWidthBytes;
    uint16_t bmPlanes;
    uint16_t bmBitsPixel;
    void* bmBits;
};

// Loads a bitmap: from `module`'s BITMAP resources by name, or with
// LR_LOADFROMFILE from the file whose path is `name`. cx and cy 0 keep the
// bitmap's own size; other values scale it. Returns none when there is no
// such bitmap or it cannot be decoded.
HBITMAP LoadImageA(HINSTANCE module, const char* name, uint32_t type, int cx, int cy,
                   uint32_t flags);
int GetObjectA(HGDIOBJ object, int size, void* out);
BOOL DeleteObject(HGDIOBJ object);
HGDIOBJ GetStockObject(int which);

HDC CreateCompatibleDC(HDC reference);
BOOL DeleteDC(HDC dc);
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
BOOL StretchBlt(HDC dest, int destX, int destY, int destWidth, int destHeight, HDC source,
                int sourceX, int sourceY, int sourceWidth, int sourceHeight, DWORD rop);
COLORREF GetPixel(HDC dc, int x, int y);
COLORREF SetPixel(HDC dc, int x, int y, COLORREF color);

}  // namespace plat
