// The sound service on the real DirectSound: our device and buffer objects
// wrap IDirectSound and IDirectSoundBuffer and pass every result through.
#include "platform/sound.h"

#include <cstring>

#include "platform/win32/handles.h"

#include <mmsystem.h>
#include <dsound.h>

using plat::win32::handle;

namespace {

// The size the game fills in (plat::DSBUFFERDESC_SIZE) is that of the 32-bit
// platform's description; the system here checks for its own. A PCM format
// has nothing beyond its plat::WAVE_FORMAT_SIZE leading bytes.

class Buffer final : public plat::SoundBuffer {
public:
    // Takes over the one reference the system handed out with the buffer. No AddRef is made here,
    // so one Release by the holder balances the creation.
    explicit Buffer(IDirectSoundBuffer* real) : real_(real) {}

    // Gives Device::DuplicateSoundBuffer the system's object, since the system cannot duplicate a
    // wrapper.
    IDirectSoundBuffer* real() const { return real_; }

    // The wrapper keeps no count of its own; the system object's count stands for both.
    plat::DWORD AddRef() override { return real_->AddRef(); }
    // The wrapper goes when the real count reaches 0. After one AddRef the count is 2: the first
    // Release returns 1 and keeps the wrapper, the second returns 0 and deletes it, so the pointer
    // must not be used after a 0. The count is held in a local because no member may be read after
    // the delete.
    plat::DWORD Release() override {
        const ULONG left = real_->Release();
        if (left == 0) delete this;
        return left;
    }

    plat::HRESULT GetStatus(plat::DWORD* status) override {
        ::DWORD real = 0;
        // The system writes to its own DWORD type, so a local takes the value and is copied out. A
        // null pointer is passed on as null, leaving the verdict to the system.
        const HRESULT result = real_->GetStatus(status ? &real : nullptr);
        if (status) *status = real;
        return result;
    }

    plat::HRESULT Lock(plat::DWORD offset, plat::DWORD bytes, void** first,
                       plat::DWORD* firstBytes, void** second, plat::DWORD* secondBytes,
                       plat::DWORD flags) override {
        ::DWORD realFirst = 0;
        ::DWORD realSecond = 0;
        // A range that runs past the buffer's end comes back in two parts: 300 bytes at offset 900
        // of a 1000-byte buffer give 100 bytes in the first and 200 from the buffer's start in the
        // second.
        const HRESULT result = real_->Lock(offset, bytes, first, firstBytes ? &realFirst : nullptr,
                                           second, secondBytes ? &realSecond : nullptr, flags);
        if (firstBytes) *firstBytes = realFirst;
        if (secondBytes) *secondBytes = realSecond;
        return result;
    }

    // Expects the pointers Lock gave, with the byte counts really written to each part.
    plat::HRESULT Unlock(void* first, plat::DWORD firstBytes, void* second,
                         plat::DWORD secondBytes) override {
        return real_->Unlock(first, firstBytes, second, secondBytes);
    }

    plat::HRESULT Play(plat::DWORD reserved, plat::DWORD priority, plat::DWORD flags) override {
        return real_->Play(reserved, priority, flags);
    }
    plat::HRESULT Stop() override { return real_->Stop(); }
    plat::HRESULT SetCurrentPosition(plat::DWORD position) override {
        return real_->SetCurrentPosition(position);
    }
    plat::HRESULT SetPan(int32_t pan) override { return real_->SetPan(pan); }
    plat::HRESULT Restore() override { return real_->Restore(); }

private:
    // Private, so that a holder can end the object only through Release.
    ~Buffer() override = default;

    IDirectSoundBuffer* real_;
};

class Device final : public plat::SoundDevice {
public:
    explicit Device(IDirectSound* real) : real_(real) {}

    plat::DWORD AddRef() override { return real_->AddRef(); }
    // Same rule as Buffer::Release: the real count decides, and 0 means the wrapper is gone.
    plat::DWORD Release() override {
        const ULONG left = real_->Release();
        if (left == 0) delete this;
        return left;
    }

    plat::HRESULT SetCooperativeLevel(plat::HWND window, plat::DWORD level) override {
        return real_->SetCooperativeLevel(handle<::HWND>(window), level);
    }

    plat::HRESULT CreateSoundBuffer(const plat::DSBUFFERDESC* desc, plat::SoundBuffer** buffer,
                                    void* outer) override {
        if (!buffer) return DSERR_INVALIDPARAM;
        *buffer = nullptr;
        if (!desc) return DSERR_INVALIDPARAM;
        // The format block lies in the wave resource as its "fmt " body; the
        // system gets a format record of its own holding the same fields.
        WAVEFORMATEX format{};
        if (desc->lpwfxFormat) {
            std::memcpy(&format, desc->lpwfxFormat, plat::WAVE_FORMAT_SIZE);
            format.cbSize = 0;
        }
        ::DSBUFFERDESC real{};
        // A description of the expected size gets the system's size; a different one gets 0, which
        // the system does not accept, so a wrongly filled description still fails there.
        real.dwSize = desc->dwSize == plat::DSBUFFERDESC_SIZE ? sizeof real : 0;
        real.dwFlags = desc->dwFlags;
        real.dwBufferBytes = desc->dwBufferBytes;
        real.dwReserved = desc->dwReserved;
        // Points at the local copy, which lasts only for the call below.
        real.lpwfxFormat = desc->lpwfxFormat ? &format : nullptr;
        IDirectSoundBuffer* made = nullptr;
        const HRESULT result =
            real_->CreateSoundBuffer(&real, &made, static_cast<IUnknown*>(outer));
        // Success codes are zero or above. On failure the caller's pointer stays null, as set at
        // the top.
        if (result >= 0 && made) *buffer = new Buffer(made);
        return result;
    }

    plat::HRESULT DuplicateSoundBuffer(plat::SoundBuffer* original,
                                       plat::SoundBuffer** duplicate) override {
        if (!duplicate) return DSERR_INVALIDPARAM;
        *duplicate = nullptr;
        if (!original) return DSERR_INVALIDPARAM;
        IDirectSoundBuffer* made = nullptr;
        // The cast is unchecked: the original must be a Buffer made by this file.
        const HRESULT result =
            real_->DuplicateSoundBuffer(static_cast<Buffer*>(original)->real(), &made);
        if (result >= 0 && made) *duplicate = new Buffer(made);
        return result;
    }

private:
    ~Device() override = default;

    IDirectSound* real_;
};

}  // namespace

plat::HRESULT plat::DirectSoundCreate(const void* deviceId, SoundDevice** device, void* outer) {
    if (!device) return DSERR_INVALIDPARAM;
    *device = nullptr;
    IDirectSound* real = nullptr;
    const HRESULT result = ::DirectSoundCreate(static_cast<const GUID*>(deviceId), &real,
                                               static_cast<IUnknown*>(outer));
    if (result >= 0 && real) *device = new Device(real);
    return result;
}
