// The drawing service on the real gdi32 and user32. The transfer by colour
// into a display surface is the system's own: the surface's drawing context
// carries the colours of the palette attached to the primary surface, and
// StretchBlt matches each source colour against them.
#include "platform/gdi.h"

#include "platform/win32/handles.h"

using plat::win32::handle;

plat::HBITMAP plat::LoadImageA(HINSTANCE module, const char* name, uint32_t type, int cx, int cy,
                               uint32_t flags) {
    return handle<plat::HBITMAP>(
        ::LoadImageA(handle<::HINSTANCE>(module), name, type, cx, cy, flags));
}

int plat::GetObjectA(HGDIOBJ object, int size, void* out) {
    // Only bitmaps are asked about; our record is filled field by field.
    if (!out || size < static_cast<int>(sizeof(plat::BITMAP))) return 0;
    ::BITMAP real{};
    const int got = ::GetObjectA(handle<::HGDIOBJ>(object), sizeof real, &real);
    if (got <= 0) return got;
    auto* bitmap = static_cast<plat::BITMAP*>(out);
    bitmap->bmType = real.bmType;
    bitmap->bmWidth = real.bmWidth;
    bitmap->bmHeight = real.bmHeight;
    bitmap->bmWidthBytes = real.bmWidthBytes;
    bitmap->bmPlanes = real.bmPlanes;
    bitmap->bmBitsPixel = real.bmBitsPixel;
    bitmap->bmBits = real.bmBits;
    return sizeof(plat::BITMAP);
}

plat::BOOL plat::DeleteObject(HGDIOBJ object) {
    return ::DeleteObject(handle<::HGDIOBJ>(object));
}

plat::HGDIOBJ plat::GetStockObject(int which) {
    return handle<plat::HGDIOBJ>(::GetStockObject(which));
}

plat::HDC plat::CreateCompatibleDC(HDC reference) {
    return handle<plat::HDC>(::CreateCompatibleDC(handle<::HDC>(reference)));
}

plat::BOOL plat::DeleteDC(HDC dc) { return ::DeleteDC(handle<::HDC>(dc)); }

plat::HGDIOBJ plat::SelectObject(HDC dc, HGDIOBJ object) {
    return handle<plat::HGDIOBJ>(::SelectObject(handle<::HDC>(dc), handle<::HGDIOBJ>(object)));
}

plat::BOOL plat::StretchBlt(HDC dest, int destX, int destY, int destWidth, int destHeight,
                            HDC source, int sourceX, int sourceY, int sourceWidth,
                            int sourceHeight, DWORD rop) {
    return ::StretchBlt(handle<::HDC>(dest), destX, destY, destWidth, destHeight,
                        handle<::HDC>(source), sourceX, sourceY, sourceWidth, sourceHeight, rop);
}

plat::COLORREF plat::GetPixel(HDC dc, int x, int y) { return ::GetPixel(handle<::HDC>(dc), x, y); }

plat::COLORREF plat::SetPixel(HDC dc, int x, int y, COLORREF color) {
    return ::SetPixel(handle<::HDC>(dc), x, y, color);
}
