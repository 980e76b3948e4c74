// The display service on the real DirectDraw: our device, surface and palette
// objects wrap the system's IDirectDraw, IDirectDrawSurface and
// IDirectDrawPalette, convert our descriptions to the system's layouts and
// pass every result code through unchanged.
#include "platform/display.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/win32/handles.h"

#include <ddraw.h>

using plat::win32::handle;

namespace {

// The sizes the game fills in are those of the 32-bit platform
// (plat::DDSURFACEDESC_SIZE, plat::DDBLTFX_SIZE); the system here checks for
// its own. Any other size stays wrong, so the call fails as it would have.

static_assert(sizeof(plat::PALETTEENTRY) == sizeof(::PALETTEENTRY));

// Palette and Surface each keep a pointer to the Device that made them, and Device's inline
// methods build and delete both, so the names are needed early. The wrapper methods that call into
// Device are defined below it, once it is complete.
class Device;
class Palette;

::RECT toReal(const plat::RECT& r) { return ::RECT{r.left, r.top, r.right, r.bottom}; }

// Builds the system's description from zero, so a field that isn't carried over reaches DirectDraw
// as 0. The caller passes it on for one call only; nothing keeps it.
void toReal(const plat::DDSURFACEDESC& ours, ::DDSURFACEDESC& real) {
    std::memset(&real, 0, sizeof real);
    // Only the expected 32-bit size becomes the system's own size. Anything else becomes 0, which
    // DirectDraw rejects, so a bad size is not quietly repaired.
    real.dwSize = ours.dwSize == plat::DDSURFACEDESC_SIZE ? sizeof real : 0;
    real.dwFlags = ours.dwFlags;
    real.dwHeight = ours.dwHeight;
    real.dwWidth = ours.dwWidth;
    real.lPitch = ours.lPitch;
    real.dwBackBufferCount = ours.dwBackBufferCount;
    real.lpSurface = ours.lpSurface;
    real.ddckCKSrcBlt.dwColorSpaceLowValue = ours.ddckCKSrcBlt.dwColorSpaceLowValue;
    real.ddckCKSrcBlt.dwColorSpaceHighValue = ours.ddckCKSrcBlt.dwColorSpaceHighValue;
    real.ddsCaps.dwCaps = ours.ddsCaps.dwCaps;
    // Our description holds just a bit count where the system wants a whole pixel format. A count
    // of 8 gives DDPF_RGB with DDPF_PALETTEINDEXED8, a count of 16 gives DDPF_RGB alone. Without
    // DDSD_PIXELFORMAT the format stays zeroed.
    if (ours.dwFlags & DDSD_PIXELFORMAT) {
        real.ddpfPixelFormat.dwSize = sizeof real.ddpfPixelFormat;
        real.ddpfPixelFormat.dwFlags = DDPF_RGB | (ours.dwRGBBitCount == 8 ? DDPF_PALETTEINDEXED8 : 0);
        real.ddpfPixelFormat.dwRGBBitCount = ours.dwRGBBitCount;
    }
}

// The way back, used only after a call succeeded. dwSize is left alone on purpose: it must keep
// the 32-bit value, or toReal would turn it into 0 when the game passes the same description in
// again.
void fromReal(const ::DDSURFACEDESC& real, plat::DDSURFACEDESC& ours) {
    ours.dwFlags = real.dwFlags;
    ours.dwHeight = real.dwHeight;
    ours.dwWidth = real.dwWidth;
    ours.lPitch = real.lPitch;
    ours.dwBackBufferCount = real.dwBackBufferCount;
    ours.dwRGBBitCount = real.ddpfPixelFormat.dwRGBBitCount;
    ours.lpSurface = real.lpSurface;
    ours.ddckCKSrcBlt.dwColorSpaceLowValue = real.ddckCKSrcBlt.dwColorSpaceLowValue;
    ours.ddckCKSrcBlt.dwColorSpaceHighValue = real.ddckCKSrcBlt.dwColorSpaceHighValue;
    ours.ddsCaps.dwCaps = real.ddsCaps.dwCaps;
}

// Holds no count of its own: AddRef and Release go to the system's palette, and the wrapper lives
// in the device's list until that count reaches 0. With real_ null, calls stop here with an error
// or a count of 0.
class Palette final : public plat::DisplayPalette {
public:
    Palette(IDirectDrawPalette* real, Device* device) : real_(real), device_(device) {}

