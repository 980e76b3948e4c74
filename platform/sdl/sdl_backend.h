// The real backend: one SDL window that takes the whole desktop, the
// keyboard, focus and close requests turned into window messages, the frame
// shown by a Presenter (present.h) and the sound card pulling from the mixer
// (audio.h).
//
// Full screen or a window, the scaling and the volume are this machine's
// settings (controls/settings.h, handed over before the window opens);
// GRINDLOR_WINDOWED=1 (or a whole scale factor, 2, 3 ...) starts in a window
// and GRINDLOR_SCALE scales as it says, whatever they say. Alt+Enter
// switches between full screen and a window while playing, and the choice
// is written back to the settings file. A scale too large for the screen is
// brought down to the largest that fits.
//
// When the window or the whole display goes away from outside (x11_watch.h)
// the game is closed the normal way, and nothing more is asked of the
// window or the display: SDL's own teardown of them would wait for answers
// that never come.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <SDL.h>

#include "controls/screen.h"
#include "controls/settings.h"
#include "controls/translate.h"
#include "platform/sdl/audio.h"
#include "platform/sdl/pads.h"
#include "platform/sdl/present.h"
#include "platform/soft/backend.h"
#include "platform/soft/driver.h"
#include "platform/soft/message_post.h"

namespace plat::sdl {

class SdlBackend : public Backend, private Driver::Backend {
public:
    SdlBackend();
    ~SdlBackend() override;

    // Closes the audio device and the window; later calls find nothing open.
    void shutdown();
    // The window or the display went away from outside; then SDL's video
    // must be left as it is (SDL_Quit would try to take the window down).
    bool displayAbandoned() const { return abandoned_; }
    SDL_Window* sdlWindow() const { return sdlWindow_; }
    // The players' keys and gamepads through these bindings (controls/),
    // pads with the extra mappings of `padMappings` when it is there. Until
    // this is called every key goes to the game as its own code and no pad
    // is read (a demo watched: its keys steer the playback).
    void useControls(const controls::Bindings& bindings, const std::string& padMappings);
    // Opens the controls screen over the picture; the game's keys are the
    // screen's until it is left, and it saves to `settingsPath`.
    void openControlsScreen(const std::string& settingsPath);
    // This machine's settings, before the window opens; GRINDLOR_WINDOWED
    // and GRINDLOR_SCALE, when set, win over them for this run. They are
    // saved into `settingsPath` (never, when it is empty).
    void useMachineSettings(const controls::MachineSettings& settings,
                            const std::string& settingsPath);
    // At once, and kept as this machine's choice: the sound card's volume
    // (0, silent, to 100 %), how the picture is scaled, full screen or a
    // window. Written to the settings file by saveMachineSettings() alone.
    void setVolume(int percent);
    void setScaling(Scaling scaling);
    void setFullscreen(bool fullscreen);
    bool fullscreen() const { return fullscreen_; }
    // The settings chosen (a GRINDLOR_ variable's override aside).
    const controls::MachineSettings& machineSettings() const { return chosen_; }
    // Writes the settings chosen into the settings file, every other line
    // of it kept; nothing when it has them already. False, with one line on
    // standard error, when it cannot be done; the game goes on.
    bool saveMachineSettings();
    const controls::Translator& translator() const { return translator_; }
    const controls::ControlsScreen* controlsScreen() const { return screen_.get(); }
    // The calendar's seconds the game reads (and seeds its mazes from),
    // fixed instead of the clock's: a run recorded or played back.
    void fixCalendar(uint32_t seconds) {
        calendarFixed_ = true;
        calendarSeconds_ = seconds;
    }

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
    // What the driver may ask while it holds the game.
    void pump(uint32_t milliseconds) override;
    void show() override;
    void holdSound(bool held) override;
    uint32_t backendMilliseconds() override;

    void handleEvent(const SDL_Event& event);
    void handleWindowEvent(const SDL_WindowEvent& event);
    void handleKey(const SDL_KeyboardEvent& event);
    void handlePad(const PadEvent& event);
    // A pad's button the driver's menu takes (platform/soft/driver.h); true
    // when it did, and for the release of one it took.
    bool padForMenu(const PadEvent& event);
    // Whether a player has the pad's `button` for an action.
    bool padButtonBound(int button) const;
    // Posts what the translation gave, as key messages (system ones when
    // `system`).
    void postKeys(bool system, bool alt);
    // What is drawn over the picture.
    Overlay overlay() const;
    bool screenOpen() const { return screen_ != nullptr && screen_->open(); }
    // After the screen had a key or pad: when it was just left, its
    // bindings (when saved) take over.
    void screenChanged();
    // Hands the game a message through the driver (message_post.h).
    void post(uint32_t message, uintptr_t wParam, intptr_t lParam);
    // The backend's events of a driver's pump(), while it holds the game.
    void pumpEvents(uint32_t milliseconds);
    void handleMouseButton(const SDL_MouseButtonEvent& event);
    // Shows the pointer while the driver's menu is up, hides it otherwise.
    void showPointer();
    // Alt+Enter: the other of full screen and a window, remembered.
    void toggleFullscreen();
    void switchFullscreen(bool fullscreen);
    int windowScale();
    // Whether the window or the display went away (found out after a call
    // into SDL); the first time, the game is told to close.
    bool checkDisplayLost();
    // Says on standard error why there is no display.
    static void noDisplay(const char* reason);

    HWND window_ = nullptr;
    bool calendarFixed_ = false;
    uint32_t calendarSeconds_ = 0;
    MessagePost messagePost_;

    SDL_Window* sdlWindow_ = nullptr;
    bool videoStarted_ = false;
    bool fullscreen_ = true;
    bool windowedByEnvironment_ = false;  // GRINDLOR_WINDOWED
    bool scaledByEnvironment_ = false;    // GRINDLOR_SCALE
    controls::MachineSettings chosen_;    // this machine's settings, as chosen
    controls::MachineSettings saved_;     // as the settings file has them
    std::string settingsPath_;
    int windowScale_ = 0;  // scale of the windowed mode; 0 picks the largest that fits
    bool scaleReduced_ = false;  // said once that the asked scale does not fit
    bool active_ = false;  // the window has the focus
    bool pointerShown_ = false;
    bool focusMissed_ = false;  // it had the focus before the game had a window
    bool abandoned_ = false;  // the window or display went away from outside

    // Keys whose press went out as a system key, or not at all (Alt+Enter),
    // so their release goes the same way.
    bool pressedAsSystem_[SDL_NUM_SCANCODES] = {};
    bool swallowed_[SDL_NUM_SCANCODES] = {};
    // Keys pressed while the controls screen was open: their releases are its.
    bool pressedOnScreen_[SDL_NUM_SCANCODES] = {};
    // Keys the driver took as themselves (a menu's): their releases are its.
    bool pressedForDriver_[SDL_NUM_SCANCODES] = {};
    std::vector<uint32_t> padButtonsForDriver_;  // pad * SDL_CONTROLLER_BUTTON_MAX + button

    bool translating_ = false;
    controls::Translator translator_;
    controls::KeyMessages translated_;
    std::string padMappings_;
    Pads pads_;
    std::vector<PadEvent> padEvents_;
    std::unique_ptr<controls::ControlsScreen> screen_;
    bool screenClosed_ = false;

    Presenter presenter_;
    AudioOutput audio_;
};

}  // namespace plat::sdl
