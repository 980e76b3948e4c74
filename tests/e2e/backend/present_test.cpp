// Each way of presenting sends only what changed: after every frame of a
// sequence, and across window sizes that switch between the ways, what the
// window shows must be the whole frame converted afresh. On SDL's dummy video
// driver; its software renderer stands in for a graphics card.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <SDL.h>

#include "platform/sdl/frame.h"
#include "platform/sdl/present.h"

namespace {

using plat::PALETTEENTRY;

constexpr uint32_t W = 640;
constexpr uint32_t H = 480;
constexpr int32_t PITCH = W + 8;  // the game's surfaces may be wider than the frame

struct Frame {
    std::vector<uint8_t> pixels = std::vector<uint8_t>(PITCH * H, 0);
    PALETTEENTRY palette[256] = {};
    bool hasPalette = true;
    uint8_t& at(uint32_t x, uint32_t y) { return pixels[y * PITCH + x]; }
};

// 0xRRGGBB of a pixel in the given format.
uint32_t rgbOf(uint32_t pixel, const SDL_PixelFormat* format) {
    Uint8 r, g, b;
    SDL_GetRGB(pixel, format, &r, &g, &b);
    return (uint32_t(r) << 16) | (uint32_t(g) << 8) | b;
}

// One change each, applied to the frame before it; together they make the
// frames a match and the title bring, and some they rarely do.
struct Step {
    const char* what;
    std::function<void(Frame&)> change;
};
const std::vector<Step>& steps() {
    static const std::vector<Step> list = {
        {"pixels at the corners and in far-apart rows",
         [](Frame& f) {
             for (auto [x, y] : {std::pair{0u, 0u}, {W - 1, H - 1}, {W - 1, 0u}, {0u, H - 1},
                                 {320u, 200u}, {10u, 300u}})
                 f.at(x, y) += 101;
         }},
        {"nothing changed", [](Frame&) {}},
        {"a new palette, the same pixels",
         [](Frame& f) { std::rotate(f.palette, f.palette + 37, f.palette + 256); }},
        {"a tank-sized block",
         [](Frame& f) {
             for (uint32_t y = 100; y < 139; ++y)
                 for (uint32_t x = 200; x < 239; ++x) f.at(x, y) += 3;
         }},
        {"more separate changes than there are rectangles",
         [](Frame& f) {
             for (uint32_t i = 0; i < 29; ++i) f.at((i * 83) % W, i * 16 + 5) ^= 0x5A;
         }},
        {"no palette at all", [](Frame& f) { f.hasPalette = false; }},
        {"the palette back with a change of pixels",
         [](Frame& f) {
             f.hasPalette = true;
             f.at(600, 20) += 1;
         }},
        {"every pixel changed, the same palette",
         [](Frame& f) {
             for (uint32_t y = 0; y < H; ++y)
                 for (uint32_t x = 0; x < W; ++x) f.at(x, y) ^= 0x33;
         }},
    };
    return list;
}

class PresenterTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        for (uint32_t y = 0; y < H; ++y)
            for (uint32_t x = 0; x < W; ++x) frame.at(x, y) = uint8_t(x * 7 + y * 3);
        for (int i = 0; i < 256; ++i)
            frame.palette[i] = {uint8_t(i), uint8_t(255 - i), uint8_t(i * 5), 0};
    }

    void TearDown() override {
        presenter.close();
        if (window != nullptr) SDL_DestroyWindow(window);
        SDL_ResetHint(SDL_HINT_RENDER_DRIVER);
        SDL_ResetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    void open(int width, int height) {
        window = SDL_CreateWindow("PresenterTest", 0, 0, width, height, 0);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        ASSERT_TRUE(presenter.open(window));
        ASSERT_TRUE(presenter.setFrameSize(W, H));
        presenter.windowChanged();
    }

    void show() {
        presenter.hold(frame.pixels.data(), PITCH, W, H,
                       frame.hasPalette ? frame.palette : nullptr);
        presenter.flush();
    }

    // The frame's colours through the palette, as 0xRRGGBB.
    std::vector<uint32_t> frameColours() {
        uint32_t table[256];
        plat::sdl::buildColorTable(frame.hasPalette ? frame.palette : nullptr, table);
        std::vector<uint32_t> colours(W * H);
        plat::sdl::convertFrame(frame.pixels.data(), PITCH, colours.data(), W, W, H, 1, table);
        for (uint32_t& c : colours) c &= 0xFFFFFF;
        return colours;
    }

    // What the renderer shows of the frame (at a whole scale of 1).
    std::string textureFault() {
        std::vector<uint32_t> shown(W * H);
        if (SDL_RenderReadPixels(presenter.renderer(), nullptr, SDL_PIXELFORMAT_ARGB8888,
                                 shown.data(), W * 4) != 0)
            return std::string("no read-back: ") + SDL_GetError();
        const std::vector<uint32_t> want = frameColours();
        for (uint32_t i = 0; i < W * H; ++i)
            if ((shown[i] & 0xFFFFFF) != want[i])
                return "at " + std::to_string(i % W) + "," + std::to_string(i / W);
        return "";
    }

    // The window's own pixels against the whole frame drawn afresh: scaled
    // by the largest whole factor and centred in black, or, in a window
    // smaller than the frame, shrunk by SDL to fit.
    std::string windowFault() {
        SDL_Surface* surface = SDL_GetWindowSurface(window);
        if (surface == nullptr) return "no window pixels";
        std::vector<uint32_t> want(size_t(surface->w) * surface->h, 0);
        const std::vector<uint32_t> colours = frameColours();
        const int scale = std::min(surface->w / int(W), surface->h / int(H));
        if (scale >= 1) {
            const int left = (surface->w - int(W) * scale) / 2;
            const int top = (surface->h - int(H) * scale) / 2;
            for (int y = 0; y < int(H) * scale; ++y)
                for (int x = 0; x < int(W) * scale; ++x)
                    want[size_t(top + y) * surface->w + left + x] =
                        colours[(y / scale) * W + x / scale];
        } else {
            SDL_Surface* whole =
                SDL_CreateRGBSurfaceWithFormat(0, W, H, 32, SDL_PIXELFORMAT_ARGB8888);
            SDL_Surface* shrunk = SDL_CreateRGBSurfaceWithFormat(0, surface->w, surface->h, 32,
                                                                 surface->format->format);
            for (uint32_t y = 0; y < H; ++y)
                for (uint32_t x = 0; x < W; ++x)
                    static_cast<uint32_t*>(whole->pixels)[y * (whole->pitch / 4) + x] =
                        0xFF000000u | colours[y * W + x];
            SDL_Rect fit{0, 0, surface->w, surface->w * int(H) / int(W)};
            if (fit.h > surface->h) fit = {0, 0, surface->h * int(W) / int(H), surface->h};
            fit.x = (surface->w - fit.w) / 2;
            fit.y = (surface->h - fit.h) / 2;
            SDL_BlitScaled(whole, nullptr, shrunk, &fit);
            for (int y = 0; y < surface->h; ++y)
                for (int x = 0; x < surface->w; ++x)
                    want[size_t(y) * surface->w + x] = rgbOf(
                        static_cast<uint32_t*>(shrunk->pixels)[y * (shrunk->pitch / 4) + x],
                        shrunk->format);
            SDL_FreeSurface(whole);
            SDL_FreeSurface(shrunk);
        }
        for (int y = 0; y < surface->h; ++y) {
            const auto* row = reinterpret_cast<const uint32_t*>(
                static_cast<const uint8_t*>(surface->pixels) + y * surface->pitch);
            for (int x = 0; x < surface->w; ++x)
                if (rgbOf(row[x], surface->format) != want[size_t(y) * surface->w + x])
                    return "at " + std::to_string(x) + "," + std::to_string(y) + " of " +
                           std::to_string(surface->w) + "x" + std::to_string(surface->h);
        }
        return "";
    }

    std::string fault() { return presenter.renderer() ? textureFault() : windowFault(); }

    // Every step at each window size in turn; the first frame after a new
    // size is a small change, shown before the window event is handled (as
    // the backend does), then again after it.
    void runThrough(const std::vector<std::pair<int, int>>& sizes) {
        open(sizes[0].first, sizes[0].second);
        show();
        ASSERT_EQ(fault(), "") << "the first frame";
        for (const auto& [width, height] : sizes) {
            SDL_SetWindowSize(window, width, height);
            const std::string where = std::to_string(width) + "x" + std::to_string(height);
            for (const Step& step : steps()) {
                step.change(frame);
                show();
                ASSERT_EQ(fault(), "") << step.what << ", window " << where;
            }
            presenter.windowChanged();
            ASSERT_EQ(fault(), "") << "drawn again, window " << where;
        }
    }

    SDL_Window* window = nullptr;
    plat::sdl::Presenter presenter;
    Frame frame;
};

TEST_F(PresenterTest, TextureHoldsTheWholeFrameAfterChangedRectangles) {
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    runThrough({{640, 480}, {700, 500}, {640, 480}});
    ASSERT_NE(presenter.renderer(), nullptr);

    // A lost texture is filled again, whole, when the renderer says so.
    std::vector<uint32_t> junk(W * H, 0xFFFF00FFu);
    ASSERT_EQ(SDL_UpdateTexture(presenter.texture(), nullptr, junk.data(), W * 4), 0);
    presenter.rendererReset();
    EXPECT_EQ(fault(), "") << "after the renderer was reset";
    steps()[0].change(frame);
    show();
    EXPECT_EQ(fault(), "") << "a change after the reset";
}

// Window sizes that switch between the window's own pixels (scaled by 2 with
// black borders, then 1) and the shrunk staging copy, and back: each way
// takes up again with a frame it missed.
TEST_F(PresenterTest, WindowPixelsAndShrunkCopyHoldTheWholeFrame) {
    runThrough({{1300, 1000}, {640, 480}, {320, 240}, {400, 300}, {1300, 1000}, {320, 240}});
    ASSERT_EQ(presenter.renderer(), nullptr);
}

}  // namespace