    IDirectDrawPalette* real() const { return real_; }
    // The device went away and took the system's palette with it.
    void orphan() { real_ = nullptr; }

    plat::DWORD AddRef() override { return real_ ? real_->AddRef() : 0; }
    plat::DWORD Release() override;

    plat::HRESULT GetEntries(plat::DWORD flags, plat::DWORD start, plat::DWORD count,
                             plat::PALETTEENTRY* entries) override {
        if (!real_) return DDERR_GENERIC;
        return real_->GetEntries(flags, start, count,
                                 reinterpret_cast<::PALETTEENTRY*>(entries));
    }

    plat::HRESULT SetEntries(plat::DWORD flags, plat::DWORD start, plat::DWORD count,
                             const plat::PALETTEENTRY* entries) override {
        if (!real_) return DDERR_GENERIC;
        // The system only reads them.
        return real_->SetEntries(flags, start, count,
                                 reinterpret_cast<::PALETTEENTRY*>(
                                     const_cast<plat::PALETTEENTRY*>(entries)));
    }

private:
    // Private, so that only Device can delete a palette. Its list and the object then go together,
    // in forgetPalette.
    ~Palette() override = default;
    friend class Device;

    IDirectDrawPalette* real_;
    Device* device_;
};

// Wraps one system surface and shares its reference count, as Palette does. root_ is null for a
// surface made by CreateSurface. For an attached one it names the surface whose release also ends
// this one, after which real_ is null and calls fail here instead of reaching a dead object.
class Surface final : public plat::DisplaySurface {
public:
    // `root` is the surface an attached one (the back buffer) was taken from.
    Surface(IDirectDrawSurface* real, Device* device, Surface* root)
        : real_(real), device_(device), root_(root) {}

    IDirectDrawSurface* real() const { return real_; }
    Surface* root() const { return root_; }
    void orphan() { real_ = nullptr; }

    plat::DWORD AddRef() override { return real_ ? real_->AddRef() : 0; }
    plat::DWORD Release() override;

    plat::HRESULT GetAttachedSurface(const plat::DDSCAPS* caps,
                                     plat::DisplaySurface** attached) override;

    plat::HRESULT SetPalette(plat::DisplayPalette* palette) override {
        if (!real_) return DDERR_GENERIC;
        // The cast is unchecked: the palette has to be one that our Device made. A null palette is
        // passed on as null, which detaches the current one.
        auto* ours = static_cast<Palette*>(palette);
        return real_->SetPalette(ours ? ours->real() : nullptr);
    }

    plat::HRESULT BltFast(plat::DWORD x, plat::DWORD y, plat::DisplaySurface* source,
                          const plat::RECT* sourceRect, plat::DWORD flags) override {
        if (!real_) return DDERR_GENERIC;
        ::RECT rect{};
        // The converted copy only has to last for the call. A null rectangle must stay null, since
        // that means the whole source; an empty rectangle in its place would mean something else.
        if (sourceRect) rect = toReal(*sourceRect);
        return real_->BltFast(x, y, realOf(source), sourceRect ? &rect : nullptr, flags);
    }

