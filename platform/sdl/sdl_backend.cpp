#include "platform/sdl/sdl_backend.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/soft/faults.h"
#include "platform/soft/mixer.h"
#include "platform/sdl/frame.h"
#include "platform/sdl/keys.h"
#include "platform/window.h"

namespace plat::sdl {
namespace {

constexpr int AUDIO_RATE = 44100;
constexpr uint32_t MAX_FRAME_SIDE = 4096;
constexpr intptr_t HTCLIENT = 1;
constexpr uint32_t WM_MOUSEMOVE = 0x0200;

bool isFallbackDriver(const char* driver) {
    return driver != nullptr &&
           (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
}

// Whether an OpenGL renderer runs on a software rasteriser.
bool drawsOnProcessor(SDL_Renderer* renderer) {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer, &info) != 0 || info.name == nullptr ||
        std::strncmp(info.name, "opengl", 6) != 0 || SDL_GL_GetCurrentContext() == nullptr) {
        return false;
    }
    using GetString = const unsigned char* (*)(unsigned int);
    auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    if (getString == nullptr) return false;
    constexpr unsigned int GL_RENDERER_NAME = 0x1F01;
    const char* name = reinterpret_cast<const char*>(getString(GL_RENDERER_NAME));
    if (name == nullptr) return false;
    for (const char* software : {"llvmpipe", "softpipe", "Software Rasterizer", "SWR"}) {
        if (std::strstr(name, software) != nullptr) return true;
    }
    return false;
}

// The key message's extra data as the window system gives it: a repeat
// count of 1, Alt held, the key's previous state and the transition.
intptr_t keyData(const SDL_KeyboardEvent& event, bool system) {
    uint32_t data = 1;
    if (system && (event.keysym.mod & KMOD_ALT) != 0) data |= 1u << 29;
    if (event.type == SDL_KEYUP) data |= (1u << 30) | (1u << 31);
    else if (event.repeat != 0) data |= 1u << 30;
    return static_cast<intptr_t>(static_cast<int32_t>(data));
}

}  // namespace

SdlBackend::SdlBackend() {
    // How the sound server and the desktop name the game.
    SDL_SetHint(SDL_HINT_APP_NAME, "Grindlor");
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_STREAM_ROLE, "game");
    if (const char* windowed = std::getenv("GRINDLOR_WINDOWED")) {
        const int scale = std::atoi(windowed);
        if (scale > 0) {
            fullscreen_ = false;
            windowScale_ = std::min(scale, 8);
        }
    }
}

SdlBackend::~SdlBackend() { shutdown(); }

void SdlBackend::shutdown() {
    closeAudio();
    closeDisplay();
}

uint32_t SdlBackend::tickCount() { return static_cast<uint32_t>(SDL_GetTicks64()); }

void SdlBackend::idle() { SDL_Delay(1); }

uint32_t SdlBackend::calendarSeconds() { return static_cast<uint32_t>(std::time(nullptr)); }

void SdlBackend::pollEvents(bool wait) {
    flushFrame();
    if (!videoStarted_) return;  // no window, so nothing can ever arrive
    SDL_Event event;
    if (!wait) {
        while (SDL_PollEvent(&event)) handleEvent(event);
        flushFrame();
        return;
    }
    const uint64_t before = posted_;
    while (posted_ == before && videoStarted_) {
        if (SDL_WaitEvent(&event) == 0) return;
        handleEvent(event);
        while (SDL_PollEvent(&event)) handleEvent(event);
        flushFrame();
    }
}

bool SdlBackend::windowShown(HWND window) {
    window_ = window;
    return false;  // activation comes with the focus event, once the window has it
}

void SdlBackend::windowDestroyed(HWND window) {
    if (window == window_) window_ = nullptr;
    closeDisplay();
}

