#include "platform/soft/backend.h"

namespace plat {
namespace {

// Used only until the program's entry installs a real backend: no display,
// no sound, nothing to wait for, and a clock that moves only while someone
// waits on it (a millisecond each idle), so that no waiting loop hangs.
class NoBackend : public Backend {
public:
    uint32_t tickCount() override { return clock_; }
    void idle() override { ++clock_; }
    uint32_t calendarSeconds() override { return 0; }
    void pollEvents(bool) override {}
    bool windowShown(HWND) override { return false; }
    void windowDestroyed(HWND) override {}
    bool openDisplay() override { return false; }
    bool setDisplayMode(uint32_t, uint32_t, uint32_t) override { return false; }
    void closeDisplay() override {}
    void present(const uint8_t*, int32_t, uint32_t, uint32_t, const PALETTEENTRY*) override {}
    uint32_t openAudio() override { return 0; }
    void closeAudio() override {}
    void lockAudio() override {}
    void unlockAudio() override {}
    void messageBox(const char*, const char*) override {}
    void debugOutput(const char*) override {}

private:
    uint32_t clock_ = 0;
};

NoBackend noBackend;
Backend* currentBackend = &noBackend;

}  // namespace

void setBackend(Backend* backend) { currentBackend = backend ? backend : &noBackend; }
Backend& backend() { return *currentBackend; }

}  // namespace plat