    plat::HRESULT Blt(const plat::RECT* destRect, plat::DisplaySurface* source,
                      const plat::RECT* sourceRect, plat::DWORD flags,
                      const plat::DDBLTFX* fx) override {
        if (!real_) return DDERR_GENERIC;
        ::RECT dest{};
        ::RECT src{};
        if (destRect) dest = toReal(*destRect);
        if (sourceRect) src = toReal(*sourceRect);
        ::DDBLTFX realFx;
        // Only the size, the effect flags and the fill colour are carried over, so the rest must
        // be zeroed rather than left as stack contents.
        std::memset(&realFx, 0, sizeof realFx);
        if (fx) {
            realFx.dwSize = fx->dwSize == plat::DDBLTFX_SIZE ? sizeof realFx : 0;
            realFx.dwDDFX = fx->dwDDFX;
            realFx.dwFillColor = fx->dwFillColor;
        }
        // The source may be null, as in a colour fill, where only fx matters; realOf passes that
        // through. Each optional argument stays null if it came in null.
        return real_->Blt(destRect ? &dest : nullptr, realOf(source),
                          sourceRect ? &src : nullptr, flags, fx ? &realFx : nullptr);
    }

    plat::HRESULT Flip(plat::DisplaySurface* target, plat::DWORD flags) override {
        if (!real_) return DDERR_GENERIC;
        return real_->Flip(realOf(target), flags);
    }

    plat::HRESULT Restore() override { return real_ ? real_->Restore() : DDERR_GENERIC; }
    plat::HRESULT IsLost() override { return real_ ? real_->IsLost() : DDERR_GENERIC; }

    plat::HRESULT SetColorKey(plat::DWORD flags, const plat::DDCOLORKEY* key) override {
        if (!real_) return DDERR_GENERIC;
        ::DDCOLORKEY realKey{};
        if (key) {
            realKey.dwColorSpaceLowValue = key->dwColorSpaceLowValue;
            realKey.dwColorSpaceHighValue = key->dwColorSpaceHighValue;
        }
        return real_->SetColorKey(flags, key ? &realKey : nullptr);
    }

    plat::HRESULT GetSurfaceDesc(plat::DDSURFACEDESC* desc) override {
        if (!real_) return DDERR_GENERIC;
        // There is nothing to convert, so the system gets the null itself and its own result code
        // comes back.
        if (!desc) return real_->GetSurfaceDesc(nullptr);
        ::DDSURFACEDESC real;
        toReal(*desc, real);
        const HRESULT result = real_->GetSurfaceDesc(&real);
        // On failure the caller's description is left as it was.
        if (result == DD_OK) fromReal(real, *desc);
        return result;
    }

    plat::HRESULT Lock(const plat::RECT* rect, plat::DDSURFACEDESC* desc, plat::DWORD flags,
                       void* event) override {
        if (!real_) return DDERR_GENERIC;
        ::RECT area{};
        if (rect) area = toReal(*rect);
        if (!desc) return real_->Lock(rect ? &area : nullptr, nullptr, flags, event);
        ::DDSURFACEDESC real;
        // The description goes in as well as out, because the system checks its size first. On
        // success fromReal hands back the pixel pointer and the pitch, and rows have to be stepped
        // by that pitch, not by the width.
        toReal(*desc, real);
        const HRESULT result = real_->Lock(rect ? &area : nullptr, &real, flags, event);
        if (result == DD_OK) fromReal(real, *desc);
        return result;
    }

    plat::HRESULT Unlock(void* pixels) override {
        return real_ ? real_->Unlock(pixels) : DDERR_GENERIC;
    }

    plat::HRESULT GetDC(plat::HDC* dc) override {
        if (!real_) return DDERR_GENERIC;
        ::HDC real = nullptr;
        const HRESULT result = real_->GetDC(dc ? &real : nullptr);
        // A failed call stores a null handle, so the caller never sees a leftover value in its
        // variable.
        if (dc) *dc = handle<plat::HDC>(result == DD_OK ? real : nullptr);
        return result;
    }

    plat::HRESULT ReleaseDC(plat::HDC dc) override {
        return real_ ? real_->ReleaseDC(handle<::HDC>(dc)) : DDERR_GENERIC;
    }

private:
    ~Surface() override = default;
    friend class Device;

