// The backend on SDL's dummy video driver: host events in, window messages
// out, and the frame in the window's pixels. No X server needed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/kernel.h"
#include "platform/sdl/sdl_backend.h"
#include "platform/window.h"
#include "sdl_fixture.h"

namespace {

using namespace plat;
using testing_support::Message;
using testing_support::SdlBackendTest;

TEST_F(SdlBackendTest, KeysBecomeKeyMessages) {
    start(false);
    struct Step {
        SDL_Event event;
        std::vector<Message> expected;
    } steps[] = {
        {key(SDL_KEYDOWN, SDLK_g, SDL_SCANCODE_G), {{WM_KEYDOWN, 0x47}}},
        {key(SDL_KEYDOWN, SDLK_g, SDL_SCANCODE_G, KMOD_NONE, 1), {{WM_KEYDOWN, 0x47}}},
        {key(SDL_KEYUP, SDLK_g, SDL_SCANCODE_G), {{WM_KEYUP, 0x47}}},
        {key(SDL_KEYDOWN, SDLK_a, SDL_SCANCODE_A, KMOD_CAPS | KMOD_LSHIFT), {{WM_KEYDOWN, 0x41}}},
        {key(SDL_KEYDOWN, SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER), {{WM_KEYDOWN, VK_RETURN}}},
        // Alt and keys pressed with it are system keys, which the game passes on.
        {key(SDL_KEYDOWN, SDLK_LALT, SDL_SCANCODE_LALT, KMOD_LALT), {{WM_SYSKEYDOWN, 0x12}}},
        {key(SDL_KEYDOWN, SDLK_F4, SDL_SCANCODE_F4, KMOD_LALT), {{WM_SYSKEYDOWN, 0x73}}},
        {key(SDL_KEYUP, SDLK_F4, SDL_SCANCODE_F4, KMOD_LALT), {{WM_SYSKEYUP, 0x73}}},
        // Up goes the way down went: R pressed alone, released with Alt held.
        {key(SDL_KEYDOWN, SDLK_r, SDL_SCANCODE_R), {{WM_KEYDOWN, 0x52}}},
        {key(SDL_KEYUP, SDLK_r, SDL_SCANCODE_R, KMOD_LALT), {{WM_KEYUP, 0x52}}},
        {key(SDL_KEYUP, SDLK_LALT, SDL_SCANCODE_LALT), {{WM_SYSKEYUP, 0x12}}},
        {key(SDL_KEYDOWN, SDLK_F10, SDL_SCANCODE_F10), {{WM_SYSKEYDOWN, 0x79}}},
    };
    for (const Step& step : steps) {
        push(step.event);
        EXPECT_EQ(messages(), step.expected) << "key " << step.event.key.keysym.sym;
    }
    // The extra data: a repeat says the key was down, a release says both
    // (in the next slot: the press was in this one).
    push(key(SDL_KEYDOWN, SDLK_c, SDL_SCANCODE_C));
    push(key(SDL_KEYDOWN, SDLK_c, SDL_SCANCODE_C, KMOD_NONE, 1));
    push(key(SDL_KEYUP, SDLK_c, SDL_SCANCODE_C));
    ASSERT_EQ(messages().size(), 2u);
    EXPECT_EQ(static_cast<uint32_t>(lastParams[0]), 1u);
    EXPECT_EQ(static_cast<uint32_t>(lastParams[1]), 1u | 1u << 30);
    ASSERT_EQ(messages(), (std::vector<Message>{{WM_KEYUP, 0x43}}));
    EXPECT_EQ(static_cast<uint32_t>(lastParams[0]), 1u | 1u << 30 | 1u << 31);
}

TEST_F(SdlBackendTest, AltEnterSwitchesTheWindowAndTheGameNeverSeesIt) {
    start(false);
    SDL_Window* sdlWindow = backend->sdlWindow();
    ASSERT_NE(sdlWindow, nullptr);
    ASSERT_TRUE(SDL_GetWindowFlags(sdlWindow) & SDL_WINDOW_FULLSCREEN_DESKTOP);
    push(key(SDL_KEYDOWN, SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_RALT));
    push(key(SDL_KEYDOWN, SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_RALT, 1));
    push(key(SDL_KEYUP, SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_RALT));
    for (const Message& m : messages()) {
        EXPECT_NE(m.wParam, VK_RETURN) << m;
    }
    EXPECT_FALSE(SDL_GetWindowFlags(sdlWindow) & SDL_WINDOW_FULLSCREEN) << "a repeat toggles nothing";
    push(key(SDL_KEYDOWN, SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER, KMOD_LALT));
    messages();
    EXPECT_TRUE(SDL_GetWindowFlags(sdlWindow) & SDL_WINDOW_FULLSCREEN_DESKTOP);
    // A later Return with Alt up is the player's again, release included.
    push(key(SDL_KEYUP, SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER));
    push(key(SDL_KEYDOWN, SDLK_RETURN, SDL_SCANCODE_RETURN));
    push(key(SDL_KEYUP, SDLK_RETURN, SDL_SCANCODE_RETURN));
    EXPECT_EQ(messages(), (std::vector<Message>{{WM_KEYDOWN, VK_RETURN}}));
    EXPECT_EQ(messages(), (std::vector<Message>{{WM_KEYUP, VK_RETURN}})) << "a tap's release: the next slot";
}

TEST_F(SdlBackendTest, FocusAndCloseBecomeActivationAndClose) {
    start(false);
    push(windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED));
    push(windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED));  // no second activation
    EXPECT_EQ(messages(), (std::vector<Message>{{WM_ACTIVATEAPP, 1}}));
    EXPECT_EQ(primary->IsLost(), DD_OK);

    push(windowEvent(SDL_WINDOWEVENT_FOCUS_LOST));
    EXPECT_EQ(messages(), (std::vector<Message>{{WM_ACTIVATEAPP, 0}}));
    EXPECT_EQ(primary->IsLost(), DDERR_SURFACELOST) << "full screen handed over loses the surfaces";

    push(windowEvent(SDL_WINDOWEVENT_CLOSE));
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    push(quit);
    EXPECT_EQ(messages(), (std::vector<Message>{{WM_CLOSE, 0}, {WM_CLOSE, 0}}));
}

