// The drawing service: bitmaps decoded into memory, memory drawing contexts,
// the stretched copy into a display surface by colour, single pixels.

#include <algorithm>
#include <cstring>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/soft/display_core.h"
#include "platform/soft/faults.h"
#include "platform/gdi.h"
#include "platform/soft/image_decode.h"
#include "platform/kernel.h"

namespace plat {

struct GdiObject {
    enum class Kind { bitmap, brush } kind;
    image::Image image;            // for a bitmap
    GdiContext* selectedInto = nullptr;
};

namespace {

// A bitmap file larger than this is not one of ours.
constexpr uint32_t MAX_FILE_BYTES = 64u << 20;

GdiObject& blackBrush() {
    static GdiObject brush{GdiObject::Kind::brush, {}, nullptr};
    return brush;
}

// What a new memory context holds before anything is selected: a 1 x 1
// monochrome bitmap, as on the platform.
GdiObject& defaultBitmap() {
    static GdiObject bitmap = [] {
        GdiObject b{GdiObject::Kind::bitmap, {}, nullptr};
        b.image.width = 1;
        b.image.height = 1;
        b.image.stride = 4;
        b.image.bitCount = 1;
        b.image.indices.allocate(4);
        b.image.colourCount = 2;
        b.image.colours[1] = image::Colour{255, 255, 255};
        return b;
    }();
    return bitmap;
}

bool isStock(const GdiObject* object) {
    return object == &blackBrush() || object == &defaultBitmap();
}

// Every bitmap and memory context handed out and not yet deleted, so that a
// stale or doubled handle is refused rather than freed twice.
std::unordered_set<GdiObject*>& liveObjects() {
    static std::unordered_set<GdiObject*> objects;
    return objects;
}
std::unordered_set<GdiContext*>& memoryContexts() {
    static std::unordered_set<GdiContext*> contexts;
    return contexts;
}

bool isMemoryContext(HDC dc) { return dc && memoryContexts().count(dc) != 0; }

bool isBitmap(HGDIOBJ object) {
    if (object == &defaultBitmap()) return true;
    return object && liveObjects().count(object) && object->kind == GdiObject::Kind::bitmap;
}

const PALETTEENTRY* screenEntries(core::Surface* surface) {
    const PALETTEENTRY* entries = core::displayEntries(surface);
    return entries ? entries : core::defaultEntries();
}

COLORREF colourOf(const PALETTEENTRY& e) { return RGB(e.peRed, e.peGreen, e.peBlue); }

bool readFile(const char* path, std::vector<uint8_t>& bytes) {
    HFILE file = _lopen(path, OF_READ);
    if (file == HFILE_ERROR) return false;
    uint8_t chunk[65536];
    for (;;) {
        const uint32_t got = _lread(file, chunk, sizeof chunk);
        if (got == 0 || got > sizeof chunk) break;
        if (bytes.size() + got > MAX_FILE_BYTES) {
            _lclose(file);
            return false;
        }
        bytes.insert(bytes.end(), chunk, chunk + got);
        if (got < sizeof chunk) break;
    }
    _lclose(file);
    return true;
}

// One row through the colour mapping. Eight pixels go through as one word:
// the same result as one at a time, with an eighth of the loads, stores and
// turns of the loop, which the sanitizer builds check one by one.
void mapRow(uint8_t* out, const uint8_t* in, size_t count, const uint8_t (&mapping)[256]) {
    size_t k = 0;
    for (; count - k >= 8; k += 8) {
        uint64_t word;
        std::memcpy(&word, in + k, 8);
        uint64_t mapped = 0;
        for (int shift = 0; shift < 64; shift += 8)
            mapped |= uint64_t{mapping[(word >> shift) & 0xFF]} << shift;
        std::memcpy(out + k, &mapped, 8);
    }
    for (; k < count; ++k) out[k] = mapping[in[k]];
}

bool isName(const char* name) { return reinterpret_cast<uintptr_t>(name) >= 0x10000; }

}  // namespace

HBITMAP LoadImageA(HINSTANCE module, const char* name, uint32_t type, int cx, int cy,
                   uint32_t flags) {
    if (type != IMAGE_BITMAP || !name) return nullptr;
    image::Image decoded;
    if (flags & LR_LOADFROMFILE) {
        if (!isName(name)) return nullptr;
        std::vector<uint8_t> bytes;
        if (!readFile(name, bytes)) return nullptr;
        if (!image::decodeFile(bytes.data(), bytes.size(), decoded)) return nullptr;
    } else {
        HRSRC found = FindResourceA(module, name, RT_BITMAP);
        if (!found) return nullptr;
        const void* data = LockResource(LoadResource(module, found));
        if (!data) return nullptr;
        const DWORD size = SizeofResource(module, found);
        if (!image::decodeInfo(static_cast<const uint8_t*>(data), size, -1, decoded))
            return nullptr;
    }
    if (!image::scaleImage(decoded, cx, cy)) return nullptr;
    auto* bitmap = new GdiObject{GdiObject::Kind::bitmap, std::move(decoded), nullptr};
    liveObjects().insert(bitmap);
    return bitmap;
}

int GetObjectA(HGDIOBJ object, int size, void* out) {
    if (!isBitmap(object)) return 0;
    if (!out) return static_cast<int>(sizeof(BITMAP));
    if (size < static_cast<int>(sizeof(BITMAP))) return 0;
    const image::Image& im = object->image;
    // The decoded pixels are one index per byte, whatever the source depth.
    BITMAP info{};
    info.bmType = 0;
    info.bmWidth = im.width;
    info.bmHeight = im.height;
    info.bmWidthBytes = im.stride;
    info.bmPlanes = 1;
    info.bmBitsPixel = 8;
    info.bmBits = object == &defaultBitmap() ? nullptr : object->image.indices.data();
    std::memcpy(out, &info, sizeof info);
    return static_cast<int>(sizeof(BITMAP));
}

BOOL DeleteObject(HGDIOBJ object) {
    if (!object) return 0;
    if (isStock(object)) return 1;
    if (!liveObjects().count(object)) return 0;
    if (object->selectedInto) return 0;  // still selected: the platform refuses too
    liveObjects().erase(object);
    delete object;
    return 1;
}

HGDIOBJ GetStockObject(int which) {
    if (which == BLACK_BRUSH) return &blackBrush();
    return nullptr;
}

HDC CreateCompatibleDC(HDC) {
    if (faults().memoryContext) return nullptr;
    auto* dc = new GdiContext{};
    dc->selected = &defaultBitmap();
    memoryContexts().insert(dc);
    return dc;
}

BOOL DeleteDC(HDC dc) {
    if (!isMemoryContext(dc)) return 0;
    if (dc->selected && !isStock(dc->selected)) dc->selected->selectedInto = nullptr;
    memoryContexts().erase(dc);
    delete dc;
    return 1;
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
    if (!isMemoryContext(dc) || !object) return nullptr;
    if (object->kind == GdiObject::Kind::brush) return &blackBrush();
    if (!isBitmap(object)) return nullptr;
    if (object->selectedInto && object->selectedInto != dc) return nullptr;
    GdiObject* previous = dc->selected;
    if (previous && !isStock(previous)) previous->selectedInto = nullptr;
    dc->selected = object;
    if (!isStock(object)) object->selectedInto = dc;
    return previous;
}

BOOL StretchBlt(HDC dest, int destX, int destY, int destWidth, int destHeight, HDC source,
                int sourceX, int sourceY, int sourceWidth, int sourceHeight, DWORD rop) {
    if (rop != SRCCOPY || !dest || !dest->surface || !isMemoryContext(source)) return 0;
    if (destWidth <= 0 || destHeight <= 0 || sourceWidth <= 0 || sourceHeight <= 0) return 0;
    const GdiObject* bitmap = source->selected;
    if (!bitmap) return 0;
    const image::Image& im = bitmap->image;

    // Each colour of the bitmap's table is matched once against the screen's
    // palette, never per pixel; a tie goes to the entry with the colour's own
    // index, so a bitmap loaded under its own palette keeps its indices.
    core::ColourMatcher matcher(screenEntries(dest->surface));
    uint8_t mapping[256];
    bool keepsIndices = true;
    for (int i = 0; i < 256; ++i) {
        const image::Colour& c = im.colours[i];
        mapping[i] = matcher.nearest(c.red, c.green, c.blue, i);
        keepsIndices = keepsIndices && mapping[i] == i;
    }

    // Nearest source pixel to each destination pixel's centre; what falls
    // outside the surface or the bitmap is left alone. The source column
    // never goes back as the destination column goes on, so the columns
    // drawn are one run, [firstX, firstX + sourceColumns.size()), worked out
    // once for every row.
    const core::PixelView view = core::pixelsOf(dest->surface);
    std::vector<int64_t> sourceColumns;
    int64_t firstX = 0;
    bool unscaled = true;  // each column the next one of the source
    const int64_t firstColumn = std::max<int64_t>(0, -int64_t{destX});
    const int64_t endColumn = std::min<int64_t>(destWidth, int64_t{view.width} - destX);
    for (int64_t i = firstColumn; i < endColumn; ++i) {
        const int64_t sx = sourceX + ((2 * i + 1) * sourceWidth) / (2 * int64_t{destWidth});
        if (sx < 0 || sx >= im.width) continue;
        if (sourceColumns.empty())
            firstX = destX + i;
        else
            unscaled = unscaled && sx == sourceColumns.back() + 1;
        sourceColumns.push_back(sx);
    }
    if (sourceColumns.empty()) return 1;
    const size_t count = sourceColumns.size();
    // The game's own case, the bitmap at its own size under its own palette,
    // copies rows as they are.
    const bool copiesRows = keepsIndices && unscaled;

    const int64_t firstRow = std::max<int64_t>(0, -int64_t{destY});
    const int64_t endRow = std::min<int64_t>(destHeight, int64_t{view.height} - destY);
    for (int64_t j = firstRow; j < endRow; ++j) {
        const int64_t sy = sourceY + ((2 * j + 1) * sourceHeight) / (2 * int64_t{destHeight});
        if (sy < 0 || sy >= im.height) continue;
        const uint8_t* in = im.indices.data() + sy * im.stride;
        uint8_t* out = view.pixels + (destY + j) * view.pitch + firstX;
        if (copiesRows)
            std::memcpy(out, in + sourceColumns.front(), count);
        else if (unscaled)
            mapRow(out, in + sourceColumns.front(), count, mapping);
        else
            for (size_t k = 0; k < count; ++k) out[k] = mapping[in[sourceColumns[k]]];
    }
    return 1;
}

COLORREF GetPixel(HDC dc, int x, int y) {
    if (!dc) return CLR_INVALID;
    if (dc->surface) {
        const core::PixelView view = core::pixelsOf(dc->surface);
        if (x < 0 || y < 0 || x >= view.width || y >= view.height) return CLR_INVALID;
        const uint8_t index = view.pixels[static_cast<size_t>(y) * view.pitch + x];
        return colourOf(screenEntries(dc->surface)[index]);
    }
    if (!isMemoryContext(dc) || !dc->selected) return CLR_INVALID;
    const image::Image& im = dc->selected->image;
    if (x < 0 || y < 0 || x >= im.width || y >= im.height) return CLR_INVALID;
    const image::Colour& c = im.colours[im.indices[static_cast<size_t>(y) * im.stride + x]];
    return RGB(c.red, c.green, c.blue);
}

COLORREF SetPixel(HDC dc, int x, int y, COLORREF color) {
    if (!dc) return CLR_INVALID;
    const uint8_t r = GetRValue(color), g = GetGValue(color), b = GetBValue(color);
    if (dc->surface) {
        const core::PixelView view = core::pixelsOf(dc->surface);
        if (x < 0 || y < 0 || x >= view.width || y >= view.height) return CLR_INVALID;
        const PALETTEENTRY* screen = screenEntries(dc->surface);
        const uint8_t index = core::nearestEntry(screen, r, g, b, -1);
        view.pixels[static_cast<size_t>(y) * view.pitch + x] = index;
        return colourOf(screen[index]);
    }
    if (!isMemoryContext(dc) || !dc->selected || isStock(dc->selected)) return CLR_INVALID;
    image::Image& im = dc->selected->image;
    if (x < 0 || y < 0 || x >= im.width || y >= im.height) return CLR_INVALID;
    // Nearest among the bitmap's own colours, ties to the lowest.
    uint32_t best = 0;
    int32_t bestDistance = INT32_MAX;
    for (uint32_t i = 0; i < im.colourCount; ++i) {
        const int32_t dr = int32_t{im.colours[i].red} - r;
        const int32_t dg = int32_t{im.colours[i].green} - g;
        const int32_t db = int32_t{im.colours[i].blue} - b;
        const int32_t distance = dr * dr + dg * dg + db * db;
        if (distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    im.indices[static_cast<size_t>(y) * im.stride + x] = static_cast<uint8_t>(best);
    const image::Colour& c = im.colours[best];
    return RGB(c.red, c.green, c.blue);
}

}  // namespace plat