bool SdlBackend::openDisplay() {
    if (sdlWindow_ != nullptr) return true;
    if (!videoStarted_) {
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
        // The tick paces the game; a fast monitor must not change its speed.
        SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
        SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
        // Closing the window becomes one WM_CLOSE, not a second one from SDL_QUIT.
        SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
        // With no display SDL quietly falls back to drawing into memory; a
        // game nobody can see has no display unless that was asked for.
        const char* driver = SDL_GetCurrentVideoDriver();
        const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
        if (isFallbackDriver(driver) && (asked == nullptr || std::strstr(asked, driver) == nullptr)) {
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            return false;
        }
        videoStarted_ = true;
    }
    frameWidth_ = frameWidth_ != 0 ? frameWidth_ : 640;
    frameHeight_ = frameHeight_ != 0 ? frameHeight_ : 480;
    const int scale = windowScale();
    SDL_Rect place{SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                   static_cast<int>(frameWidth_) * scale, static_cast<int>(frameHeight_) * scale};
    // Made at the desktop's size from the start: without a window manager an
    // X window keeps its first size whatever full-screen state SDL gives it.
    if (fullscreen_) SDL_GetDisplayBounds(0, &place);
    const Uint32 flags = fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0;
    // Ready for OpenGL from the start, so the renderer need not make the
    // window again (a second window flashing up at start-up).
    sdlWindow_ = SDL_CreateWindow("Grindlor", place.x, place.y, place.w, place.h,
                                  flags | SDL_WINDOW_OPENGL);
    if (sdlWindow_ == nullptr) {
        sdlWindow_ = SDL_CreateWindow("Grindlor", place.x, place.y, place.w, place.h, flags);
    }
    if (sdlWindow_ != nullptr) {
        renderer_ = SDL_CreateRenderer(sdlWindow_, -1, SDL_RENDERER_ACCELERATED);
        // OpenGL drawn by the processor (a virtual display, no graphics
        // driver) costs several times what SDL's own pixel copy to the X
        // server does; a renderer the user asked for by name is kept.
        if (renderer_ != nullptr && SDL_GetHint(SDL_HINT_RENDER_DRIVER) == nullptr &&
            drawsOnProcessor(renderer_)) {
            SDL_DestroyRenderer(renderer_);
            renderer_ = nullptr;
        }
        // Then the frame goes straight into the window's own pixels, scaled
        // here, and only its rectangle is sent to the X server.
        if (renderer_ == nullptr) {
            SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
            directSurface_ = SDL_GetWindowSurface(sdlWindow_) != nullptr;
        }
    }
    if (renderer_ == nullptr && !directSurface_) {
        closeDisplay();
        return false;
    }
    SDL_ShowCursor(SDL_DISABLE);
    SDL_StopTextInput();
    SDL_EventState(SDL_MOUSEMOTION, SDL_IGNORE);
    render();
    SDL_RaiseWindow(sdlWindow_);
    return true;
}

bool SdlBackend::setDisplayMode(uint32_t width, uint32_t height, uint32_t bitsPerPixel) {
    if (sdlWindow_ == nullptr || bitsPerPixel != 8 || width == 0 || height == 0 ||
        width > MAX_FRAME_SIDE || height > MAX_FRAME_SIDE) {
        return false;
    }
    modeSet_ = false;
    if (texture_ != nullptr) SDL_DestroyTexture(texture_);
    texture_ = nullptr;
    if (staging_ != nullptr) SDL_FreeSurface(staging_);
    staging_ = nullptr;
    if (renderer_ != nullptr) {
        texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                     SDL_TEXTUREACCESS_STREAMING, static_cast<int>(width),
                                     static_cast<int>(height));
        if (texture_ == nullptr) return false;
        SDL_RenderSetLogicalSize(renderer_, static_cast<int>(width), static_cast<int>(height));
    } else {
        staging_ = SDL_CreateRGBSurfaceWithFormat(0, static_cast<int>(width),
                                                  static_cast<int>(height), 32,
                                                  SDL_PIXELFORMAT_ARGB8888);
        if (staging_ == nullptr) return false;
    }
    modeSet_ = true;
    const bool resized = width != frameWidth_ || height != frameHeight_;
    frameWidth_ = width;
    frameHeight_ = height;
    pending_.assign(static_cast<size_t>(width) * height, 0);
    shown_.assign(static_cast<size_t>(width) * height, 0);
    haveFrame_ = false;
    dirty_ = false;
    clearSurface_ = true;
    if (resized && !fullscreen_) {
        const int scale = windowScale();
        SDL_SetWindowSize(sdlWindow_, static_cast<int>(width) * scale, static_cast<int>(height) * scale);
    }
    updateScaling();
    render();
    return true;
}