TEST_F(SdlBackendTest, InAWindowLosingTheFocusKeepsTheSurfaces) {
    start(true);
    push(windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED));
    push(windowEvent(SDL_WINDOWEVENT_FOCUS_LOST));
    EXPECT_EQ(messages(), (std::vector<Message>{{WM_ACTIVATEAPP, 1}, {WM_ACTIVATEAPP, 0}}));
    EXPECT_EQ(primary->IsLost(), DD_OK);
}

// A scale that would make the window larger than the screen's usable area
// (the dummy display's 1024 x 768: room for 1x) is brought down to what
// fits, and standard error says so once.
TEST_F(SdlBackendTest, AWindowScaleTooLargeForTheScreenIsBroughtDown) {
    const struct {
        const char* scale;
        int width, height;
        const char* said;  // part of the line on standard error, or none
    } cases[] = {
        {"1", 640, 480, nullptr},
        {"2", 640, 480, "GRINDLOR_WINDOWED=2 makes a 1280 x 960 window"},
        {"9", 640, 480, "GRINDLOR_WINDOWED=9 makes a 5760 x 4320 window, larger than the "
                        "screen's usable 1024 x 768; scale 1 is used instead\n"},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStderr();
        start(true, c.scale);
        // Alt+Enter twice: to full screen and back to the window, sized again.
        push(key(SDL_KEYDOWN, SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_LALT));
        push(key(SDL_KEYUP, SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_LALT));
        push(key(SDL_KEYDOWN, SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_LALT));
        push(key(SDL_KEYUP, SDLK_RETURN, SDL_SCANCODE_RETURN, KMOD_LALT));
        messages();
        int width = 0, height = 0;
        SDL_GetWindowSize(backend->sdlWindow(), &width, &height);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(width, c.width) << "GRINDLOR_WINDOWED=" << c.scale;
        EXPECT_EQ(height, c.height) << "GRINDLOR_WINDOWED=" << c.scale;
        if (c.said == nullptr) {
            EXPECT_EQ(said, "") << "GRINDLOR_WINDOWED=" << c.scale;
        } else {
            EXPECT_NE(said.find(c.said), std::string::npos) << said;
            EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << "said once: " << said;
        }
        stop();
    }
}

