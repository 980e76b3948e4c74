// The real backend: one SDL window that takes the whole desktop, the
// keyboard, focus and close requests turned into window messages, and the
// sound card pulling from the mixer.
//
// GRINDLOR_WINDOWED=1 (or a whole scale factor, 2, 3 ...) starts in a window
// instead of full screen; Alt+Enter switches between the two while playing.
#pragma once

#include <cstdint>
#include <vector>

#include <SDL.h>

#include "platform/soft/backend.h"
#include "platform/sdl/frame.h"

namespace plat::sdl {

class SdlBackend : public Backend {
public:
    SdlBackend();
    ~SdlBackend() override;

    // Closes the audio device and the window; later calls find nothing open.
    void shutdown();
    SDL_Window* sdlWindow() const { return sdlWindow_; }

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
    void messageBox(const char* caption, const char* text) override;
    void debugOutput(const char* text) override;

private:
    void handleEvent(const SDL_Event& event);
    void handleWindowEvent(const SDL_WindowEvent& event);
    void handleKey(const SDL_KeyboardEvent& event);
    void post(uint32_t message, uintptr_t wParam, intptr_t lParam);
    void toggleFullscreen();
    void updateScaling();
    void flushFrame();
    void upload();
    void render();
    void renderDirect();
    int windowScale() const;
    static void audioCallback(void* self, Uint8* stream, int length);

    HWND window_ = nullptr;
    uint64_t posted_ = 0;  // messages posted so far, so a wait knows when to stop

    SDL_Window* sdlWindow_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    // Without a renderer the frame is drawn into the window's own pixels.
    bool directSurface_ = false;
    SDL_Surface* staging_ = nullptr;  // for shrinking, when the window is too small
    bool clearSurface_ = true;        // the window's pixels need a full repaint
    bool modeSet_ = false;            // the frame size is known and there is somewhere to draw
    bool videoStarted_ = false;
    bool fullscreen_ = true;
    int windowScale_ = 0;  // scale of the windowed mode; 0 picks the largest that fits
    bool active_ = false;

    // The frame the game last handed over, shown at the next look for
    // messages, so a palette change and the flip after it make one picture.
    uint32_t frameWidth_ = 0;
    uint32_t frameHeight_ = 0;
    std::vector<uint8_t> pending_;
    PALETTEENTRY pendingPalette_[256] = {};
    bool pendingHasPalette_ = false;
    bool dirty_ = false;
    // What the window shows, to skip sending an unchanged picture again.
    std::vector<uint8_t> shown_;
    PALETTEENTRY shownPalette_[256] = {};
    bool shownHasPalette_ = false;
    bool haveFrame_ = false;  // shown_ holds a frame that was drawn
    // Drawing into the window's own pixels, only what changed since the
    // last frame is converted and sent: a match changes a few bands a tick.
    static constexpr size_t MAX_CHANGED_RECTS = 16;
    FrameRect changed_[MAX_CHANGED_RECTS] = {};
    size_t changedCount_ = 0;  // 0: the next drawing takes the whole frame
    // The window pixels last drawn into: SDL makes them anew when the window
    // changes size, and then everything is drawn again.
    struct DrawnSurface {
        const SDL_Surface* surface;
        const void* pixels;
        int width, height, pitch;
        bool operator==(const DrawnSurface&) const = default;
    };
    DrawnSurface drawnSurface_ = {};

    // Keys whose press went out as a system key, or not at all (Alt+Enter),
    // so their release goes the same way.
    bool pressedAsSystem_[SDL_NUM_SCANCODES] = {};
    bool swallowed_[SDL_NUM_SCANCODES] = {};

    SDL_AudioDeviceID audioDevice_ = 0;
    bool audioRunning_ = false;
};

}  // namespace plat::sdl
