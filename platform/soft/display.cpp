// The software display: 8-bit surfaces in ordinary memory (pitch = width),
// palettes, copies, fills, stretched copies, flips and surface loss. What is
// on the screen goes to the backend on every flip and on every change of the
// palette it is shown through.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/soft/backend.h"
#include "platform/display.h"
#include "platform/soft/display_core.h"
#include "platform/soft/faults.h"
#include "platform/soft/image_decode.h"

namespace plat {
namespace core {

class Device;
class Palette;

// What our display memory holds: no more than a bitmap may be (the game's
// surfaces are at most 640 x 480), so a bad description cannot ask for more.
constexpr int64_t MAX_SURFACE_SIDE = image::MAX_SIDE;
constexpr int64_t MAX_SURFACE_PIXELS = image::MAX_PIXELS;

class Palette final : public DisplayPalette {
public:
    Palette(Device* device, const PALETTEENTRY* source) : device_(device) {
        std::memcpy(entries_, source, sizeof entries_);
    }
    ~Palette() override = default;

    DWORD AddRef() override { return ++refs_; }
    DWORD Release() override;
    HRESULT GetEntries(DWORD flags, DWORD start, DWORD count, PALETTEENTRY* entries) override;
    HRESULT SetEntries(DWORD flags, DWORD start, DWORD count,
                       const PALETTEENTRY* entries) override;

    const PALETTEENTRY* entries() const { return entries_; }
    Device* device_;

private:
    DWORD refs_ = 1;
    PALETTEENTRY entries_[256];
};

enum class Kind { primary, backBuffer, offscreen };

class Surface final : public DisplaySurface {
public:
    Surface(Device* device, Kind kind, int32_t width, int32_t height, DWORD caps)
        : device_(device),
          kind_(kind),
          width_(width),
          height_(height),
          caps_(caps),
          pixels_(static_cast<size_t>(width) * static_cast<size_t>(height), 0) {}
    ~Surface() override;

    DWORD AddRef() override { return ++refs_; }
    DWORD Release() override;
    HRESULT GetAttachedSurface(const DDSCAPS* caps, DisplaySurface** attached) override;
    HRESULT SetPalette(DisplayPalette* palette) override;
    HRESULT BltFast(DWORD x, DWORD y, DisplaySurface* source, const RECT* sourceRect,
                    DWORD flags) override;
    HRESULT Blt(const RECT* destRect, DisplaySurface* source, const RECT* sourceRect,
                DWORD flags, const DDBLTFX* fx) override;
    HRESULT Flip(DisplaySurface* target, DWORD flags) override;
    HRESULT Restore() override;
    HRESULT IsLost() override { return lost_ ? DDERR_SURFACELOST : DD_OK; }
    HRESULT SetColorKey(DWORD flags, const DDCOLORKEY* key) override;
    HRESULT GetSurfaceDesc(DDSURFACEDESC* desc) override;
    HRESULT Lock(const RECT* rect, DDSURFACEDESC* desc, DWORD flags, void* event) override;
    HRESULT Unlock(void* pixels) override;
    HRESULT GetDC(HDC* dc) override;
    HRESULT ReleaseDC(HDC dc) override;

    void present();
    void describe(DDSURFACEDESC* desc) const;
    // The pixels may change now: a new version (plat::surfaceVersion).
    void changing() { version_ = ++lastVersion; }
    bool keyed(uint8_t pixel) const {
        return hasKey_ && pixel >= key_.dwColorSpaceLowValue && pixel <= key_.dwColorSpaceHighValue;
    }

    Device* device_;
    Kind kind_;
    int32_t width_;
    int32_t height_;
    DWORD caps_;
    std::vector<uint8_t> pixels_;
    bool lost_ = false;
    bool hasKey_ = false;
    DDCOLORKEY key_{};
    Palette* palette_ = nullptr;
    Surface* back_ = nullptr;     // the primary's back buffer
    Surface* front_ = nullptr;    // the back buffer's primary
    GdiContext* dc_ = nullptr;    // the drawing context handed out, if any
    int locks_ = 0;
    static inline uint64_t lastVersion = 0;
    uint64_t version_ = ++lastVersion;

private:
    DWORD refs_ = 1;
};

class Device final : public DisplayDevice {
public:
    Device();
    ~Device() override;