// Waiting passes over events that make no message, and returns with one.
TEST_F(SdlBackendTest, WaitingEndsWithAMessage) {
    start(false);
    SDL_Event click{};
    click.type = SDL_MOUSEBUTTONDOWN;
    push(click);
    push(windowEvent(SDL_WINDOWEVENT_EXPOSED));
    push(key(SDL_KEYDOWN, SDLK_F2, SDL_SCANCODE_F2));
    MSG msg{};
    ASSERT_EQ(GetMessageA(&msg, nullptr, 0, 0), 1);
    EXPECT_EQ((Message{msg.message, msg.wParam}), (Message{WM_KEYDOWN, VK_F2}));
}

// The flipped frame through the palette, scaled and framed in black.
TEST_F(SdlBackendTest, FlipShowsTheFrameThroughThePalette) {
    start(false);
    PALETTEENTRY entries[256] = {};
    entries[7] = {200, 100, 50, 0};
    entries[9] = {10, 20, 30, 0};
    DisplayPalette* palette = nullptr;
    ASSERT_EQ(device->CreatePalette(DDPCAPS_8BIT | DDPCAPS_ALLOW256, entries, &palette, nullptr),
              DD_OK);
    ASSERT_EQ(primary->SetPalette(palette), DD_OK);
    DDSCAPS caps{DDSCAPS_BACKBUFFER};
    DisplaySurface* back = nullptr;
    ASSERT_EQ(primary->GetAttachedSurface(&caps, &back), DD_OK);
    DDSURFACEDESC desc{};
    desc.dwSize = DDSURFACEDESC_SIZE;
    ASSERT_EQ(back->Lock(nullptr, &desc, DDLOCK_WAIT, nullptr), DD_OK);
    auto* pixels = static_cast<uint8_t*>(desc.lpSurface);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) pixels[y * desc.lPitch + x] = x < 320 ? 7 : 9;
    back->Unlock(nullptr);
    ASSERT_EQ(primary->Flip(nullptr, 0), DD_OK);
    messages();  // the next look for messages shows it

    SDL_Surface* shown = SDL_GetWindowSurface(backend->sdlWindow());
    ASSERT_NE(shown, nullptr);
    // Where the presenter puts the picture, by whatever factor.
    const plat::sdl::Placement place =
        plat::sdl::placePicture(640, 480, shown->w, shown->h, plat::sdl::Scaling::Standard);
    ASSERT_GE(place.width, 640);
    const int left = place.left;
    const int top = place.top;
    auto pixel = [&](int x, int y) {
        Uint8 r, g, b;
        const auto* row = static_cast<const uint8_t*>(shown->pixels) + y * shown->pitch;
        SDL_GetRGB(reinterpret_cast<const Uint32*>(row)[x], shown->format, &r, &g, &b);
        return (uint32_t(r) << 16) | (uint32_t(g) << 8) | b;
    };
    EXPECT_EQ(pixel(left, top), 0xC86432u);
    EXPECT_EQ(pixel(left + place.width / 2 - 1, top + place.height - 1), 0xC86432u);
    EXPECT_EQ(pixel(left + place.width / 2 + 1, top), 0x0A141Eu);
    EXPECT_EQ(pixel(left + place.width - 1, top + place.height - 1), 0x0A141Eu);
    if (left > 0) {
        EXPECT_EQ(pixel(left - 1, top), 0u);
    }
    if (top > 0) {
        EXPECT_EQ(pixel(left, top - 1), 0u);
    }

    // A palette change alone shows at the next look for messages too.
    PALETTEENTRY changed{1, 2, 3, 0};
    ASSERT_EQ(palette->SetEntries(0, 7, 1, &changed), DD_OK);
    messages();
    EXPECT_EQ(pixel(left, top), 0x010203u);
    back->Release();
    palette->Release();
}

}  // namespace
