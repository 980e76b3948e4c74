/*
 * Runs the game without a screen or sound card, on a virtual clock that moves when the program
 * idles, a driver pumps or the owner advances it. Moving the clock is also what mixes sound, so
 * audio keeps step with virtual time. Frames are kept as palette indices and turned into RGB on
 * request, while sound calls, message boxes and debugger lines pile up in lists for the owner to
 * read.
 */
#include "platform/headless/headless.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/soft/faults.h"
#include "platform/soft/frame_copy.h"
#include "platform/kernel.h"
#include "platform/soft/mixer.h"
#include "platform/window.h"
#include "platform/soft/resources.h"
#include "platform/soft/windows.h"

namespace plat::headless {
namespace {
std::unique_ptr<HeadlessBackend> instance;
}

// Replacing `instance` destroys the previous backend, so references from an earlier install() or
// current() must not be used afterwards.
HeadlessBackend& install() {
    instance = std::make_unique<HeadlessBackend>();
    setBackend(instance.get());
    resetFaults();
    resetResources();
    resetWindows();
    return *instance;
}

HeadlessBackend& current() { return instance ? *instance : install(); }

uint32_t HeadlessBackend::tickCount() { return driver() != nullptr ? driver()->clock(clock) : clock; }

// Code that waits by reading the clock would loop for ever if nothing moved it, so a millisecond
// passes here unless the driver's idle() returns true.
void HeadlessBackend::idle() {
    if (driver() == nullptr || !driver()->idle()) advanceClock(1);
}

uint32_t HeadlessBackend::calendarSeconds() { return seconds; }

// A millisecond holds 44.1 frames, so the count comes from the running total: after 9 ms it is
// 396, after 10 ms 441, and the tenth step mixes 45 frames where the first mixed 44. The total
// uses its own 64-bit count, as `clock` is public and wraps at 32 bits.
void HeadlessBackend::advanceClock(uint32_t milliseconds) {
    for (uint32_t i = 0; i < milliseconds; ++i) {
        ++clock;
        ++elapsedMilliseconds_;
        if (!audioOpen) continue;
        // The frames this millisecond holds, so that the total never drifts.
        uint64_t until = elapsedMilliseconds_ * AUDIO_RATE / 1000;
        uint32_t frames = static_cast<uint32_t>(until - audioFramesRendered);
        if (frames == 0) continue;
        if (soundHeld_) {
            // A sound card held pulls nothing; the time goes by all the same.
            audioFramesRendered = until;
            continue;
        }
        mixBuffer_.resize(size_t{frames} * 2);
        mixAudio(mixBuffer_.data(), frames);
        audioFramesRendered = until;
        if (captureAudio) audio.insert(audio.end(), mixBuffer_.begin(), mixBuffer_.end());
    }
}

void HeadlessBackend::pollEvents(bool wait) {
    if (driver() != nullptr) driver()->look(wait, *this);
    else if (wait) PostQuitMessage(0);
}

void HeadlessBackend::soundCalled(const SoundCall& call) { soundCalls.push_back(call); }

bool HeadlessBackend::windowShown(HWND) { return activeWhenShown; }
void HeadlessBackend::windowDestroyed(HWND) {}
bool HeadlessBackend::openDisplay() { return true; }
bool HeadlessBackend::setDisplayMode(uint32_t, uint32_t, uint32_t) { return true; }
void HeadlessBackend::closeDisplay() {}

void HeadlessBackend::present(const uint8_t* pixels, int32_t pitch, uint32_t width,
                              uint32_t height, const PALETTEENTRY* palette) {
    copyFrame(pixels, pitch, width, height, shownIndices_);
    std::memcpy(shownPalette_, palette, sizeof shownPalette_);
    shownRgbStale_ = true;
    ++presents;
}

// Before the first present the indices are all 0 and the palette is zeroed, which gives black. The
// returned buffer is reused: a later call after another present overwrites it.
const std::vector<uint8_t>& HeadlessBackend::shownFrame() {
    if (!shownRgbStale_) return shownRgb_;
    if (shownIndices_.empty()) shownIndices_.assign(size_t{640} * 480, 0);
    shownRgb_.resize(shownIndices_.size() * 3);
    uint8_t* out = shownRgb_.data();
    for (uint8_t index : shownIndices_) {
        const PALETTEENTRY& e = shownPalette_[index];
        *out++ = e.peRed;
        *out++ = e.peGreen;
        *out++ = e.peBlue;
    }
    shownRgbStale_ = false;
    return shownRgb_;
}

// Opened at 10000 ms, the count starts at 441000, so the next millisecond mixes 44 frames; from 0
// it would mix 441044 at once. Opening again while open leaves the count alone.
uint32_t HeadlessBackend::openAudio() {
    if (!audioAvailable) return 0;
    if (!audioOpen) {
        audioOpen = true;
        // Sound starts at the moment the device opens.
        audioFramesRendered = elapsedMilliseconds_ * AUDIO_RATE / 1000;
    }
    return AUDIO_RATE;
}

void HeadlessBackend::closeAudio() { audioOpen = false; }
// Nothing to lock: mixing happens inside advanceClock, on the thread that calls it.
void HeadlessBackend::lockAudio() {}
void HeadlessBackend::unlockAudio() {}

void HeadlessBackend::messageBox(const char* caption, const char* text) {
    messageBoxes.push_back(std::string(caption) + ": " + text);
    if (echoToStderr) std::fprintf(stderr, "%s: %s\n", caption, text);
}

void HeadlessBackend::debugOutput(const char* text) {
    debugLines.emplace_back(text);
    if (echoToStderr) std::fputs(text, stderr);
}

}  // namespace plat::headless
