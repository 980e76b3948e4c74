// The headless backend: a virtual clock, no real window, the shown frame and
// the mixed sound kept in memory. Used by the tests and the replay tool.
//
// Its messages come from its driver (platform/soft/driver.h), which it asks
// whenever the program looks for a message and the queue is empty (wait
// false), or waits for one (wait true); the driver posts messages then.
// Without a driver, a wait posts WM_QUIT so that nothing hangs. There is no
// host here to hand the game anything of its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/soft/backend.h"
#include "platform/soft/driver.h"

namespace plat::headless {

class HeadlessBackend : public Backend, private Driver::Backend {
public:
    uint32_t tickCount() override;
    void idle() override;
    uint32_t calendarSeconds() override;
    void pollEvents(bool wait) override;
    bool windowShown(HWND window) override;
    void windowDestroyed(HWND window) override;
    bool openDisplay() override;
    bool setDisplayMode(uint32_t width, uint32_t height, uint32_t bitsPerPixel) override;
    void closeDisplay() override;
    void present(const uint8_t* pixels, int32_t pitch, uint32_t width, uint32_t height,
                 const PALETTEENTRY* palette) override;
    uint32_t openAudio() override;
    void closeAudio() override;
    void lockAudio() override;
    void unlockAudio() override;
    void soundCalled(const SoundCall& call) override;
    void messageBox(const char* caption, const char* text) override;
    void debugOutput(const char* text) override;

    // The virtual clock, in milliseconds. Advancing it renders the sound
    // that the elapsed time holds.
    uint32_t clock = 0;
    void advanceClock(uint32_t milliseconds);
    uint32_t seconds = 0;  // what calendarSeconds() gives

    bool audioAvailable = true;
    bool audioOpen = false;
    static constexpr uint32_t AUDIO_RATE = 44100;
    bool captureAudio = false;
    std::vector<int16_t> audio;  // interleaved stereo, when captureAudio is set
    uint64_t audioFramesRendered = 0;

    // The last frame shown, 640 x 480 RGB bytes (black before the first
    // present), and how many presents came. The colours are worked out only
    // when asked for: most frames of a replay are never looked at.
    const std::vector<uint8_t>& shownFrame();
    uint64_t presents = 0;

    // Whether the window is active as soon as it is shown, as the replay
    // tool has it; a real desktop gives the focus (WM_ACTIVATEAPP) later.
    bool activeWhenShown = true;

    // Every Play and Stop since the owner last cleared the record.
    std::vector<SoundCall> soundCalls;

    bool echoToStderr = true;  // message boxes and debugger output
    std::vector<std::string> messageBoxes;  // "CAPTION: TEXT"
    std::vector<std::string> debugLines;

private:
    // What a driver may ask while it holds the game: time passes on the
    // virtual clock, and held sound is not mixed.
    void pump(uint32_t milliseconds) override { advanceClock(milliseconds); }
    void show() override {}
    void holdSound(bool held) override { soundHeld_ = held; }
    uint32_t backendMilliseconds() override { return clock; }

    bool soundHeld_ = false;
    std::vector<uint8_t> shownIndices_;
    PALETTEENTRY shownPalette_[256] = {};
    std::vector<uint8_t> shownRgb_;
    bool shownRgbStale_ = true;
    uint64_t elapsedMilliseconds_ = 0;
    std::vector<int16_t> mixBuffer_;
};

// Makes a fresh headless backend the current one (clock 0, no faults, the
// compiled-in resources) and returns it.
HeadlessBackend& install();
HeadlessBackend& current();

}  // namespace plat::headless