void SdlBackend::closeDisplay() {
    if (texture_ != nullptr) SDL_DestroyTexture(texture_);
    if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
    if (staging_ != nullptr) SDL_FreeSurface(staging_);
    staging_ = nullptr;
    directSurface_ = false;
    modeSet_ = false;
    if (sdlWindow_ != nullptr) SDL_DestroyWindow(sdlWindow_);
    texture_ = nullptr;
    renderer_ = nullptr;
    sdlWindow_ = nullptr;
    haveFrame_ = false;
    dirty_ = false;
    active_ = false;
    drawnSurface_ = {};
    changedCount_ = 0;
    if (videoStarted_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    videoStarted_ = false;
}

void SdlBackend::present(const uint8_t* pixels, int32_t pitch, uint32_t width, uint32_t height,
                         const PALETTEENTRY* palette) {
    if (!modeSet_ || pixels == nullptr || width != frameWidth_ || height != frameHeight_) {
        return;
    }
    for (uint32_t y = 0; y < height; ++y) {
        std::memcpy(pending_.data() + static_cast<size_t>(y) * width,
                    pixels + static_cast<intptr_t>(y) * pitch, width);
    }
    pendingHasPalette_ = palette != nullptr;
    if (palette != nullptr) std::memcpy(pendingPalette_, palette, sizeof pendingPalette_);
    dirty_ = true;
}

void SdlBackend::flushFrame() {
    if (!dirty_ || !modeSet_) return;
    dirty_ = false;
    const bool samePalette =
        pendingHasPalette_ == shownHasPalette_ &&
        (!pendingHasPalette_ || std::memcmp(pendingPalette_, shownPalette_, sizeof shownPalette_) == 0);
    // A match with nobody moving shows the same picture tick after tick:
    // sending it to the screen again would only cost time.
    changedCount_ = 0;
    if (haveFrame_ && samePalette) {
        if (directSurface_ && !clearSurface_) {
            changedCount_ = changedRects(shown_.data(), pending_.data(), frameWidth_,
                                         frameHeight_, changed_, MAX_CHANGED_RECTS);
            if (changedCount_ == 0) return;
        } else if (pending_ == shown_) {
            return;
        }
    }
    shown_.swap(pending_);
    shownHasPalette_ = pendingHasPalette_;
    std::memcpy(shownPalette_, pendingPalette_, sizeof shownPalette_);
    upload();
}

void SdlBackend::upload() {
    if (!modeSet_ || shown_.empty()) return;
    if (directSurface_) {
        haveFrame_ = true;
        render();
        return;
    }
    uint32_t table[256];
    buildColorTable(shownHasPalette_ ? shownPalette_ : nullptr, table);
    void* target = nullptr;
    int targetPitch = 0;
    if (SDL_LockTexture(texture_, nullptr, &target, &targetPitch) != 0) return;
    convertFrame(shown_.data(), static_cast<int32_t>(frameWidth_), static_cast<uint32_t*>(target),
                 targetPitch / 4, frameWidth_, frameHeight_, 1, table);
    SDL_UnlockTexture(texture_);
    haveFrame_ = true;
    render();
}

void SdlBackend::render() {
    if (directSurface_) {
        renderDirect();
        return;
    }
    if (renderer_ == nullptr) return;
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    if (haveFrame_) SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    SDL_RenderPresent(renderer_);
}

void SdlBackend::renderDirect() {
    SDL_Surface* surface = SDL_GetWindowSurface(sdlWindow_);
    if (surface == nullptr) return;
    const int frameWidth = static_cast<int>(frameWidth_);
    const int frameHeight = static_cast<int>(frameHeight_);
    const int scale = frameWidth > 0 && frameHeight > 0
                          ? std::min(surface->w / frameWidth, surface->h / frameHeight)
                          : 0;
    const bool whole = scale >= 1 && surface->format->BytesPerPixel == 4;
    const DrawnSurface drawing{surface, surface->pixels, surface->w, surface->h, surface->pitch};
    const bool everything = clearSurface_ || !whole || !haveFrame_ || drawing != drawnSurface_;
    // Drawn whole, the frame is one rectangle of itself.
    const FrameRect frame{0, 0, frameWidth_, frameHeight_};
    const FrameRect* rects = everything || changedCount_ == 0 ? &frame : changed_;
    const size_t rectCount = rects == changed_ ? changedCount_ : 1;
    changedCount_ = 0;
    if (everything) SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    SDL_Rect sent[MAX_CHANGED_RECTS];
    int sentCount = 0;
    if (haveFrame_ && whole) {
        uint32_t table[256];
        const PALETTEENTRY* palette = shownHasPalette_ ? shownPalette_ : nullptr;
        for (int i = 0; i < 256; ++i) {
            table[i] = palette != nullptr ? SDL_MapRGB(surface->format, palette[i].peRed,
                                                       palette[i].peGreen, palette[i].peBlue)
                                          : SDL_MapRGB(surface->format, 0, 0, 0);
        }
        const int left = (surface->w - frameWidth * scale) / 2;
        const int top = (surface->h - frameHeight * scale) / 2;
        if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
        auto* first = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(surface->pixels) +
                                                  static_cast<intptr_t>(top) * surface->pitch) +
                      left;
        const int pitch = surface->pitch / 4;
        for (size_t i = 0; i < rectCount; ++i) {
            const FrameRect& rect = rects[i];
            convertFrame(shown_.data() + static_cast<size_t>(rect.top) * frameWidth_ + rect.left,
                         frameWidth,
                         first + static_cast<intptr_t>(rect.top) * scale * pitch +
                             static_cast<intptr_t>(rect.left) * scale,
                         pitch, rect.right - rect.left, rect.bottom - rect.top,
                         static_cast<uint32_t>(scale), table);
            sent[sentCount++] = {left + static_cast<int>(rect.left) * scale,
                                 top + static_cast<int>(rect.top) * scale,
                                 static_cast<int>(rect.right - rect.left) * scale,
                                 static_cast<int>(rect.bottom - rect.top) * scale};
        }
        if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    } else if (haveFrame_ && staging_ != nullptr) {
        // A screen smaller than the frame, or pixels of another size: SDL
        // converts and shrinks, keeping the frame's proportions.
        uint32_t table[256];
        buildColorTable(shownHasPalette_ ? shownPalette_ : nullptr, table);
        convertFrame(shown_.data(), frameWidth, static_cast<uint32_t*>(staging_->pixels),
                     staging_->pitch / 4, frameWidth_, frameHeight_, 1, table);
        SDL_Rect fit{0, 0, surface->w, surface->w * frameHeight / frameWidth};
        if (fit.h > surface->h) fit = {0, 0, surface->h * frameWidth / frameHeight, surface->h};
        fit.x = (surface->w - fit.w) / 2;
        fit.y = (surface->h - fit.h) / 2;
        SDL_BlitScaled(staging_, nullptr, surface, &fit);
    }
    // Unless everything is drawn again, the frame was drawn whole or in part
    // just above, and only that goes to the screen.
    if (everything) SDL_UpdateWindowSurface(sdlWindow_);
    else SDL_UpdateWindowSurfaceRects(sdlWindow_, sent, sentCount);
    clearSurface_ = false;
    drawnSurface_ = drawing;
}

