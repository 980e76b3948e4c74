// Basic types and result codes shared by every platform service.
//
// The game talks to the window, kernel, drawing, display and sound services
// through the declarations in platform/. Their values (result codes, flags,
// message numbers, key codes) are the platform's own, so the game code reads
// exactly as it would against the real services.
#pragma once

#include <cstdint>

namespace plat {

using HRESULT = int32_t;  // negative means failure
using BOOL = int32_t;
using DWORD = uint32_t;
using COLORREF = uint32_t;  // red in the low byte, then green, then blue

constexpr HRESULT resultCode(uint32_t bits) { return static_cast<HRESULT>(bits); }

constexpr HRESULT E_FAIL = resultCode(0x80004005u);
constexpr HRESULT E_INVALIDARG = resultCode(0x80070057u);
constexpr HRESULT E_OUTOFMEMORY = resultCode(0x8007000Eu);

constexpr COLORREF CLR_INVALID = 0xFFFFFFFFu;

constexpr COLORREF RGB(uint8_t r, uint8_t g, uint8_t b) {
    return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) |
           (static_cast<COLORREF>(b) << 16);
}
constexpr uint8_t GetRValue(COLORREF c) { return static_cast<uint8_t>(c & 0xFF); }
constexpr uint8_t GetGValue(COLORREF c) { return static_cast<uint8_t>((c >> 8) & 0xFF); }
constexpr uint8_t GetBValue(COLORREF c) { return static_cast<uint8_t>((c >> 16) & 0xFF); }

// A rectangle; right and bottom are exclusive.
struct RECT {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

// One display palette entry: red, green, blue, flags.
struct PALETTEENTRY {
    uint8_t peRed;
    uint8_t peGreen;
    uint8_t peBlue;
    uint8_t peFlags;
};

// Entry `index` of the 3-3-2 palette (three bits of red, three of green, two
// of blue, each spread over 0 to 255): what a palette holds before colours
// are loaded into it, and what colours are matched against on a display
// without a palette.
constexpr PALETTEENTRY palette332Entry(int index) {
    return {static_cast<uint8_t>(((index >> 5) & 7) * 255 / 7),
            static_cast<uint8_t>(((index >> 2) & 7) * 255 / 7),
            static_cast<uint8_t>((index & 3) * 255 / 3), 0};
}

// Opaque handles.
struct WindowRecord;
struct ModuleRecord;
struct ResourceRecord;
struct GdiObject;
struct GdiContext;
using HWND = WindowRecord*;
using HINSTANCE = ModuleRecord*;
using HMODULE = ModuleRecord*;
using HRSRC = const ResourceRecord*;
using HGLOBAL = const ResourceRecord*;
using HGDIOBJ = GdiObject*;
using HBITMAP = GdiObject*;
using HBRUSH = GdiObject*;
using HDC = GdiContext*;
using HICON = void*;
using HCURSOR = void*;
using HMENU = void*;

}  // namespace plat
