// Stand-ins for the display and sound objects the match steps talk to: a
// surface that records every copy made into it (and can be told to fail
// some), and sound objects whose one buffer records stops and plays.
#pragma once

#include <cmath>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "display/display.h"
#include "game/records.h"
#include "sound/effects.h"

namespace matchtest {

struct Copy {
    int32_t x;
    int32_t y;
    plat::DisplaySurface* source;
    plat::RECT rect;
    plat::DWORD flags;

    bool operator==(const Copy& other) const {
        return x == other.x && y == other.y && source == other.source &&
               rect.left == other.rect.left && rect.top == other.rect.top &&
               rect.right == other.rect.right && rect.bottom == other.rect.bottom &&
               flags == other.flags;
    }
};

// A surface that only records. `results` are handed out, one per BltFast
// call, before falling back to success; `Restore` gives `restoreResult`.
class RecordingSurface : public plat::DisplaySurface {
public:
    std::vector<Copy> copies;  // the copies that were carried out
    std::deque<plat::HRESULT> results;
    int32_t attempts = 0;
    int32_t restores = 0;
    plat::HRESULT restoreResult = plat::DDERR_GENERIC;

    plat::DWORD AddRef() override { return 1; }
    plat::DWORD Release() override { return 1; }
    plat::HRESULT GetAttachedSurface(const plat::DDSCAPS*, plat::DisplaySurface**) override {
        return plat::DDERR_GENERIC;
    }
    plat::HRESULT SetPalette(plat::DisplayPalette*) override { return plat::DD_OK; }
    plat::HRESULT BltFast(plat::DWORD x, plat::DWORD y, plat::DisplaySurface* source,
                          const plat::RECT* rect, plat::DWORD flags) override {
        ++attempts;
        plat::HRESULT result = plat::DD_OK;
        if (!results.empty()) {
            result = results.front();
            results.pop_front();
        }
        if (result == plat::DD_OK) {
            copies.push_back({static_cast<int32_t>(x), static_cast<int32_t>(y), source, *rect,
                              flags});
        }
        return result;
    }
    plat::HRESULT Blt(const plat::RECT*, plat::DisplaySurface*, const plat::RECT*, plat::DWORD,
                      const plat::DDBLTFX*) override {
        return plat::DD_OK;
    }
    plat::HRESULT Flip(plat::DisplaySurface*, plat::DWORD) override { return plat::DD_OK; }
    plat::HRESULT Restore() override {
        ++restores;
        return restoreResult;
    }
    plat::HRESULT IsLost() override { return plat::DD_OK; }
    plat::HRESULT SetColorKey(plat::DWORD, const plat::DDCOLORKEY*) override { return plat::DD_OK; }
    plat::HRESULT GetSurfaceDesc(plat::DDSURFACEDESC*) override { return plat::DDERR_GENERIC; }
    plat::HRESULT Lock(const plat::RECT*, plat::DDSURFACEDESC*, plat::DWORD, void*) override {
        return plat::DDERR_GENERIC;
    }
    plat::HRESULT Unlock(void*) override { return plat::DD_OK; }
    plat::HRESULT GetDC(plat::HDC*) override { return plat::DDERR_GENERIC; }
    plat::HRESULT ReleaseDC(plat::HDC) override { return plat::DD_OK; }
};

// One buffer of a sound object: playing from Play until Stop.
class RecordingBuffer : public plat::SoundBuffer {
public:
    RecordingBuffer(std::string name, std::vector<std::string>* log) : name_(std::move(name)), log_(log) {}

    plat::DWORD AddRef() override { return 1; }
    plat::DWORD Release() override { return 1; }
    plat::HRESULT GetStatus(plat::DWORD* status) override {
        *status = playing_ ? plat::DSBSTATUS_PLAYING : 0;
        return plat::DS_OK;
    }
    plat::HRESULT Lock(plat::DWORD, plat::DWORD, void**, plat::DWORD*, void**, plat::DWORD*,
                       plat::DWORD) override {
        return plat::DSERR_GENERIC;
    }
    plat::HRESULT Unlock(void*, plat::DWORD, void*, plat::DWORD) override { return plat::DS_OK; }
    plat::HRESULT Play(plat::DWORD, plat::DWORD, plat::DWORD) override {
        playing_ = true;
        log_->push_back("play " + name_ + " " + std::to_string(pan_));
        return plat::DS_OK;
    }
    plat::HRESULT Stop() override {
        log_->push_back("stop " + name_);
        playing_ = false;
        return plat::DS_OK;
    }
    plat::HRESULT SetCurrentPosition(plat::DWORD) override { return plat::DS_OK; }
    plat::HRESULT SetPan(int32_t pan) override {
        pan_ = pan;
        return plat::DS_OK;
    }
    plat::HRESULT Restore() override { return plat::DS_OK; }

    // The sound ran to its end.
    void finish() { playing_ = false; }

private:
    std::string name_;
    std::vector<std::string>* log_;
    bool playing_ = false;
    int32_t pan_ = 0;
};

// The pan an effect at screen x gets with the channels as the game starts.
inline int32_t panAt(int32_t x) {
    double p = x * 0.0015625;
    p = p * 20000;
    return static_cast<int32_t>(10000 - p);
}

inline std::string play(const std::string& name, int32_t x) {
    return "play " + name + " " + std::to_string(panAt(x));
}
inline std::string stop(const std::string& name) { return "stop " + name; }

// Fresh records for one test: an empty floor, both tanks far apart in the
// open, no shells, no item, no keys, sound on; the display and sound objects
// replaced by recorders.
class MatchFixture {
public:
    std::vector<std::string> sounds;
    RecordingSurface back;
    RecordingSurface sprites;
    RecordingSurface primary;

    MatchFixture() {
        std::memset(tanks, 0, sizeof tanks);
        std::memset(shells, 0, sizeof shells);
        std::memset(mazeGrid, 0, sizeof mazeGrid);
        std::memset(&bonus, 0, sizeof bonus);
        tanks[0] = {100, 100, 4, 12, 1, 0, 0, 0};
        tanks[1] = {400, 300, 12, 12, 1, 0, 0, 0};
        inputMask = 0;
        frameCounter = 0;
        gameState = STATE_PLAYING;
        winner = 0;
        soundEnabled = 1;
        stereoSwap = 1;
        backBuffer = &back;
        spriteSurface = &sprites;
        primarySurface = &primary;
        backgroundSurface = nullptr;
        SoundObject** slots[] = {&sndShoot, &sndHit, &sndBounce, &sndBounce2, &sndExplode, &sndBonus};
        const char* names[] = {"shoot", "hit", "bounce", "bounce2", "explode", "bonus"};
        for (int i = 0; i < 6; ++i) {
            buffers_[i] = new RecordingBuffer(names[i], &sounds);
            objects_[i] = SoundObject{nullptr, 0, 1, 0, {buffers_[i]}};
            *slots[i] = &objects_[i];
        }
    }
    ~MatchFixture() {
        sndShoot = sndHit = sndBounce = sndBounce2 = sndExplode = sndBonus = nullptr;
        backBuffer = spriteSurface = primarySurface = nullptr;
        for (RecordingBuffer* buffer : buffers_) delete buffer;
    }
    MatchFixture(const MatchFixture&) = delete;
    MatchFixture& operator=(const MatchFixture&) = delete;

    // Every sound runs to its end, as between two far-apart events.
    void silence() {
        for (RecordingBuffer* buffer : buffers_) buffer->finish();
    }

private:
    RecordingBuffer* buffers_[6] = {};
    SoundObject objects_[6] = {};
};

}  // namespace matchtest
