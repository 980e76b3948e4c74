#include "platform/sdl/sdl_backend.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/sdl/keys.h"
#include "platform/sdl/x11_watch.h"
#include "platform/soft/faults.h"
#include "platform/window.h"

namespace plat::sdl {
namespace {

constexpr uint32_t MAX_FRAME_SIDE = 4096;
// Beyond any screen; keeps the window's size arithmetic far from overflowing.
constexpr long MAX_WINDOW_SCALE = 1000;
// Room left for the title bar and panels the desktop puts around a window.
constexpr int WINDOW_FRAME_ROOM = 64;
// The largest scale when the screen's size cannot be read.
constexpr int BLIND_WINDOW_SCALE = 8;

bool isFallbackDriver(const char* driver) {
    return driver != nullptr &&
           (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
}

// The key message's extra data as the window system gives it: a repeat
// count of 1, Alt held (for a system key), the key's previous state and the
// transition.
intptr_t keyData(bool down, bool repeat, bool alt) {
    uint32_t data = 1;
    if (alt) data |= 1u << 29;
    if (!down) data |= (1u << 30) | (1u << 31);
    else if (repeat) data |= 1u << 30;
    return static_cast<intptr_t>(static_cast<int32_t>(data));
}

Scaling scalingOf(controls::PictureScaling scaling) {
    switch (scaling) {
        case controls::PictureScaling::whole: return Scaling::Whole;
        case controls::PictureScaling::fit: return Scaling::Fit;
        case controls::PictureScaling::standard: break;
    }
    return Scaling::Standard;
}

controls::PictureScaling pictureScalingOf(Scaling scaling) {
    switch (scaling) {
        case Scaling::Whole: return controls::PictureScaling::whole;
        case Scaling::Fit: return controls::PictureScaling::fit;
        case Scaling::Standard: break;
    }
    return controls::PictureScaling::standard;
}

static_assert(controls::HIGHLIGHT == OVERLAY_INVERSE,
              "the controls screen lights its text with the overlay's own mark");

}  // namespace

SdlBackend::SdlBackend() {
    // How the sound server and the desktop name the game.
    SDL_SetHint(SDL_HINT_APP_NAME, "Grindlor");
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_STREAM_ROLE, "game");
    if (const char* windowed = std::getenv("GRINDLOR_WINDOWED")) {
        const long scale = std::strtol(windowed, nullptr, 10);
        if (scale > 0) {
            fullscreen_ = false;
            windowedByEnvironment_ = true;
            windowScale_ = static_cast<int>(std::min(scale, MAX_WINDOW_SCALE));
        }
    }
    if (const char* word = std::getenv("GRINDLOR_SCALE"); word != nullptr && *word != '\0') {
        // A word it does not take is the standard way, as said.
        scaledByEnvironment_ = true;
        Scaling scaling = Scaling::Standard;
        if (scalingNamed(word, scaling)) {
            presenter_.setScaling(scaling);
        } else {
            // The value itself is not repeated: it may hold anything.
            std::fputs("Grindlor: GRINDLOR_SCALE is neither \"whole\" nor \"fit\"; whole "
                       "factors are used where the picture fits twice over, else the largest "
                       "size that fits\n",
                       stderr);
            std::fflush(stderr);
        }
    }
}

SdlBackend::~SdlBackend() { shutdown(); }

void SdlBackend::shutdown() {
    closeAudio();
    closeDisplay();
}

void SdlBackend::useControls(const controls::Bindings& bindings, const std::string& padMappings) {
    translating_ = true;
    translator_ = controls::Translator(bindings);
    padMappings_ = padMappings;
    if (videoStarted_) pads_.open(padMappings_);
}

void SdlBackend::useMachineSettings(const controls::MachineSettings& settings,
                                    const std::string& settingsPath) {
    settingsPath_ = settingsPath;
    chosen_ = saved_ = settings;
    if (!windowedByEnvironment_) switchFullscreen(settings.fullscreen);
    if (!scaledByEnvironment_) {
        presenter_.setScaling(scalingOf(settings.scaling));
        if (sdlWindow_ != nullptr) presenter_.windowChanged();
    }
    audio_.setVolume(settings.volume);
}

void SdlBackend::setVolume(int percent) {
    chosen_.volume = std::clamp(percent, 0, controls::MAX_VOLUME);
    audio_.setVolume(chosen_.volume);
}

void SdlBackend::setScaling(Scaling scaling) {
    chosen_.scaling = pictureScalingOf(scaling);
    presenter_.setScaling(scaling);
    if (sdlWindow_ != nullptr && !abandoned_) presenter_.windowChanged();
}

void SdlBackend::setFullscreen(bool fullscreen) {
    chosen_.fullscreen = fullscreen;
    switchFullscreen(fullscreen);
}

bool SdlBackend::saveMachineSettings() {
    if (settingsPath_.empty()) return false;
    if (chosen_ == saved_) return true;
    controls::SaveFault fault;
    if (!controls::saveMachineSettings(settingsPath_, chosen_, fault)) {
        std::fprintf(stderr, "Grindlor: this machine's settings are not saved: %s\n",
                     fault.text().c_str());
        std::fflush(stderr);
        return false;
    }
    saved_ = chosen_;
    return true;
}

void SdlBackend::openControlsScreen(const std::string& settingsPath) {
    screen_ = std::make_unique<controls::ControlsScreen>(translator_.bindings(), settingsPath);
    screen_->setPads(translator_.pads());
    screenClosed_ = false;
}

Overlay SdlBackend::overlay() const {
    if (screenOpen()) {
        Overlay panel;
        panel.add(screen_->text(), OverlayPlace::middle);
        return panel;
    }
    return driver() != nullptr ? driver()->scene() : Overlay{};
}

void SdlBackend::screenChanged() {
    if (screen_ == nullptr || screen_->open() || screenClosed_) return;
    screenClosed_ = true;
    if (screen_->state() != controls::ControlsScreen::State::saved) return;
    translated_.clear();
    translator_.setBindings(screen_->bindings(), translated_);
    postKeys(false, false);
}

uint32_t SdlBackend::backendMilliseconds() { return static_cast<uint32_t>(SDL_GetTicks64()); }

uint32_t SdlBackend::tickCount() {
    const uint32_t now = backendMilliseconds();
    return driver() != nullptr ? driver()->clock(now) : now;
}

void SdlBackend::idle() {
    if (driver() == nullptr || !driver()->idle()) SDL_Delay(1);
}

uint32_t SdlBackend::calendarSeconds() {
    return calendarFixed_ ? calendarSeconds_ : static_cast<uint32_t>(std::time(nullptr));
}

void SdlBackend::pollEvents(bool wait) {
    if (abandoned_) {
        // The close went out when the loss was found; nothing more comes.
        if (wait) SDL_Delay(10);
        return;
    }
    if (messagePost_.beginLook(window_, driver(), *this, wait)) wait = false;
    if (focusMissed_) {
        focusMissed_ = false;
        if (!active_) {
            active_ = true;
            post(WM_ACTIVATEAPP, 1, 0);
            wait = false;
        }
    }
    if (driver() != nullptr && driver()->fast()) {
        // Running ahead: the backend's events still count (the keys that
        // steer a playback), the frames do not.
        SDL_Event event;
        while (SDL_PollEvent(&event)) handleEvent(event);
        checkDisplayLost();
        return;
    }
    showPointer();
    presenter_.setOverlay(overlay());
    presenter_.flush();
    if (checkDisplayLost() || !videoStarted_) return;  // no window, so nothing can ever arrive
    SDL_Event event;
    if (!wait) {
        while (SDL_PollEvent(&event)) handleEvent(event);
        if (!checkDisplayLost()) presenter_.flush();
        checkDisplayLost();
        return;
    }
    const uint64_t before = messagePost_.posted();
    for (;;) {
        while (SDL_PollEvent(&event)) handleEvent(event);
        if (checkDisplayLost()) return;
        presenter_.flush();
        if (checkDisplayLost() || messagePost_.posted() != before || !videoStarted_) return;
        // A wait with an end: a connection that breaks inside it leaves
        // nothing to wake up for.
        if (!x11::waitForInput(100) && SDL_WaitEventTimeout(&event, 100) != 0) handleEvent(event);
    }
}

bool SdlBackend::checkDisplayLost() {
    if (abandoned_) return true;
    const x11::Loss loss = x11::loss();
    if (loss == x11::Loss::none) return false;
    abandoned_ = true;
    presenter_.abandon();
    std::fprintf(stderr, "%s\n", x11::lossMessage(loss));
    std::fflush(stderr);
    // Ended as a window closed by its user is: the game's window procedure
    // gets the close, destroys its window and releases everything.
    post(WM_CLOSE, 0, 0);
    return true;
}

bool SdlBackend::windowShown(HWND window) {
    window_ = window;
    // A window opened before the game had one (the online lobby) may have
    // the focus already: its activation, which had no game to go to, goes
    // at the next look, as the focus event would have.
    if (active_) {
        active_ = false;
        focusMissed_ = true;
    }
    return false;  // activation comes with the focus event, once the window has it
}

void SdlBackend::windowDestroyed(HWND window) {
    if (window == window_) window_ = nullptr;
    closeDisplay();
}

bool SdlBackend::openDisplay() {
    if (sdlWindow_ != nullptr) return true;
    if (abandoned_) {
        noDisplay("the display went away earlier");
        return false;
    }
    if (!videoStarted_) {
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
        // The tick paces the game; a fast monitor must not change its speed.
        SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
        SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
        // Closing the window becomes one WM_CLOSE, not a second one from SDL_QUIT.
        SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            noDisplay(SDL_GetError());
            return false;
        }
        // With no display SDL quietly falls back to drawing into memory; a
        // game nobody can see has no display unless that was asked for.
        const char* driver = SDL_GetCurrentVideoDriver();
        const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
        if (isFallbackDriver(driver) && (asked == nullptr || std::strstr(asked, driver) == nullptr)) {
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            // SDL's last error says nothing useful then: it fell back quietly.
            const char* x = std::getenv("DISPLAY");
            char reason[256];
            if (x == nullptr || *x == '\0') {
                std::snprintf(reason, sizeof reason, "DISPLAY is not set");
            } else {
                std::snprintf(reason, sizeof reason, "the X display \"%.100s\" could not be opened",
                              x);
            }
            noDisplay(reason);
            return false;
        }
        videoStarted_ = true;
        if (translating_) pads_.open(padMappings_);
    }
    const int scale = windowScale();
    SDL_Rect place{SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                   static_cast<int>(presenter_.frameWidth()) * scale,
                   static_cast<int>(presenter_.frameHeight()) * scale};
    // Made at the desktop's size from the start: without a window manager an
    // X window keeps its first size whatever full-screen state SDL gives it.
    if (fullscreen_) SDL_GetDisplayBounds(0, &place);
    // Resizable: the picture is fitted to whatever size it is given.
    const Uint32 flags =
        SDL_WINDOW_RESIZABLE | (fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    // Ready for OpenGL from the start, so the renderer need not make the
    // window again (a second window flashing up at start-up).
    sdlWindow_ = SDL_CreateWindow("Grindlor", place.x, place.y, place.w, place.h,
                                  flags | SDL_WINDOW_OPENGL);
    if (sdlWindow_ == nullptr) {
        sdlWindow_ = SDL_CreateWindow("Grindlor", place.x, place.y, place.w, place.h, flags);
    }
    if (sdlWindow_ == nullptr) {
        noDisplay(SDL_GetError());
        closeDisplay();
        return false;
    }
    x11::watch(sdlWindow_);
    if (!presenter_.open(sdlWindow_)) {
        noDisplay(SDL_GetError());
        closeDisplay();
        return false;
    }
    SDL_ShowCursor(SDL_DISABLE);
    SDL_StopTextInput();
    SDL_EventState(SDL_MOUSEMOTION, SDL_IGNORE);
    presenter_.windowChanged();
    SDL_RaiseWindow(sdlWindow_);
    return !checkDisplayLost();
}

void SdlBackend::noDisplay(const char* reason) {
    std::fprintf(stderr, "Grindlor: no display to show the game on: %s\n",
                 reason != nullptr && *reason != '\0' ? reason : "SDL gave no reason");
    std::fflush(stderr);
}

bool SdlBackend::setDisplayMode(uint32_t width, uint32_t height, uint32_t bitsPerPixel) {
    if (sdlWindow_ == nullptr || checkDisplayLost() || bitsPerPixel != 8 || width == 0 ||
        height == 0 || width > MAX_FRAME_SIDE || height > MAX_FRAME_SIDE) {
        return false;
    }
    const bool resized = width != presenter_.frameWidth() || height != presenter_.frameHeight();
    if (!presenter_.setFrameSize(width, height)) return false;
    if (resized && !fullscreen_) {
        const int scale = windowScale();
        SDL_SetWindowSize(sdlWindow_, static_cast<int>(width) * scale, static_cast<int>(height) * scale);
    }
    presenter_.windowChanged();
    return true;
}

void SdlBackend::closeDisplay() {
    // Whatever the server said last is read first: a window already gone
    // must not be taken down through SDL.
    if (sdlWindow_ != nullptr && !abandoned_) {
        SDL_PumpEvents();
        checkDisplayLost();
    }
    if (abandoned_) {
        // Left to the end of the process, when the server lets go of it:
        // SDL 2.26 takes a shown window down by waiting for the server to
        // say it is unmapped, which never comes from a gone window or a
        // broken connection. The video subsystem stays up for the same
        // reason (main leaves out SDL_Quit then).
        presenter_.abandon();
        sdlWindow_ = nullptr;
        active_ = false;
        videoStarted_ = false;
        return;
    }
    x11::unwatch();
    presenter_.close();
    if (sdlWindow_ != nullptr) SDL_DestroyWindow(sdlWindow_);
    sdlWindow_ = nullptr;
    active_ = false;
    pads_.close();
    if (videoStarted_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    videoStarted_ = false;
}

void SdlBackend::present(const uint8_t* pixels, int32_t pitch, uint32_t width, uint32_t height,
                         const PALETTEENTRY* palette) {
    presenter_.hold(pixels, pitch, width, height, palette);
}

int SdlBackend::windowScale() {
    SDL_Rect bounds{};
    const int display = sdlWindow_ != nullptr ? SDL_GetWindowDisplayIndex(sdlWindow_) : 0;
    const int width = static_cast<int>(presenter_.frameWidth());
    const int height = static_cast<int>(presenter_.frameHeight());
    if (SDL_GetDisplayUsableBounds(display < 0 ? 0 : display, &bounds) != 0) {
        return windowScale_ > 0 ? std::min(windowScale_, BLIND_WINDOW_SCALE) : 1;
    }
    const int fits =
        std::max(std::min(bounds.w / width, (bounds.h - WINDOW_FRAME_ROOM) / height), 1);
    if (windowScale_ == 0) return fits;
    if (windowScale_ <= fits) return windowScale_;
    // A window larger than the screen would lie partly off it, its title
    // bar out of reach.
    if (!scaleReduced_) {
        scaleReduced_ = true;
        std::fprintf(stderr,
                     "Grindlor: GRINDLOR_WINDOWED=%d makes a %lld x %lld window, larger than the "
                     "screen's usable %d x %d; scale %d is used instead\n",
                     windowScale_, static_cast<long long>(width) * windowScale_,
                     static_cast<long long>(height) * windowScale_, bounds.w, bounds.h, fits);
        std::fflush(stderr);
    }
    return fits;
}

void SdlBackend::toggleFullscreen() {
    if (sdlWindow_ == nullptr) return;
    setFullscreen(!fullscreen_);
    saveMachineSettings();
}

void SdlBackend::switchFullscreen(bool fullscreen) {
    if (fullscreen == fullscreen_) return;
    fullscreen_ = fullscreen;
    // Before the window opens, openDisplay makes it so; a window gone from
    // outside is asked nothing.
    if (sdlWindow_ == nullptr || abandoned_) return;
    if (!fullscreen) {
        SDL_SetWindowFullscreen(sdlWindow_, 0);
        const int scale = windowScale();
        SDL_SetWindowSize(sdlWindow_, static_cast<int>(presenter_.frameWidth()) * scale,
                          static_cast<int>(presenter_.frameHeight()) * scale);
        SDL_SetWindowPosition(sdlWindow_, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    } else {
        SDL_Rect desktop{};
        const int display = SDL_GetWindowDisplayIndex(sdlWindow_);
        if (SDL_GetDisplayBounds(display < 0 ? 0 : display, &desktop) == 0) {
            SDL_SetWindowPosition(sdlWindow_, desktop.x, desktop.y);
            SDL_SetWindowSize(sdlWindow_, desktop.w, desktop.h);
        }
        SDL_SetWindowFullscreen(sdlWindow_, SDL_WINDOW_FULLSCREEN_DESKTOP);
    }
    presenter_.windowChanged();
}

void SdlBackend::post(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    messagePost_.post(window_, driver(), message, wParam, lParam);
}

void SdlBackend::pump(uint32_t milliseconds) {
    // The driver holds the game: no tick comes before its look ends, so
    // nothing waits for one (a paused playback's keys), and what was held
    // goes now.
    const MessagePost::Pumping pumping(messagePost_, window_, driver());
    pumpEvents(milliseconds);
}

void SdlBackend::pumpEvents(uint32_t milliseconds) {
    if (checkDisplayLost() || !videoStarted_) {
        SDL_Delay(milliseconds);
        return;
    }
    SDL_Event event;
    // On X11 the wait is on the game's own connection, as in the frame loop:
    // SDL's wait would send a wakeup to the window over its second
    // connection when a key arrives, and one that the server takes after the
    // window has closed on that key fails there, found only when SDL closes
    // that connection, past the watch, where it ends the process.
    if (x11::waitForInput(static_cast<int>(milliseconds))) {
        while (SDL_PollEvent(&event)) handleEvent(event);
    } else if (SDL_WaitEventTimeout(&event, static_cast<int>(milliseconds)) != 0) {
        handleEvent(event);
        while (SDL_PollEvent(&event)) handleEvent(event);
    }
    checkDisplayLost();
}

void SdlBackend::showPointer() {
    // The game hides the pointer; over a menu it is there to click with.
    const bool wanted = driver() != nullptr && driver()->backendMenuOpen() && !screenOpen();
    if (wanted == pointerShown_ || sdlWindow_ == nullptr) return;
    pointerShown_ = wanted;
    SDL_ShowCursor(wanted ? SDL_ENABLE : SDL_DISABLE);
}

void SdlBackend::show() {
    if (abandoned_) return;
    showPointer();
    presenter_.setOverlay(overlay());
    presenter_.flush();
}

void SdlBackend::holdSound(bool held) { audio_.hold(held); }

void SdlBackend::handleEvent(const SDL_Event& event) {
    // Nothing that was still queued is acted on once the window is gone.
    if (checkDisplayLost()) return;
    switch (event.type) {
    case SDL_QUIT:
        post(WM_CLOSE, 0, 0);
        break;
    case SDL_WINDOWEVENT:
        handleWindowEvent(event.window);
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        handleKey(event.key);
        break;
    case SDL_MOUSEBUTTONDOWN:
        handleMouseButton(event.button);
        break;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
        presenter_.rendererReset();
        break;
    default:
        padEvents_.clear();
        if (translating_ && pads_.handle(event, padEvents_))
            for (const PadEvent& pad : padEvents_) handlePad(pad);
        break;
    }
}

bool SdlBackend::padButtonBound(int button) const {
    for (const controls::PlayerBindings& player : translator_.bindings().players)
        for (const std::vector<int>& inputs : player.padInputs)
            if (std::find(inputs.begin(), inputs.end(), button) != inputs.end()) return true;
    return false;
}

bool SdlBackend::padForMenu(const PadEvent& event) {
    if (event.kind != PadEvent::button || driver() == nullptr) return false;
    const uint32_t id = event.pad * SDL_CONTROLLER_BUTTON_MAX + static_cast<uint32_t>(event.number);
    if (!event.down) {
        // A button goes up where it went down.
        const auto taken = std::find(padButtonsForDriver_.begin(), padButtonsForDriver_.end(), id);
        if (taken == padButtonsForDriver_.end()) return false;
        padButtonsForDriver_.erase(taken);
        return true;
    }
    uint32_t key = 0;
    const bool menu = driver()->backendMenuOpen();
    switch (event.number) {
        case SDL_CONTROLLER_BUTTON_DPAD_UP: key = menu ? VK_UP : 0; break;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN: key = menu ? VK_DOWN : 0; break;
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT: key = menu ? VK_LEFT : 0; break;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: key = menu ? VK_RIGHT : 0; break;
        case SDL_CONTROLLER_BUTTON_A: key = menu ? VK_RETURN : 0; break;
        case SDL_CONTROLLER_BUTTON_B: key = menu ? VK_ESCAPE : 0; break;
        // Back (Select) opens the menu, as Esc does, unless a player has it
        // for an action; Start stays the new match.
        case SDL_CONTROLLER_BUTTON_BACK: key = padButtonBound(event.number) ? 0 : VK_ESCAPE; break;
        default: break;
    }
    if (key == 0 || !driver()->backendKey(key, true, false)) return false;
    padButtonsForDriver_.push_back(id);
    return true;
}

void SdlBackend::handlePad(const PadEvent& event) {
    translated_.clear();
    if (!screenOpen() && padForMenu(event)) return;
    switch (event.kind) {
        case PadEvent::added: translator_.padAdded(event.pad, event.guid, event.name); break;
        case PadEvent::removed: translator_.padRemoved(event.pad, translated_); break;
        case PadEvent::button:
            if (screenOpen()) screen_->padButton(event.pad, event.number, event.down);
            else translator_.padButton(event.pad, event.number, event.down, translated_);
            break;
        case PadEvent::axis:
            if (screenOpen()) screen_->padAxis(event.pad, event.number, event.value);
            else translator_.padAxis(event.pad, event.number, event.value, translated_);
            break;
    }
    if (screen_ != nullptr) screen_->setPads(translator_.pads());
    postKeys(false, false);
    screenChanged();
}

void SdlBackend::postKeys(bool system, bool alt) {
    for (const controls::KeyMessage& m : translated_) {
        const uint32_t message = m.down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN)
                                        : (system ? WM_SYSKEYUP : WM_KEYUP);
        post(message, m.virtualKey, keyData(m.down, m.repeat, system && alt));
    }
    translated_.clear();
}

void SdlBackend::handleWindowEvent(const SDL_WindowEvent& event) {
    switch (event.event) {
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        if (!active_) {
            active_ = true;
            post(WM_ACTIVATEAPP, 1, 0);
        }
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        if (active_) {
            active_ = false;
            // Another program has the screen now: as with a real display
            // handed over, what lived in display memory (the screen and its
            // back buffer) is gone when the game comes back.
            if (fullscreen_ && (driver() == nullptr || driver()->backendLosesSurfaces())) {
                loseAllSurfaces();
                if (driver() != nullptr) driver()->backendLostSurfaces();
            }
            post(WM_ACTIVATEAPP, 0, 0);
        }
        break;
    case SDL_WINDOWEVENT_CLOSE:
        post(WM_CLOSE, 0, 0);
        break;
    case SDL_WINDOWEVENT_ENTER:
        post(WM_SETCURSOR, reinterpret_cast<uintptr_t>(window_),
             HTCLIENT | static_cast<intptr_t>(WM_MOUSEMOVE << 16));
        break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_EXPOSED:
        presenter_.windowChanged();
        break;
    default:
        break;
    }
}

void SdlBackend::handleMouseButton(const SDL_MouseButtonEvent& event) {
    // A menu's item clicked.
    uint32_t x = 0;
    uint32_t y = 0;
    if (active_ && event.button == SDL_BUTTON_LEFT && driver() != nullptr && !screenOpen() &&
        presenter_.frameAt(event.x, event.y, x, y) && driver()->backendClick(x, y))
        return;
    // A click on the window while another has the keyboard takes it back.
    // A window manager would do that itself; without one (it went away, or
    // there never was one) the focus stays wherever it fell, often the root
    // window, and the game would wait for ever.
    if (active_ || sdlWindow_ == nullptr) return;
    SDL_RaiseWindow(sdlWindow_);
    SDL_SetWindowInputFocus(sdlWindow_);
}

void SdlBackend::handleKey(const SDL_KeyboardEvent& event) {
    const SDL_Scancode scancode = event.keysym.scancode;
    if (scancode < 0 || scancode >= SDL_NUM_SCANCODES) return;
    const SDL_Keycode key = event.keysym.sym;
    const uint32_t code = virtualKey(key, scancode);
    const uint32_t physical = static_cast<uint32_t>(scancode);
    const bool alt = (event.keysym.mod & KMOD_ALT) != 0;
    if (event.type == SDL_KEYDOWN) {
        // Alt+Enter belongs to the window, not the game.
        if (alt && (key == SDLK_RETURN || key == SDLK_KP_ENTER)) {
            swallowed_[scancode] = true;
            if (event.repeat == 0) toggleFullscreen();
            return;
        }
        if (screenOpen()) {
            pressedOnScreen_[scancode] = true;
            screen_->keyDown(physical, controlsKey(key, scancode), keyLabel(key, scancode));
            screenChanged();
            return;
        }
        if (driver() != nullptr && driver()->backendKey(code, true, event.repeat != 0)) {
            pressedForDriver_[scancode] = true;
            return;
        }
        const bool system = isSystemKey(key, event.keysym.mod);
        pressedAsSystem_[scancode] = system;
        if (!translating_) {
            post(system ? WM_SYSKEYDOWN : WM_KEYDOWN, code, keyData(true, event.repeat != 0, system && alt));
            return;
        }
        translator_.keyDown(physical, controlsKey(key, scancode), code, translated_);
        postKeys(system, alt);
        return;
    }
    if (swallowed_[scancode]) {
        swallowed_[scancode] = false;
        return;
    }
    if (pressedOnScreen_[scancode]) {
        pressedOnScreen_[scancode] = false;
        if (screen_ != nullptr) screen_->keyUp(physical);
        return;
    }
    if (pressedForDriver_[scancode]) {
        pressedForDriver_[scancode] = false;
        if (driver() != nullptr) driver()->backendKey(code, false, false);
        return;
    }
    // A key goes up the way it went down, so a bit the game set is always
    // cleared again, whatever happened to Alt in between.
    const bool system = pressedAsSystem_[scancode] || key == SDLK_LALT || key == SDLK_RALT;
    pressedAsSystem_[scancode] = false;
    if (!translating_) {
        post(system ? WM_SYSKEYUP : WM_KEYUP, code, keyData(false, false, system && alt));
        return;
    }
    translator_.keyUp(physical, controlsKey(key, scancode), code, translated_);
    postKeys(system, alt);
}

uint32_t SdlBackend::openAudio() { return audio_.open(); }

void SdlBackend::closeAudio() { audio_.close(); }

void SdlBackend::lockAudio() { audio_.lock(); }

void SdlBackend::unlockAudio() { audio_.unlock(); }

void SdlBackend::messageBox(const char* caption, const char* text) {
    // Standard error always: with no display the box cannot be shown at all.
    std::fprintf(stderr, "%s: %s\n", caption, text);
    std::fflush(stderr);
    // Not on a display that went away: a box there would wait for a click
    // that cannot come, or come up on a screen the game has left.
    if (!abandoned_) SDL_ShowSimpleMessageBox(0, caption, text, sdlWindow_);
}

void SdlBackend::debugOutput(const char* text) {
    std::fputs(text, stderr);
    std::fflush(stderr);
}

}  // namespace plat::sdl
