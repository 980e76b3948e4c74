#include "platform/web/web_backend.h"

#include <emscripten.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string_view>

#include "platform/soft/faults.h"
#include "platform/soft/frame_copy.h"
#include "platform/soft/mixer.h"
#include "platform/web/keys.h"
#include "platform/window.h"

// The page's side (platform/web/library.js). web_wait and web_wait_event
// hand the page back to the browser: the game's stack is unwound there and
// rewound when they return.
extern "C" {
void web_wait(int32_t milliseconds);
void web_wait_event(int32_t milliseconds);
int32_t web_next_event(plat::web::PageEvent* event);
int32_t web_page_state();
int32_t web_display_open();
void web_display_mode(uint32_t width, uint32_t height);
void web_show(const uint8_t* rgba, uint32_t width, uint32_t height);
uint32_t web_audio_open();
void web_audio_close();
void web_toggle_fullscreen();
void web_set_title(const char* title);
void web_message(const char* caption, const char* text);
void web_debug(const char* text);
}

namespace plat::web {

bool soundHeld = false;
namespace {

constexpr uint32_t MAX_FRAME_SIDE = 4096;
// A wait for the page wakes this often even when nothing happens.
constexpr int32_t WAIT_LIMIT_MS = 100;
// A scripted run gives the browser a turn after this many idle()s (virtual
// milliseconds: about one a tick), so that the page stays alive and the
// canvas follows the run.
constexpr uint32_t SCRIPTED_IDLES_PER_TURN = 15;
// How long before a tick that is due its wait goes on in short turns, and
// the longest pace taken for a tick's.
constexpr double FINE_WAIT_MS = 1.5;
constexpr double MAX_TICK_PERIOD_MS = 100;

// The key message's extra data as the window system gives it: a repeat
// count of 1, Alt held, the key's previous state and the transition.
intptr_t keyData(bool up, bool repeat, bool system, bool alt) {
    uint32_t data = 1;
    if (system && alt) data |= 1u << 29;
    if (up) data |= (1u << 30) | (1u << 31);
    else if (repeat) data |= 1u << 30;
    return static_cast<intptr_t>(static_cast<int32_t>(data));
}

std::string_view field(const char (&text)[32]) { return {text, strnlen(text, sizeof text)}; }

}  // namespace

WebBackend::WebBackend(uint32_t seconds, bool scripted) : seconds_(seconds), scripted_(scripted) {}

void WebBackend::shutdown() { closeAudio(); }

uint32_t WebBackend::tickCount() {
    const uint32_t now = backendMilliseconds();
    return driver() != nullptr ? driver()->clock(now) : now;
}

uint32_t WebBackend::backendMilliseconds() {
    if (scripted_) return virtualClock_;
    return static_cast<uint32_t>(static_cast<uint64_t>(emscripten_get_now()));
}

void WebBackend::idle() {
    // A driver that moves the clock on itself needs no wait, as the virtual
    // clock does not: both still give the browser a turn now and then.
    const bool moved = driver() != nullptr && driver()->idle();
    if (scripted_ || moved) {
        if (!moved) ++virtualClock_;
        if (++idlesSinceYield_ < SCRIPTED_IDLES_PER_TURN) return;
        idlesSinceYield_ = 0;
        flush();
        web_wait(0);
        return;
    }
    flush();
    // The game's waits read the clock until a deadline: the next tick. A
    // 1 ms timer wakes a little late, and a tick would start a millisecond
    // late about one time in five, so the last stretch before the tick
    // that is due is waited out in short turns of the browser instead.
    const double now = emscripten_get_now();
    if (!waitingFinely_ && tickPeriod_ > 0 && now >= lastTickAt_ + tickPeriod_ - FINE_WAIT_MS)
        waitingFinely_ = true;
    ++idlesInWait_;
    web_wait(waitingFinely_ ? 0 : 1);
}

void WebBackend::waitEnded() {
    // The first thing after a run of idle()s is the game going on: its
    // tick has come. Ticks come at a steady pace, so the next is expected
    // one such interval later.
    if (idlesInWait_ == 0) return;
    idlesInWait_ = 0;
    waitingFinely_ = false;
    const double now = emscripten_get_now();
    const double period = now - lastTickAt_;
    lastTickAt_ = now;
    tickPeriod_ = period > 0 && period < MAX_TICK_PERIOD_MS ? period : 0;
}

uint32_t WebBackend::calendarSeconds() { return seconds_; }

void WebBackend::pollEvents(bool wait) {
    waitEnded();
    flush();
    if (scripted_) {
        // The page's own keys and focus are not this run's.
        PageEvent ignored;
        while (web_next_event(&ignored) != 0) {
        }
        if (driver() != nullptr) driver()->look(wait, *this);
        else if (wait) PostQuitMessage(0);
        return;
    }
    if (messagePost_.beginLook(window_, driver(), *this, wait)) wait = false;
    if (takePageEvents() || !wait) return;
    for (;;) {
        web_wait_event(WAIT_LIMIT_MS);
        if (takePageEvents()) return;
    }
}

void WebBackend::pump(uint32_t milliseconds) {
    // The driver holds the game: no tick comes before its look ends, so
    // nothing waits for one, and what was held goes now.
    const MessagePost::Pumping pumping(messagePost_, window_, driver());
    pumpEvents(milliseconds);
}

void WebBackend::pumpEvents(uint32_t milliseconds) {
    web_wait_event(static_cast<int32_t>(milliseconds));
    takePageEvents();
}

[[noreturn]] void WebBackend::halt(const std::string& title) {
    flush();
    closeAudio();
    web_set_title(title.c_str());
    PageEvent ignored;
    for (;;) {
        web_wait_event(1 << 30);
        while (web_next_event(&ignored) != 0) {
        }
    }
}

bool WebBackend::takePageEvents() {
    const uint64_t before = messagePost_.posted();
    PageEvent event;
    while (web_next_event(&event) != 0) handle(event);
    return messagePost_.posted() != before;
}

void WebBackend::handle(const PageEvent& event) {
    switch (event.kind) {
    case PAGE_KEY_DOWN:
    case PAGE_KEY_UP:
        handleKey(event);
        break;
    case PAGE_FOCUS:
        handleFocus(event.state);
        break;
    case PAGE_POINTER_ENTER:
        post(WM_SETCURSOR, reinterpret_cast<uintptr_t>(window_),
             HTCLIENT | static_cast<intptr_t>(WM_MOUSEMOVE << 16));
        break;
    case PAGE_FULLSCREEN:
        fullscreen_ = event.state != 0;
        break;
    default:
        break;
    }
}

void WebBackend::handleKey(const PageEvent& event) {
    const std::string_view code = field(event.code);
    HeldKey* held = nullptr;
    for (HeldKey& k : held_)
        if (k.code == code) held = &k;
    const bool alt = event.alt != 0;
    if (event.kind == PAGE_KEY_DOWN) {
        // A key keeps the code it went down with, whatever Shift or Alt
        // make of it later.
        const uint32_t key = held ? held->virtualKey : virtualKey(field(event.key), code);
        const bool repeat = held != nullptr;
        if (!held) {
            held_.push_back({std::string(code), key, false, false});
            held = &held_.back();
        }
        // Alt+Enter belongs to the page, not the game.
        if (alt && key == VK_RETURN) {
            held->swallowed = true;
            if (!repeat) web_toggle_fullscreen();
            return;
        }
        // A menu's key, taken by the front end: none of it reaches the game.
        if (driver() != nullptr && driver()->backendKey(key, true, repeat)) {
            held->swallowed = true;
            return;
        }
        held->system = isSystemKey(key, alt);
        post(held->system ? WM_SYSKEYDOWN : WM_KEYDOWN, key, keyData(false, repeat, held->system, alt));
        return;
    }
    if (held) {
        const HeldKey released = *held;
        held_.erase(held_.begin() + (held - held_.data()));
        if (released.swallowed) return;
        // A key goes up the way it went down, so a bit the game set is
        // always cleared again, whatever happened to Alt in between.
        const bool system = released.system || released.virtualKey == VK_MENU;
        post(system ? WM_SYSKEYUP : WM_KEYUP, released.virtualKey, keyData(true, false, system, alt));
        return;
    }
    // A key that went down before the game had the focus.
    const uint32_t key = virtualKey(field(event.key), code);
    const bool system = key == VK_MENU;
    post(system ? WM_SYSKEYUP : WM_KEYUP, key, keyData(true, false, system, alt));
}

void WebBackend::handleFocus(int32_t state) {
    const bool active = (state & PAGE_ACTIVE) != 0;
    const bool hidden = (state & PAGE_HIDDEN) != 0;
    // A hidden tab is another program taking the screen: as with a real
    // display handed over, what lived in display memory (the screen and its
    // back buffer) is gone when the game comes back. So is it when the game
    // loses the focus in full screen, as on the desktop.
    bool lose = hidden && !hidden_;
    hidden_ = hidden;
    if (active && !active_) {
        active_ = true;
        post(WM_ACTIVATEAPP, 1, 0);
    } else if (!active && active_) {
        // The browser sends no release for keys held while the focus goes:
        // they go up first, as the desktop's keyboard does.
        for (const HeldKey& k : held_) {
            if (k.swallowed) continue;
            const bool system = k.system || k.virtualKey == VK_MENU;
            post(system ? WM_SYSKEYUP : WM_KEYUP, k.virtualKey, keyData(true, false, system, false));
        }
        held_.clear();
        active_ = false;
        if (fullscreen_) lose = true;
        if (lose) loseSurfaces();
        post(WM_ACTIVATEAPP, 0, 0);
        return;
    }
    if (lose) loseSurfaces();
}

void WebBackend::loseSurfaces() {
    if (driver() != nullptr && !driver()->backendLosesSurfaces()) return;
    loseAllSurfaces();
    if (driver() != nullptr) driver()->backendLostSurfaces();
}

void WebBackend::post(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    messagePost_.post(window_, driver(), message, wParam, lParam);
}

bool WebBackend::windowShown(HWND window) {
    window_ = window;
    if (scripted_) return true;  // active at once, as in the replay tool
    const int32_t state = web_page_state();
    hidden_ = (state & PAGE_HIDDEN) != 0;
    active_ = (state & PAGE_ACTIVE) != 0;
    return active_;
}

void WebBackend::windowDestroyed(HWND window) {
    if (window == window_) window_ = nullptr;
    closeDisplay();
}

bool WebBackend::openDisplay() {
    displayOpen_ = web_display_open() != 0;
    return displayOpen_;
}

bool WebBackend::setDisplayMode(uint32_t width, uint32_t height, uint32_t bitsPerPixel) {
    if (!displayOpen_ || bitsPerPixel != 8 || width == 0 || height == 0 ||
        width > MAX_FRAME_SIDE || height > MAX_FRAME_SIDE)
        return false;
    web_display_mode(width, height);
    return true;
}

void WebBackend::closeDisplay() {
    flush();
    displayOpen_ = false;
}

void WebBackend::present(const uint8_t* pixels, int32_t pitch, uint32_t width, uint32_t height,
                         const PALETTEENTRY* palette) {
    waitEnded();
    // Held as indices and colours; turned into the canvas's pixels only
    // when the browser is about to get a turn, which is at most once a tick.
    copyFrame(pixels, pitch, width, height, frameIndices_);
    std::memcpy(framePalette_, palette, sizeof framePalette_);
    frameWidth_ = width;
    frameHeight_ = height;
    frameDirty_ = true;
}

void WebBackend::flush() {
    if (!displayOpen_ || frameIndices_.empty()) return;
    const Overlay overlay = driver() != nullptr ? driver()->scene() : Overlay{};
    if (!frameDirty_ && overlay == shownOverlay_) return;
    frameDirty_ = false;
    shownOverlay_ = overlay;
    // RGBA bytes, as ImageData holds them: R in the lowest byte.
    const auto rgba = [](uint32_t r, uint32_t g, uint32_t b) { return 0xFF000000u | (b << 16) | (g << 8) | r; };
    // Dimmed under a menu that pauses, every colour at a third of its light.
    const uint32_t light = overlay.dim ? 3 : 1;
    uint32_t colours[256];
    for (int i = 0; i < 256; ++i) {
        const PALETTEENTRY& e = framePalette_[i];
        colours[i] = rgba(e.peRed / light, e.peGreen / light, e.peBlue / light);
    }
    const size_t count = frameIndices_.size();
    frameRgba_.resize(count);
    const uint8_t* __restrict in = frameIndices_.data();
    uint32_t* __restrict out = frameRgba_.data();
    for (size_t i = 0; i < count; ++i) out[i] = colours[in[i]];
    // What the front end draws over the picture, never into the game's frame.
    const OverlayColours ink{rgba(12, 10, 8), rgba(176, 132, 40), rgba(255, 226, 140),
                             rgba(KEY_CAP_RGB[0], KEY_CAP_RGB[1], KEY_CAP_RGB[2]),
                             rgba(KEY_CAP_LABEL_RGB[0], KEY_CAP_LABEL_RGB[1], KEY_CAP_LABEL_RGB[2])};
    for (const OverlayText& text : overlay.texts) {
        const OverlayBox box = overlayBox(text, frameWidth_, frameHeight_);
        if (!box.empty() && box.right <= frameWidth_ && box.bottom <= frameHeight_)
            paintOverlayText(text, box, frameRgba_.data(), static_cast<int32_t>(frameWidth_), 1, ink);
    }
    web_show(reinterpret_cast<const uint8_t*>(frameRgba_.data()), frameWidth_, frameHeight_);
}

uint32_t WebBackend::openAudio() {
    if (audioRate_ == 0) audioRate_ = web_audio_open();
    return audioRate_;
}

void WebBackend::closeAudio() {
    if (audioRate_ == 0) return;
    web_audio_close();
    audioRate_ = 0;
}

// One thread: the mixer runs only while the game has given the browser its
// turn, never inside a change the game is making.
void WebBackend::lockAudio() {}
void WebBackend::unlockAudio() {}

void WebBackend::messageBox(const char* caption, const char* text) { web_message(caption, text); }

void WebBackend::debugOutput(const char* text) { web_debug(text); }

}  // namespace plat::web

// Web Audio's pull: the next `frames` frames of interleaved 16-bit stereo
// from the mixer, at the rate web_audio_open gave.
extern "C" EMSCRIPTEN_KEEPALIVE const int16_t* web_mix(uint32_t frames) {
    static std::vector<int16_t> buffer;
    buffer.resize(size_t{frames} * 2);
    // Held (a paused game): silence, and the sounds go on where they were.
    if (plat::web::soundHeld) std::fill(buffer.begin(), buffer.end(), int16_t{0});
    else plat::mixAudio(buffer.data(), frames);
    return buffer.data();
}
