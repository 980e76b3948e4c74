// What a backend gives the platform core: the clock, the backend's events, a
// place to show the frame, an audio output, and the user-facing message box.
// One backend is chosen at the program's entry with setBackend(); the core
// (window, display, sound) is the same on every backend, so a test sees the
// very pixels and samples that the real window and speakers get. Every
// backend has the same one place for a driver between the backend and the game
// (platform/soft/driver.h).
#pragma once

#include <cstdint>

#include "platform/types.h"

namespace plat {

class Driver;
class SoundBuffer;

// One play or stop call on a sound buffer. `id` is the buffer's creation
// index from 0 (duplicates count), `pan` its pan when played.
struct SoundCall {
    const SoundBuffer* buffer;
    uint32_t id;
    bool play;
    int32_t pan;
    bool loop;
};

class Backend {
public:
    virtual ~Backend() = default;

    // Milliseconds, wrapping as unsigned 32-bit.
    virtual uint32_t tickCount() = 0;
    // Between two reads of the clock in a waiting loop.
    virtual void idle() = 0;
    virtual uint32_t calendarSeconds() = 0;

    // Turns waiting host events into posted messages. With `wait` it does not
    // return before at least one message was posted (or it gives up, which
    // only a backend that can no longer deliver anything does).
    virtual void pollEvents(bool wait) = 0;

    // The window was shown. A backend whose window is active at once returns
    // true, and the core sends the activation message.
    virtual bool windowShown(HWND window) = 0;
    virtual void windowDestroyed(HWND window) = 0;

    // The display: opened by DirectDrawCreate, the mode set by SetDisplayMode.
    virtual bool openDisplay() = 0;
    virtual bool setDisplayMode(uint32_t width, uint32_t height, uint32_t bitsPerPixel) = 0;
    virtual void closeDisplay() = 0;
    // The shown frame changed (a flip) or the palette it is shown through did.
    // `pixels` are width x height 8-bit indices, `pitch` bytes a row apart.
    virtual void present(const uint8_t* pixels, int32_t pitch, uint32_t width, uint32_t height,
                         const PALETTEENTRY* palette) = 0;

    // Audio output pulling from the mixer (platform/soft/mixer.h). openAudio gives
    // the device rate, or 0 when there is no audio device.
    virtual uint32_t openAudio() = 0;
    virtual void closeAudio() = 0;
    // Held around every change the game makes to what the mixer reads.
    virtual void lockAudio() = 0;
    virtual void unlockAudio() = 0;

    // Every Play and Stop on a sound buffer, as it is made. Only a backend
    // that keeps a record (the headless one, for the replay tool) looks.
    virtual void soundCalled(const SoundCall&) {}

    virtual void messageBox(const char* caption, const char* text) = 0;
    virtual void debugOutput(const char* text) = 0;

    // What stands between the backend's input and the game, or null for
    // nothing; it must outlive the game's run, or be taken away first. A
    // program's entry sets it through drivers/assemble.h, with the other
    // hooks of a run.
    void setDriver(Driver* driver) { driver_ = driver; }
    Driver* driver() const { return driver_; }

private:
    Driver* driver_ = nullptr;
};

void setBackend(Backend* backend);
Backend& backend();

}  // namespace plat