    // Unwraps a surface argument, with the same unchecked cast as SetPalette. The result is null
    // for a null argument and also for an orphaned surface.
    static IDirectDrawSurface* realOf(plat::DisplaySurface* surface) {
        return surface ? static_cast<Surface*>(surface)->real_ : nullptr;
    }

    IDirectDrawSurface* real_;
    Device* device_;
    Surface* root_;
};

// Makes the wrappers and owns them through two lists. Unlike them it also keeps its own count,
// because it must know that a release is the last one before making it, while the system's device
// still exists.
class Device final : public plat::DisplayDevice {
public:
    explicit Device(IDirectDraw* real) : real_(real) {}

    plat::DWORD AddRef() override {
        ++references_;
        return real_->AddRef();
    }

    // The last release gives back, before the device, whatever the game still
    // holds that was made from it (it never releases the title surface or the
    // back buffer), so nothing of ours outlives it.
    plat::DWORD Release() override {
        // The count starts at 1 for the creator's reference. After one AddRef it is 2: the first
        // Release brings it to 1 and is just passed on, the second brings it to 0 and runs the
        // teardown below.
        if (--references_ > 0) return real_->Release();
        // A copy, because forgetSurface erases from surfaces_ while the loop runs.
        std::vector<Surface*> surfaces = surfaces_;
        // Attached surfaces first: their root's release ends them.
        std::stable_partition(surfaces.begin(), surfaces.end(),
                              [](Surface* s) { return s->root() != nullptr; });
        for (Surface* s : surfaces) {
            // An orphaned wrapper has no system object left to release, but it still has to be
            // deleted.
            if (s->real()) s->real()->Release();
            forgetSurface(s);
        }
        for (Palette* p : std::vector<Palette*>(palettes_)) {
            if (p->real()) p->real()->Release();
            forgetPalette(p);
        }
        // The system's device goes after everything made from it. The count is kept in a local
        // because the object is gone after the next line.
        const ULONG left = real_->Release();
        delete this;
        return left;
    }

    plat::HRESULT SetCooperativeLevel(plat::HWND window, plat::DWORD flags) override {
        return real_->SetCooperativeLevel(handle<::HWND>(window), flags);
    }

    plat::HRESULT SetDisplayMode(plat::DWORD width, plat::DWORD height,
                                 plat::DWORD bitsPerPixel) override {
        return real_->SetDisplayMode(width, height, bitsPerPixel);
    }

    plat::HRESULT CreateSurface(const plat::DDSURFACEDESC* desc, plat::DisplaySurface** surface,
                                void* outer) override {
        if (!surface) return DDERR_INVALIDPARAMS;
        *surface = nullptr;
        if (!desc) return DDERR_INVALIDPARAMS;
        ::DDSURFACEDESC real;
        toReal(*desc, real);
        IDirectDrawSurface* made = nullptr;
        const HRESULT result =
            real_->CreateSurface(&real, &made, static_cast<IUnknown*>(outer));
        // A wrapper is made only for a real object; otherwise the caller keeps the null stored
        // above.
        if (result == DD_OK && made) *surface = adopt(made, nullptr);
        return result;
    }

    plat::HRESULT CreatePalette(plat::DWORD flags, const plat::PALETTEENTRY* entries,
                                plat::DisplayPalette** palette, void* outer) override {
        if (!palette) return DDERR_INVALIDPARAMS;
        *palette = nullptr;
        // The system reads as many entries as the flags' depth holds; hand it a copy.
        ::PALETTEENTRY table[256] = {};
        // The deepest flag wins: DDPCAPS_8BIT copies 256 entries, DDPCAPS_4BIT 16, DDPCAPS_2BIT 4,
        // and anything else 2. The game's table may be just that long, so copying a fixed 256
        // could read past its end.
        const DWORD count = (flags & DDPCAPS_8BIT)   ? 256
                            : (flags & DDPCAPS_4BIT) ? 16
                            : (flags & DDPCAPS_2BIT) ? 4
                                                     : 2;
        if (entries) std::memcpy(table, entries, count * sizeof table[0]);
        IDirectDrawPalette* made = nullptr;
        const HRESULT result = real_->CreatePalette(flags, entries ? table : nullptr, &made,
                                                    static_cast<IUnknown*>(outer));
        if (result == DD_OK && made) {
            auto* ours = new Palette(made, this);
            palettes_.push_back(ours);
            *palette = ours;
        }
        return result;
    }

