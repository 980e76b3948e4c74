// The records of a match in the open, with the display and the sound objects
// the match steps talk to replaced by recorders: the recording display, and
// sound objects whose one buffer records its stops and plays.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/records.h"
#include "recording_display.h"
#include "game_records.h"
#include "sound/effects.h"

namespace matchtest {

using recording::Copy;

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
        return plat::E_FAIL;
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

// The pan an effect at screen x gets with the channels as the game starts,
// for the places the tests play sounds at.
struct PanAt {
    int32_t x;
    int32_t pan;
};
constexpr PanAt PANS[] = {
    {0, 10000},  {1, 9968},   {32, 9000},  {100, 6875},  {156, 5125},
    {160, 5000}, {304, 500},  {314, 187},  {400, -2500}, {626, -9562},
};

inline int32_t panAt(int32_t x) {
    for (const PanAt& p : PANS)
        if (p.x == x) return p.pan;
    ADD_FAILURE() << "no pan listed for x " << x;
    return 0;
}

inline std::string play(const std::string& name, int32_t x) {
    return "play " + name + " " + std::to_string(panAt(x));
}
inline std::string stop(const std::string& name) { return "stop " + name; }

// Fresh records for one test: an empty floor, both tanks far apart in the
// open, no shells, no item, no keys, sound on, playing; the display and sound
// objects replaced by recorders. A restore of the recording primary fails, so
// a lost copy is simply dropped.
class MatchFixture : public recording::RecordingDisplay {
public:
    std::vector<std::string> sounds;

    MatchFixture() {
        testing_support::resetGameRecords();
        tanks[0] = {100, 100, 4, 12, 1, 0, 0, 0};
        tanks[1] = {400, 300, 12, 12, 1, 0, 0, 0};
        gameState = STATE_PLAYING;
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
