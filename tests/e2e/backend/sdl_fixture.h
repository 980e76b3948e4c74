// The SDL backend on SDL's dummy video driver, with a window of the
// platform's and a display, for tests that push host events in and read the
// window messages that come out. No X server needed.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <ostream>
#include <vector>

#include "platform/display.h"
#include "platform/kernel.h"
#include "platform/sdl/sdl_backend.h"
#include "platform/soft/windows.h"
#include "platform/window.h"
#include "support/surface_descs.h"

namespace testing_support {

using namespace plat;

// A test calls start() itself, pushes SDL events, and reads with messages() what the backend made
// of them. stop() takes everything down again, and TearDown calls it too, so one test may start
// and stop several times. The window's procedure adds nothing to DefWindowProcA, because tests
// look at messages as they leave the queue, not at what a window does with them.
inline LRESULT passOn(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(window, message, wParam, lParam);
}

// lParam is left out of the comparison; messages() keeps it in lastParams.
struct Message {
    UINT message;
    WPARAM wParam;
    bool operator==(const Message&) const = default;
};

// googletest prints a failed comparison through this: a press of G reads {0x100, 0x47}. The stream
// goes back to decimal for whatever follows.
inline std::ostream& operator<<(std::ostream& out, const Message& m) {
    return out << "{0x" << std::hex << m.message << ", 0x" << m.wParam << std::dec << "}";
}

class SdlBackendTest : public ::testing::Test {
protected:
    // `prepare` has the backend before the window and the display are made.
    void start(bool windowed, const char* scale = "1",
               const std::function<void(sdl::SdlBackend&)>& prepare = {}) {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        if (windowed) setenv("GRINDLOR_WINDOWED", scale, 1);
        else unsetenv("GRINDLOR_WINDOWED");
        backend = std::make_unique<sdl::SdlBackend>();
        setBackend(backend.get());
        if (prepare) prepare(*backend);
        resetWindows();
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = passOn;
        windowClass.lpszClassName = "SdlBackendTest";
        RegisterClassA(&windowClass);
        window = CreateWindowExA(0, "SdlBackendTest", "SdlBackendTest", WS_POPUP, 0, 0, 640,
                                 480, nullptr, nullptr, nullptr, nullptr);
        // A failed ASSERT returns from start() alone, not from the test; stop() still releases
        // what was made by then.
        ASSERT_NE(window, nullptr);
        ShowWindow(window, SW_SHOWNORMAL);
        ASSERT_EQ(DirectDrawCreate(nullptr, &device, nullptr), DD_OK);
        ASSERT_EQ(device->SetDisplayMode(640, 480, 8), DD_OK);
        DDSURFACEDESC desc = testing_support::flippingPrimaryDesc();
        ASSERT_EQ(device->CreateSurface(&desc, &primary, nullptr), DD_OK);
        messages();  // whatever the window's creation brought
    }

    void TearDown() override { stop(); }

    void stop() {
        // Lets TearDown follow a test's own stop(), or a test that never started.
        if (!backend) return;
        if (device != nullptr) device->Release();
        if (window != nullptr) DestroyWindow(window);
        // Drained while the backend is still set, after the window's destruction has had its say.
        messages();
        backend->shutdown();
        setBackend(nullptr);
        backend.reset();
        device = nullptr;
        primary = nullptr;
        window = nullptr;
        unsetenv("GRINDLOR_WINDOWED");
    }

    // SDL_PushEvent returns 1 only for an event queued: 0 means filtered out, negative an error.
    static void push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1); }

    static SDL_Event key(Uint32 type, SDL_Keycode sym, SDL_Scancode scancode, Uint16 mod = 0,
                         Uint8 repeat = 0) {
        SDL_Event event{};
        event.type = type;
        event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        event.key.repeat = repeat;
        event.key.keysym.sym = sym;
        event.key.keysym.scancode = scancode;
        event.key.keysym.mod = mod;
        return event;
    }

    static SDL_Event windowEvent(Uint8 what) {
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.event = what;
        return event;
    }

    std::vector<Message> messages() {
        std::vector<Message> got;
        MSG msg;
        lastParams.clear();
        // Removed but never dispatched, so passOn doesn't see these. The last look finds the queue
        // empty.
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            got.push_back({msg.message, msg.wParam});
            lastParams.push_back(msg.lParam);
        }
        return got;
    }

    std::unique_ptr<sdl::SdlBackend> backend;
    HWND window = nullptr;
    DisplayDevice* device = nullptr;
    DisplaySurface* primary = nullptr;
    // Entry i belongs to message i of the latest messages() call; each call starts it afresh.
    std::vector<LPARAM> lastParams;
};

}  // namespace testing_support
