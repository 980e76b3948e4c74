// The sound service: a device, static sound buffers filled once, their
// duplicates, pan, looping, status and restore. The device mixes every
// playing buffer on its own (platform/soft/mixer.h).
#pragma once

#include "platform/types.h"

namespace plat {

constexpr HRESULT DS_OK = 0;
constexpr HRESULT DSERR_INVALIDPARAM = E_INVALIDARG;
constexpr HRESULT DSERR_NODRIVER = resultCode(0x88780078u);
constexpr HRESULT DSERR_BADFORMAT = resultCode(0x88780064u);
constexpr HRESULT DSERR_BUFFERLOST = resultCode(0x88780096u);

constexpr DWORD DSSCL_NORMAL = 1;

constexpr DWORD DSBCAPS_STATIC = 0x2;
constexpr DWORD DSBCAPS_CTRLFREQUENCY = 0x20;
constexpr DWORD DSBCAPS_CTRLPAN = 0x40;
constexpr DWORD DSBCAPS_CTRLVOLUME = 0x80;
constexpr DWORD DSBCAPS_GETCURRENTPOSITION2 = 0x10000;

constexpr DWORD DSBSTATUS_PLAYING = 0x1;
constexpr DWORD DSBSTATUS_BUFFERLOST = 0x2;
constexpr DWORD DSBSTATUS_LOOPING = 0x4;

constexpr DWORD DSBPLAY_LOOPING = 0x1;

constexpr int32_t DSBPAN_LEFT = -10000;
constexpr int32_t DSBPAN_RIGHT = 10000;

// How a buffer is asked for. The caller sets dwSize (DSBUFFERDESC_SIZE, the
// size of the platform's own layout). lpwfxFormat points at a wave format
// block laid out as the body of a RIFF/WAVE "fmt " chunk (little-endian:
// format tag, channels, samples per second, bytes per second, block
// alignment, bits per sample: WAVE_FORMAT_SIZE bytes), read where it lies.
constexpr DWORD DSBUFFERDESC_SIZE = 20;
constexpr DWORD WAVE_FORMAT_SIZE = 16;

struct DSBUFFERDESC {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwBufferBytes;
    DWORD dwReserved;
    const void* lpwfxFormat;
};

class SoundBuffer {
public:
    virtual DWORD AddRef() = 0;
    virtual DWORD Release() = 0;
    virtual HRESULT GetStatus(DWORD* status) = 0;
    virtual HRESULT Lock(DWORD offset, DWORD bytes, void** first, DWORD* firstBytes,
                         void** second, DWORD* secondBytes, DWORD flags) = 0;
    virtual HRESULT Unlock(void* first, DWORD firstBytes, void* second, DWORD secondBytes) = 0;
    virtual HRESULT Play(DWORD reserved, DWORD priority, DWORD flags) = 0;
    virtual HRESULT Stop() = 0;
    virtual HRESULT SetCurrentPosition(DWORD position) = 0;
    virtual HRESULT SetPan(int32_t pan) = 0;
    virtual HRESULT Restore() = 0;

protected:
    virtual ~SoundBuffer() = default;
};

class SoundDevice {
public:
    virtual DWORD AddRef() = 0;
    virtual DWORD Release() = 0;
    virtual HRESULT SetCooperativeLevel(HWND window, DWORD level) = 0;
    virtual HRESULT CreateSoundBuffer(const DSBUFFERDESC* desc, SoundBuffer** buffer,
                                      void* outer) = 0;
    virtual HRESULT DuplicateSoundBuffer(SoundBuffer* original, SoundBuffer** duplicate) = 0;

protected:
    virtual ~SoundDevice() = default;
};

// Opens the sound device; `deviceId` none means the default one.
HRESULT DirectSoundCreate(const void* deviceId, SoundDevice** device, void* outer);

}  // namespace plat