    // Takes over the reference that the system call returned, without adding one. The wrapper's
    // Release gives it back.
    Surface* adopt(IDirectDrawSurface* real, Surface* root) {
        auto* ours = new Surface(real, this, root);
        surfaces_.push_back(ours);
        return ours;
    }

    // The system's object is gone: drop our wrapper, and with a root surface
    // the wrappers of the surfaces attached to it, which went with it.
    void forgetSurface(Surface* surface) {
        // This has to come before the delete, while the root pointers can still be matched.
        // Orphaned wrappers stay in the list, since the game may still hold them; they are deleted
        // by their own Release or by the device's last one.
        for (Surface* s : surfaces_)
            if (s->root() == surface) s->orphan();
        surfaces_.erase(std::remove(surfaces_.begin(), surfaces_.end(), surface), surfaces_.end());
        delete surface;
    }

    void forgetPalette(Palette* palette) {
        palettes_.erase(std::remove(palettes_.begin(), palettes_.end(), palette), palettes_.end());
        delete palette;
    }

private:
    ~Device() override = default;

    IDirectDraw* real_;
    long references_ = 1;
    std::vector<Surface*> surfaces_;
    std::vector<Palette*> palettes_;
};

plat::DWORD Palette::Release() {
    const ULONG left = real_ ? real_->Release() : 0;
    // Zero means that the last reference went, or that the palette was already orphaned. Either
    // way forgetPalette deletes this object, so only the local may be used afterwards.
    if (left == 0) device_->forgetPalette(this);
    return left;
}

plat::DWORD Surface::Release() {
    const ULONG left = real_ ? real_->Release() : 0;
    // For a root surface this also orphans the wrappers attached to it. The object is deleted
    // here, so no member may be read after this line.
    if (left == 0) device_->forgetSurface(this);
    return left;
}

plat::HRESULT Surface::GetAttachedSurface(const plat::DDSCAPS* caps,
                                          plat::DisplaySurface** attached) {
    if (!attached) return DDERR_INVALIDPARAMS;
    *attached = nullptr;
    if (!real_) return DDERR_GENERIC;
    ::DDSCAPS realCaps{};
    if (caps) realCaps.dwCaps = caps->dwCaps;
    IDirectDrawSurface* found = nullptr;
    const HRESULT result = real_->GetAttachedSurface(caps ? &realCaps : nullptr, &found);
    // Roots are kept flat: a surface taken from an attached one records the first surface, not its
    // direct parent. With A to B to C, both B and C have A as root, so releasing A orphans both in
    // a single pass.
    if (result == DD_OK && found) *attached = device_->adopt(found, root_ ? root_ : this);
    return result;
}

}  // namespace

plat::HRESULT plat::DirectDrawCreate(const void* driver, DisplayDevice** device, void* outer) {
    if (!device) return DDERR_INVALIDPARAMS;
    *device = nullptr;
    IDirectDraw* real = nullptr;
    // The driver is the address of a GUID, or null for the active display driver. The system's
    // function takes it non-const, hence the cast.
    const HRESULT result = ::DirectDrawCreate(static_cast<GUID*>(const_cast<void*>(driver)), &real,
                                              static_cast<IUnknown*>(outer));
    // The new Device starts with a count of 1, matching the one reference the system has just
    // returned.
    if (result == DD_OK && real) *device = new Device(real);
    return result;
}