void SdlBackend::updateScaling() {
    if (renderer_ == nullptr) return;
    int outputWidth = 0;
    int outputHeight = 0;
    if (SDL_GetRendererOutputSize(renderer_, &outputWidth, &outputHeight) != 0) return;
    // Whole factors keep every pixel square and crisp; only a screen smaller
    // than the frame has none, and then the frame is shrunk to fit.
    const bool fits = outputWidth >= static_cast<int>(frameWidth_) &&
                      outputHeight >= static_cast<int>(frameHeight_);
    SDL_RenderSetIntegerScale(renderer_, fits ? SDL_TRUE : SDL_FALSE);
}

int SdlBackend::windowScale() const {
    if (windowScale_ > 0) return windowScale_;
    SDL_Rect bounds{};
    const int display = sdlWindow_ != nullptr ? SDL_GetWindowDisplayIndex(sdlWindow_) : 0;
    if (SDL_GetDisplayUsableBounds(display < 0 ? 0 : display, &bounds) != 0) return 1;
    // Leave room for the title bar and panels the desktop puts around a window.
    const int scale = std::min(bounds.w / static_cast<int>(frameWidth_),
                               (bounds.h - 64) / static_cast<int>(frameHeight_));
    return std::max(scale, 1);
}

void SdlBackend::toggleFullscreen() {
    if (sdlWindow_ == nullptr) return;
    if (fullscreen_) {
        SDL_SetWindowFullscreen(sdlWindow_, 0);
        fullscreen_ = false;
        const int scale = windowScale();
        SDL_SetWindowSize(sdlWindow_, static_cast<int>(frameWidth_) * scale,
                          static_cast<int>(frameHeight_) * scale);
        SDL_SetWindowPosition(sdlWindow_, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    } else {
        SDL_Rect desktop{};
        const int display = SDL_GetWindowDisplayIndex(sdlWindow_);
        if (SDL_GetDisplayBounds(display < 0 ? 0 : display, &desktop) == 0) {
            SDL_SetWindowPosition(sdlWindow_, desktop.x, desktop.y);
            SDL_SetWindowSize(sdlWindow_, desktop.w, desktop.h);
        }
        SDL_SetWindowFullscreen(sdlWindow_, SDL_WINDOW_FULLSCREEN_DESKTOP);
        fullscreen_ = true;
    }
    updateScaling();
    render();
}

void SdlBackend::post(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    if (window_ == nullptr) return;
    if (PostMessageA(window_, message, wParam, lParam) != 0) ++posted_;
}

void SdlBackend::handleEvent(const SDL_Event& event) {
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
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
        upload();
        break;
    default:
        break;
    }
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
            if (fullscreen_) loseAllSurfaces();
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
        clearSurface_ = true;
        updateScaling();
        render();
        break;
    default:
        break;
    }
}