    DWORD AddRef() override { return ++refs_; }
    DWORD Release() override;
    HRESULT SetCooperativeLevel(HWND window, DWORD flags) override;
    HRESULT SetDisplayMode(DWORD width, DWORD height, DWORD bitsPerPixel) override;
    HRESULT CreateSurface(const DDSURFACEDESC* desc, DisplaySurface** surface,
                          void* outer) override;
    HRESULT CreatePalette(DWORD flags, const PALETTEENTRY* entries, DisplayPalette** palette,
                          void* outer) override;

    void forget(Surface* surface) {
        surfaces_.erase(std::remove(surfaces_.begin(), surfaces_.end(), surface),
                        surfaces_.end());
        if (primary_ == surface) primary_ = nullptr;
    }
    void forget(Palette* palette) {
        palettes_.erase(std::remove(palettes_.begin(), palettes_.end(), palette),
                        palettes_.end());
    }

    std::vector<Surface*> surfaces_;
    std::vector<Palette*> palettes_;
    Surface* primary_ = nullptr;

private:
    DWORD refs_ = 1;
    int32_t modeWidth_ = 640;
    int32_t modeHeight_ = 480;
};

namespace {

std::vector<Device*>& liveDevices() {
    static std::vector<Device*> devices;
    return devices;
}

// Every copy, fill and flip passes here first: a scheduled loss strikes,
// then a busy display turns the operation away. The waiting flags do not
// hide a busy display: callers retry on DDERR_WASSTILLDRAWING in any case,
// and tests can count each turn-away.
HRESULT consultFaults() {
    Faults& f = faults();
    if (f.loseSurfacesAt > 0 && --f.loseSurfacesAt == 0) loseAllSurfaces();
    if (f.stillDrawing > 0) {
        --f.stillDrawing;
        return DDERR_WASSTILLDRAWING;
    }
    return DD_OK;
}

bool isEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

bool inside(const RECT& r, const Surface& s) {
    return r.left >= 0 && r.top >= 0 && r.right <= s.width_ && r.bottom <= s.height_ &&
           r.left <= r.right && r.top <= r.bottom;
}

RECT wholeOf(const Surface& s) { return RECT{0, 0, s.width_, s.height_}; }

Surface* asSurface(DisplaySurface* s) { return static_cast<Surface*>(s); }

}  // namespace

// ---- palettes ----

DWORD Palette::Release() {
    if (--refs_ > 0) return refs_;
    if (device_) device_->forget(this);
    delete this;
    return 0;
}

HRESULT Palette::GetEntries(DWORD, DWORD start, DWORD count, PALETTEENTRY* entries) {
    if (faults().paletteEntries) return DDERR_GENERIC;
    if (!entries || start > 256 || count > 256 - start) return DDERR_INVALIDPARAMS;
    std::memcpy(entries, entries_ + start, count * sizeof(PALETTEENTRY));
    return DD_OK;
}

HRESULT Palette::SetEntries(DWORD, DWORD start, DWORD count, const PALETTEENTRY* entries) {
    if (!entries || start > 256 || count > 256 - start) return DDERR_INVALIDPARAMS;
    std::memcpy(entries_ + start, entries, count * sizeof(PALETTEENTRY));
    // The screen shows the new colours at once, without waiting for a flip.
    if (device_ && device_->primary_ && device_->primary_->palette_ == this)
        device_->primary_->present();
    return DD_OK;
}

// ---- surfaces ----

Surface::~Surface() {
    delete dc_;
}

DWORD Surface::Release() {
    if (--refs_ > 0) return refs_;
    // Releasing the primary ends its whole flipping chain, however often the
    // back buffer was handed out.
    if (back_) {
        Surface* back = back_;
        back_ = nullptr;
        back->front_ = nullptr;
        back->refs_ = 1;
        back->Release();
    }
    if (front_) front_->back_ = nullptr;
    if (palette_) palette_->Release();
    if (device_) device_->forget(this);
    delete this;
    return 0;
}

HRESULT Surface::GetAttachedSurface(const DDSCAPS* caps, DisplaySurface** attached) {
    if (!caps || !attached) return DDERR_INVALIDPARAMS;
    *attached = nullptr;
    if (faults().backBuffer) return DDERR_GENERIC;
    if (!(caps->dwCaps & DDSCAPS_BACKBUFFER) || !back_) return DDERR_NOTFOUND;
    back_->AddRef();
    *attached = back_;
    return DD_OK;
}

HRESULT Surface::SetPalette(DisplayPalette* palette) {
    Palette* p = static_cast<Palette*>(palette);
    if (p) p->AddRef();
    if (palette_) palette_->Release();
    palette_ = p;
    if (kind_ == Kind::primary) present();
    return DD_OK;
}

void Surface::present() {
    static const PALETTEENTRY black[256] = {};
    backend().present(pixels_.data(), width_, static_cast<uint32_t>(width_),
                      static_cast<uint32_t>(height_), palette_ ? palette_->entries() : black);
}

HRESULT Surface::BltFast(DWORD x, DWORD y, DisplaySurface* source, const RECT* sourceRect,
                         DWORD flags) {
    if (HRESULT busy = consultFaults(); busy != DD_OK) return busy;
    changing();
    Surface* src = asSurface(source);
    if (!src) return DDERR_INVALIDPARAMS;
    if (lost_ || src->lost_) return DDERR_SURFACELOST;

    const RECT s = sourceRect ? *sourceRect : wholeOf(*src);
    if (!inside(s, *src)) return DDERR_INVALIDRECT;
    const int64_t w = int64_t{s.right} - s.left;
    const int64_t h = int64_t{s.bottom} - s.top;
    if (int64_t{x} + w > width_ || int64_t{y} + h > height_) return DDERR_INVALIDRECT;
    if (w <= 0 || h <= 0) return DD_OK;

    // Asking for the key of a source that has none copies every pixel.
    const bool useKey = (flags & DDBLTFAST_SRCCOLORKEY) && src->hasKey_;
    // A copy within one surface may overlap itself: take the source first.
    std::vector<uint8_t> staged;
    const uint8_t* from = src->pixels_.data() + static_cast<size_t>(s.top) * src->width_ + s.left;
    int64_t fromPitch = src->width_;
    if (src == this) {
        staged.resize(static_cast<size_t>(w * h));
        for (int64_t row = 0; row < h; ++row)
            std::memcpy(staged.data() + row * w, from + row * fromPitch, static_cast<size_t>(w));
        from = staged.data();
        fromPitch = w;
    }
    for (int64_t row = 0; row < h; ++row) {
        const uint8_t* in = from + row * fromPitch;
        uint8_t* out = pixels_.data() + (y + row) * width_ + x;
        if (!useKey) {
            std::memcpy(out, in, static_cast<size_t>(w));
        } else {
            for (int64_t col = 0; col < w; ++col)
                if (!src->keyed(in[col])) out[col] = in[col];
        }
    }
    return DD_OK;
}

HRESULT Surface::Blt(const RECT* destRect, DisplaySurface* source, const RECT* sourceRect,
                     DWORD flags, const DDBLTFX* fx) {
    if (HRESULT busy = consultFaults(); busy != DD_OK) return busy;
    changing();
    Surface* src = asSurface(source);
    const bool fill = flags & DDBLT_COLORFILL;
    if (fill && (flags & DDBLT_DDFX)) return DDERR_INVALIDPARAMS;
    if ((fill || (flags & DDBLT_DDFX)) && !fx) return DDERR_INVALIDPARAMS;
    if (!fill && !src) return DDERR_INVALIDPARAMS;
    if (lost_ || (!fill && src->lost_)) return DDERR_SURFACELOST;

    const RECT d = destRect ? *destRect : wholeOf(*this);
    // An empty destination (the turning emblem seen edge-on) draws nothing.
    if (isEmpty(d)) {
        if (!fill && sourceRect && !inside(*sourceRect, *src)) return DDERR_INVALIDRECT;
        return DD_OK;
    }
    if (!inside(d, *this)) return DDERR_INVALIDRECT;
    const int64_t dw = int64_t{d.right} - d.left;
    const int64_t dh = int64_t{d.bottom} - d.top;

    if (fill) {
        const uint8_t index = static_cast<uint8_t>(fx->dwFillColor);
        for (int64_t row = 0; row < dh; ++row)
            std::memset(pixels_.data() + (d.top + row) * width_ + d.left, index,
                        static_cast<size_t>(dw));
        return DD_OK;
    }

    const RECT s = sourceRect ? *sourceRect : wholeOf(*src);
    if (!inside(s, *src) || isEmpty(s)) return DDERR_INVALIDRECT;
    const int64_t sw = int64_t{s.right} - s.left;
    const int64_t sh = int64_t{s.bottom} - s.top;
    const DWORD effects = (flags & DDBLT_DDFX) ? fx->dwDDFX : 0;
    const bool mirrorX = effects & DDBLTFX_MIRRORLEFTRIGHT;
    const bool mirrorY = effects & DDBLTFX_MIRRORUPDOWN;
    const bool useKey = (flags & DDBLT_KEYSRC) && src->hasKey_;

    // Nearest source pixel to each destination pixel's centre; the source is
    // staged first, since it may be the destination itself.
    std::vector<uint8_t> staged(static_cast<size_t>(sw * sh));
    for (int64_t row = 0; row < sh; ++row)
        std::memcpy(staged.data() + row * sw,
                    src->pixels_.data() + (s.top + row) * src->width_ + s.left,
                    static_cast<size_t>(sw));
    std::vector<int64_t> columns(static_cast<size_t>(dw));
    for (int64_t col = 0; col < dw; ++col) {
        const int64_t at = mirrorX ? dw - 1 - col : col;
        columns[static_cast<size_t>(col)] = ((2 * at + 1) * sw) / (2 * dw);
    }
    for (int64_t row = 0; row < dh; ++row) {
        const int64_t at = mirrorY ? dh - 1 - row : row;
        const uint8_t* in = staged.data() + (((2 * at + 1) * sh) / (2 * dh)) * sw;
        uint8_t* out = pixels_.data() + (d.top + row) * width_ + d.left;
        for (int64_t col = 0; col < dw; ++col) {
            const uint8_t v = in[columns[static_cast<size_t>(col)]];
            if (!useKey || !src->keyed(v)) out[col] = v;
        }
    }
    return DD_OK;
}

HRESULT Surface::Flip(DisplaySurface* target, DWORD) {
    if (HRESULT busy = consultFaults(); busy != DD_OK) return busy;
    if (kind_ != Kind::primary || !back_) return DDERR_NOTFLIPPABLE;
    if (target && target != back_) return DDERR_INVALIDPARAMS;
    if (lost_ || back_->lost_) return DDERR_SURFACELOST;
    pixels_.swap(back_->pixels_);
    std::swap(version_, back_->version_);
    present();
    return DD_OK;
}

HRESULT Surface::Restore() {
    // The memory comes back; what it held is not put back (we leave it).
    lost_ = false;
    if (back_) back_->lost_ = false;
    return DD_OK;
}

HRESULT Surface::SetColorKey(DWORD flags, const DDCOLORKEY* key) {
    if (!(flags & DDCKEY_SRCBLT)) return DDERR_INVALIDPARAMS;
    if (!key) {
        hasKey_ = false;
        return DD_OK;
    }
    key_ = *key;
    hasKey_ = true;
    return DD_OK;
}

void Surface::describe(DDSURFACEDESC* desc) const {
    desc->dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PITCH | DDSD_PIXELFORMAT;
    desc->dwHeight = static_cast<DWORD>(height_);
    desc->dwWidth = static_cast<DWORD>(width_);
    desc->lPitch = width_;
    desc->dwBackBufferCount = back_ ? 1 : 0;
    if (back_) desc->dwFlags |= DDSD_BACKBUFFERCOUNT;
    desc->dwRGBBitCount = 8;
    desc->ddckCKSrcBlt = hasKey_ ? key_ : DDCOLORKEY{};
    desc->ddsCaps.dwCaps = caps_;
}

HRESULT Surface::GetSurfaceDesc(DDSURFACEDESC* desc) {
    if (!desc) return DDERR_INVALIDPARAMS;
    describe(desc);
    desc->lpSurface = nullptr;
    return DD_OK;
}

HRESULT Surface::Lock(const RECT* rect, DDSURFACEDESC* desc, DWORD flags, void*) {
    if (!desc) return DDERR_INVALIDPARAMS;
    if (lost_) return DDERR_SURFACELOST;
    if (!(flags & DDLOCK_READONLY)) changing();
    size_t offset = 0;
    if (rect) {
        if (!inside(*rect, *this) || isEmpty(*rect)) return DDERR_INVALIDRECT;
        offset = static_cast<size_t>(rect->top) * width_ + rect->left;
    }
    describe(desc);
    desc->dwFlags |= DDSD_LPSURFACE;
    desc->lpSurface = pixels_.data() + offset;
    ++locks_;
    return DD_OK;
}

HRESULT Surface::Unlock(void*) {
    if (locks_ == 0) return DDERR_NOTLOCKED;
    --locks_;
    return DD_OK;
}

HRESULT Surface::GetDC(HDC* dc) {
    if (!dc) return DDERR_INVALIDPARAMS;
    *dc = nullptr;
    if (lost_) return DDERR_SURFACELOST;
    if (dc_) return DDERR_DCALREADYCREATED;
    changing();
    dc_ = new GdiContext{};
    dc_->surface = this;
    *dc = dc_;
    return DD_OK;
}

HRESULT Surface::ReleaseDC(HDC dc) {
    if (!dc || dc != dc_) return DDERR_INVALIDPARAMS;
    changing();
    delete dc_;
    dc_ = nullptr;
    return DD_OK;
}

// ---- the device ----

Device::Device() { liveDevices().push_back(this); }

Device::~Device() {
    auto& devices = liveDevices();
    devices.erase(std::remove(devices.begin(), devices.end(), this), devices.end());
}

DWORD Device::Release() {
    if (--refs_ > 0) return refs_;
    // Everything made from the device ends with it, still held or not.
    for (Surface* s : surfaces_) {
        s->device_ = nullptr;
        s->palette_ = nullptr;
        s->back_ = nullptr;
        s->front_ = nullptr;
        delete s;
    }
    surfaces_.clear();
    primary_ = nullptr;
    for (Palette* p : palettes_) delete p;
    palettes_.clear();
    backend().closeDisplay();
    delete this;
    return 0;
}

HRESULT Device::SetCooperativeLevel(HWND, DWORD) {
    if (faults().cooperativeLevel) return DDERR_GENERIC;
    return DD_OK;
}

HRESULT Device::SetDisplayMode(DWORD width, DWORD height, DWORD bitsPerPixel) {
    if (faults().displayMode) return DDERR_GENERIC;
    if (width != 640 || height != 480 || bitsPerPixel != 8) return DDERR_UNSUPPORTED;
    if (!backend().setDisplayMode(width, height, bitsPerPixel)) return DDERR_UNSUPPORTED;
    modeWidth_ = static_cast<int32_t>(width);
    modeHeight_ = static_cast<int32_t>(height);
    return DD_OK;
}

HRESULT Device::CreateSurface(const DDSURFACEDESC* desc, DisplaySurface** surface, void*) {
    if (!desc || !surface) return DDERR_INVALIDPARAMS;
    *surface = nullptr;
    const DWORD caps = (desc->dwFlags & DDSD_CAPS) ? desc->ddsCaps.dwCaps : 0;

    if (caps & DDSCAPS_PRIMARYSURFACE) {
        if (faults().primarySurface) return DDERR_GENERIC;
        if (primary_) return DDERR_PRIMARYSURFACEALREADYEXISTS;
        const bool flipping = caps & DDSCAPS_FLIP;
        const DWORD count =
            (desc->dwFlags & DDSD_BACKBUFFERCOUNT) ? desc->dwBackBufferCount : 0;
        if (flipping != (count > 0)) return DDERR_INVALIDPARAMS;
        if (count > 1) return DDERR_UNSUPPORTED;  // one back buffer is all we keep
        auto* front = new Surface(this, Kind::primary, modeWidth_, modeHeight_,
                                  caps | (flipping ? DDSCAPS_FRONTBUFFER : 0));
        surfaces_.push_back(front);
        primary_ = front;
        if (flipping) {
            auto* back = new Surface(this, Kind::backBuffer, modeWidth_, modeHeight_,
                                     DDSCAPS_BACKBUFFER | DDSCAPS_FLIP | DDSCAPS_COMPLEX);
            surfaces_.push_back(back);
            front->back_ = back;
            back->front_ = front;
        }
        *surface = front;
        return DD_OK;
    }

    if ((desc->dwFlags & (DDSD_WIDTH | DDSD_HEIGHT)) != (DDSD_WIDTH | DDSD_HEIGHT))
        return DDERR_INVALIDPARAMS;
    const int64_t w = desc->dwWidth;
    const int64_t h = desc->dwHeight;
    if (w <= 0 || h <= 0 || w > MAX_SURFACE_SIDE || h > MAX_SURFACE_SIDE)
        return DDERR_INVALIDPARAMS;
    if (w * h > MAX_SURFACE_PIXELS) return DDERR_OUTOFMEMORY;
    auto* plain = new Surface(this, Kind::offscreen, static_cast<int32_t>(w),
                              static_cast<int32_t>(h), caps ? caps : DDSCAPS_OFFSCREENPLAIN);
    surfaces_.push_back(plain);
    *surface = plain;
    return DD_OK;
}

HRESULT Device::CreatePalette(DWORD flags, const PALETTEENTRY* entries,
                              DisplayPalette** palette, void*) {
    if (!palette) return DDERR_INVALIDPARAMS;
    *palette = nullptr;
    if (!(flags & DDPCAPS_8BIT) || !entries) return DDERR_INVALIDPARAMS;
    auto* made = new Palette(this, entries);
    palettes_.push_back(made);
    *palette = made;
    return DD_OK;
}

// ---- what the drawing service sees ----

PixelView pixelsOf(Surface* surface) {
    surface->changing();  // whoever asks may draw
    return PixelView{surface->pixels_.data(), surface->width_, surface->height_,
                     surface->width_};
}

const PALETTEENTRY* displayEntries(Surface* surface) {
    Device* device = surface ? surface->device_ : nullptr;
    if (!device || !device->primary_ || !device->primary_->palette_) return nullptr;
    return device->primary_->palette_->entries();
}

const PALETTEENTRY* defaultEntries() {
    static const auto table = [] {
        struct Table {
            PALETTEENTRY e[256];
        } t{};
        for (int i = 0; i < 256; ++i) t.e[i] = palette332Entry(i);
        return t;
    }();
    return table.e;
}

namespace {

int32_t squaredDistance(const PALETTEENTRY& e, uint8_t r, uint8_t g, uint8_t b) {
    const int32_t dr = int32_t{e.peRed} - r;
    const int32_t dg = int32_t{e.peGreen} - g;
    const int32_t db = int32_t{e.peBlue} - b;
    return dr * dr + dg * dg + db * db;
}

// Index of the entry nearest to (r, g, b); on a tie the lowest.
uint8_t lowestNearest(const PALETTEENTRY* entries, uint8_t r, uint8_t g, uint8_t b) {
    int best = 0;
    int32_t bestDistance = INT32_MAX;
    for (int i = 0; i < 256; ++i) {
        const int32_t distance = squaredDistance(entries[i], r, g, b);
        // Strictly nearer wins, so the lowest index keeps a tie.
        if (distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return static_cast<uint8_t>(best);
}

// The source's own index wins a tie it is part of: a bitmap loaded under its
// own palette keeps its indices.
uint8_t preferTied(const PALETTEENTRY* entries, uint8_t nearest, uint8_t r, uint8_t g,
                   uint8_t b, int preferred) {
    if (preferred < 0 || preferred > 255) return nearest;
    const bool tied = squaredDistance(entries[preferred], r, g, b) ==
                      squaredDistance(entries[nearest], r, g, b);
    return tied ? static_cast<uint8_t>(preferred) : nearest;
}

// What ColourMatcher found, and against which entries. Bounded: colours
// past the bound are searched for again rather than remembered.
struct RememberedMatches {
    PALETTEENTRY entries[256] = {};
    std::unordered_map<uint32_t, uint8_t> nearest;  // colour as 0xRRGGBB
};
constexpr size_t MAX_REMEMBERED = 65536;

RememberedMatches& remembered() {
    static RememberedMatches matches;
    return matches;
}

}  // namespace

uint8_t nearestEntry(const PALETTEENTRY* entries, uint8_t r, uint8_t g, uint8_t b,
                     int preferred) {
    return preferTied(entries, lowestNearest(entries, r, g, b), r, g, b, preferred);
}

ColourMatcher::ColourMatcher(const PALETTEENTRY* entries) : entries_(entries) {
    RememberedMatches& m = remembered();
    if (std::memcmp(m.entries, entries, sizeof m.entries) != 0) {
        std::memcpy(m.entries, entries, sizeof m.entries);
        m.nearest.clear();
    }
}

uint8_t ColourMatcher::nearest(uint8_t r, uint8_t g, uint8_t b, int preferred) {
    // The preferred entry holding the colour itself needs no search: nothing
    // is nearer, and it wins the tie with any other entry of that colour.
    if (preferred >= 0 && preferred < 256 && squaredDistance(entries_[preferred], r, g, b) == 0)
        return static_cast<uint8_t>(preferred);
    std::unordered_map<uint32_t, uint8_t>& found = remembered().nearest;
    const uint32_t colour = (uint32_t{r} << 16) | (uint32_t{g} << 8) | b;
    uint8_t lowest;
    if (auto it = found.find(colour); it != found.end()) {
        lowest = it->second;
    } else {
        lowest = lowestNearest(entries_, r, g, b);
        if (found.size() < MAX_REMEMBERED) found.emplace(colour, lowest);
    }
    return preferTied(entries_, lowest, r, g, b, preferred);
}

}  // namespace core

HRESULT DirectDrawCreate(const void*, DisplayDevice** device, void*) {
    if (!device) return DDERR_INVALIDPARAMS;
    *device = nullptr;
    if (faults().createDevice) return DDERR_GENERIC;
    if (!backend().openDisplay()) return DDERR_GENERIC;
    *device = new core::Device();
    return DD_OK;
}

uint64_t surfaceVersion(DisplaySurface* surface) {
    return surface ? static_cast<core::Surface*>(surface)->version_ : 0;
}

void loseAllSurfaces() {
    // The display memory goes: the primary with its back buffer and any
    // surface kept there. Surfaces asked for in system memory keep theirs.
    for (core::Device* device : core::liveDevices())
        for (core::Surface* surface : device->surfaces_)
            if (surface->kind_ != core::Kind::offscreen ||
                !(surface->caps_ & DDSCAPS_SYSTEMMEMORY))
                surface->lost_ = true;
}

}  // namespace plat