void SdlBackend::handleKey(const SDL_KeyboardEvent& event) {
    const SDL_Scancode scancode = event.keysym.scancode;
    if (scancode < 0 || scancode >= SDL_NUM_SCANCODES) return;
    const SDL_Keycode key = event.keysym.sym;
    const uint32_t code = virtualKey(key, scancode);
    if (event.type == SDL_KEYDOWN) {
        const bool alt = (event.keysym.mod & KMOD_ALT) != 0;
        // Alt+Enter belongs to the window, not the game.
        if (alt && (key == SDLK_RETURN || key == SDLK_KP_ENTER)) {
            swallowed_[scancode] = true;
            if (event.repeat == 0) toggleFullscreen();
            return;
        }
        const bool system = isSystemKey(key, event.keysym.mod);
        pressedAsSystem_[scancode] = system;
        post(system ? WM_SYSKEYDOWN : WM_KEYDOWN, code, keyData(event, system));
        return;
    }
    if (swallowed_[scancode]) {
        swallowed_[scancode] = false;
        return;
    }
    // A key goes up the way it went down, so a bit the game set is always
    // cleared again, whatever happened to Alt in between.
    const bool system = pressedAsSystem_[scancode] || key == SDLK_LALT || key == SDLK_RALT;
    pressedAsSystem_[scancode] = false;
    post(system ? WM_SYSKEYUP : WM_KEYUP, code, keyData(event, system));
}

uint32_t SdlBackend::openAudio() {
    if (audioDevice_ != 0) return AUDIO_RATE;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return 0;
    SDL_AudioSpec wanted{};
    wanted.freq = AUDIO_RATE;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 2;
    wanted.samples = 1024;
    wanted.callback = &SdlBackend::audioCallback;
    wanted.userdata = this;
    SDL_AudioSpec obtained{};
    // No changes allowed: SDL converts to whatever the card wants, so the
    // mixer always renders 44100 Hz 16-bit stereo.
    audioDevice_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (audioDevice_ == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return 0;
    }
    audioRunning_ = false;
    return AUDIO_RATE;
}

void SdlBackend::closeAudio() {
    if (audioDevice_ == 0) return;
    SDL_CloseAudioDevice(audioDevice_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    audioDevice_ = 0;
    audioRunning_ = false;
}

void SdlBackend::lockAudio() {
    if (audioDevice_ != 0) SDL_LockAudioDevice(audioDevice_);
}

void SdlBackend::unlockAudio() {
    if (audioDevice_ == 0) return;
    SDL_UnlockAudioDevice(audioDevice_);
    // The device starts pulling only once the sound service has made its
    // first change, so the mixer is never read before it is set up.
    if (!audioRunning_) {
        audioRunning_ = true;
        SDL_PauseAudioDevice(audioDevice_, 0);
    }
}

void SdlBackend::audioCallback(void* /*self*/, Uint8* stream, int length) {
    // SDL holds the device lock around this call.
    mixAudio(reinterpret_cast<int16_t*>(stream), static_cast<uint32_t>(length) / 4);
}

void SdlBackend::messageBox(const char* caption, const char* text) {
    // Standard error always: with no display the box cannot be shown at all.
    std::fprintf(stderr, "%s: %s\n", caption, text);
    std::fflush(stderr);
    SDL_ShowSimpleMessageBox(0, caption, text, sdlWindow_);
}

void SdlBackend::debugOutput(const char* text) {
    std::fputs(text, stderr);
    std::fflush(stderr);
}

}  // namespace plat::sdl
