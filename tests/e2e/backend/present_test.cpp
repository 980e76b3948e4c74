// Where the picture goes in a window or on a screen, as a table. Then each
// way of presenting sends only what changed: after every frame of a
// sequence, and across window sizes that switch between the ways and the
// scales, what the window shows must be the whole frame (and the overlay
// over it) converted afresh and placed there. On SDL's dummy video driver;
// its software renderer stands in for a graphics card.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <SDL.h>

#include "platform/sdl/frame.h"
#include "platform/sdl/present.h"
#include "platform/soft/overlay.h"

namespace {

using plat::PALETTEENTRY;
using plat::sdl::Placement;
using plat::sdl::Scaling;

// Whole factors from twice over, else the largest that fits; whole factors
// always; the largest that fits always.
struct PlaceCase {
    int width, height;
    Placement standard, whole, fit;
};

TEST(PlacePicture, ScalesByWholeFactorsFromTwiceOverElseFitsKeepingTheShape) {
    const PlaceCase cases[] = {
        {640, 480, {0, 0, 640, 480}, {0, 0, 640, 480}, {0, 0, 640, 480}},
        {800, 600, {0, 0, 800, 600}, {80, 60, 640, 480}, {0, 0, 800, 600}},
        {1024, 768, {0, 0, 1024, 768}, {192, 144, 640, 480}, {0, 0, 1024, 768}},
        // A laptop: 1.6 times over, bands left and right.
        {1366, 768, {171, 0, 1024, 768}, {363, 144, 640, 480}, {171, 0, 1024, 768}},
        {1280, 1024, {0, 32, 1280, 960}, {0, 32, 1280, 960}, {0, 32, 1280, 960}},
        {1920, 1080, {320, 60, 1280, 960}, {320, 60, 1280, 960}, {240, 0, 1440, 1080}},
        {2560, 1440, {320, 0, 1920, 1440}, {320, 0, 1920, 1440}, {320, 0, 1920, 1440}},
        // Windows their user resized: odd sizes, the shape kept to the pixel
        // rounded down.
        {1001, 737, {9, 0, 982, 737}, {180, 128, 640, 480}, {9, 0, 982, 737}},
        {1283, 965, {1, 2, 1280, 960}, {1, 2, 1280, 960}, {0, 1, 1283, 962}},
        {1279, 959, {0, 0, 1278, 959}, {319, 239, 640, 480}, {0, 0, 1278, 959}},
        {700, 2000, {0, 737, 700, 525}, {30, 760, 640, 480}, {0, 737, 700, 525}},
        // Smaller than the frame: shrunk to fit whatever the setting.
        {639, 480, {0, 0, 639, 479}, {0, 0, 639, 479}, {0, 0, 639, 479}},
        {320, 240, {0, 0, 320, 240}, {0, 0, 320, 240}, {0, 0, 320, 240}},
        {1, 1, {}, {}, {}},
        // Nothing to place into, or no room for a picture at all.
        {0, 480, {}, {}, {}},
        {640, -1, {}, {}, {}},
    };
    for (const PlaceCase& c : cases) {
        const std::string where = std::to_string(c.width) + "x" + std::to_string(c.height);
        const auto place = [&](Scaling scaling) {
            return plat::sdl::placePicture(640, 480, c.width, c.height, scaling);
        };
        const auto text = [](const Placement& p) {
            return std::to_string(p.left) + "," + std::to_string(p.top) + " " +
                   std::to_string(p.width) + "x" + std::to_string(p.height);
        };
        EXPECT_EQ(text(place(Scaling::Standard)), text(c.standard)) << where << " standard";
        EXPECT_EQ(text(place(Scaling::Whole)), text(c.whole)) << where << " whole";
        EXPECT_EQ(text(place(Scaling::Fit)), text(c.fit)) << where << " fit";
    }
    // Another frame size, and none.
    EXPECT_EQ(plat::sdl::placePicture(320, 200, 1366, 768, Scaling::Standard),
              (Placement{203, 84, 960, 600}));
    EXPECT_EQ(plat::sdl::placePicture(0, 480, 1366, 768, Scaling::Fit), Placement{});
    // The largest screens the backend takes stay far from overflowing.
    EXPECT_EQ(plat::sdl::placePicture(1, 4096, 1 << 30, 1 << 30, Scaling::Fit),
              (Placement{(1 << 29) - (1 << 17), 0, 1 << 18, 1 << 30}));
}

TEST(PlacePicture, ScalingTakesOnlyItsTwoWords) {
    Scaling scaling = Scaling::Standard;
    ASSERT_TRUE(plat::sdl::scalingNamed("whole", scaling));
    EXPECT_EQ(scaling, Scaling::Whole);
    ASSERT_TRUE(plat::sdl::scalingNamed("fit", scaling));
    EXPECT_EQ(scaling, Scaling::Fit);
    for (const char* bad : {"", "Whole", "fit ", "2", "standard", "wholefit"}) {
        EXPECT_FALSE(plat::sdl::scalingNamed(bad, scaling)) << '"' << bad << '"';
        EXPECT_EQ(scaling, Scaling::Fit) << "left as it was after \"" << bad << '"';
    }
    EXPECT_FALSE(plat::sdl::scalingNamed(nullptr, scaling));
}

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
        presenter.setScaling(scaling);
        presenter.setOverlay(overlay);
        presenter.windowChanged();
    }

    void show() {
        presenter.hold(frame.pixels.data(), PITCH, W, H,
                       frame.hasPalette ? frame.palette : nullptr);
        presenter.flush();
    }

    // The frame's colours through the palette, as 0xRRGGBB, with the
    // overlay over them.
    std::vector<uint32_t> frameColours() {
        uint32_t table[256];
        plat::sdl::buildColorTable(frame.hasPalette ? frame.palette : nullptr, table);
        std::vector<uint32_t> colours(W * H);
        plat::sdl::convertFrame(frame.pixels.data(), PITCH, colours.data(), W, W, H, 1, table);
        const plat::OverlayBox box = plat::overlayBox(overlay, W, H);
        plat::paintOverlay(overlay, box, colours.data(), W, 1, {0x0C0A08, 0xB08428, 0xFFE28C});
        for (uint32_t& c : colours) c &= 0xFFFFFF;
        return colours;
    }

    // What a width x height window should show: the picture placed as the
    // scaling says, in black. Larger than the frame, each window pixel is
    // the frame pixel under its centre (as SDL's own scaling takes it, to
    // within its fixed-point rounding); smaller, or with sdlScales, SDL's
    // nearest-pixel scaling itself.
    std::vector<uint32_t> expected(int width, int height, bool sdlScales) {
        std::vector<uint32_t> want(size_t(width) * height, 0);
        const std::vector<uint32_t> colours = frameColours();
        const Placement place = plat::sdl::placePicture(W, H, width, height, scaling);
        if (place.width == 0) return want;
        if (place.width >= int(W) && !sdlScales) {
            for (int y = 0; y < place.height; ++y)
                for (int x = 0; x < place.width; ++x)
                    want[size_t(place.top + y) * width + place.left + x] =
                        colours[((2 * y + 1) * H / (2 * place.height)) * W +
                                (2 * x + 1) * W / (2 * place.width)];
            return want;
        }
        SDL_Surface* whole = SDL_CreateRGBSurfaceWithFormat(0, W, H, 32, SDL_PIXELFORMAT_ARGB8888);
        SDL_Surface* scaled =
            SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
        for (uint32_t y = 0; y < H; ++y)
            for (uint32_t x = 0; x < W; ++x)
                static_cast<uint32_t*>(whole->pixels)[y * (whole->pitch / 4) + x] =
                    0xFF000000u | colours[y * W + x];
        SDL_FillRect(scaled, nullptr, 0xFF000000u);
        SDL_Rect rect{place.left, place.top, place.width, place.height};
        SDL_BlitScaled(whole, nullptr, scaled, &rect);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                want[size_t(y) * width + x] =
                    static_cast<uint32_t*>(scaled->pixels)[y * (scaled->pitch / 4) + x] & 0xFFFFFF;
        SDL_FreeSurface(whole);
        SDL_FreeSurface(scaled);
        return want;
    }

    // The first pixel of 32-bit rows that differs from what is wanted.
    static std::string firstDifference(const void* pixels, int pitch, int width, int height,
                                       const SDL_PixelFormat* format,
                                       const std::vector<uint32_t>& want) {
        for (int y = 0; y < height; ++y) {
            const auto* row = reinterpret_cast<const uint32_t*>(
                static_cast<const uint8_t*>(pixels) + size_t(y) * pitch);
            for (int x = 0; x < width; ++x)
                if (rgbOf(row[x], format) != want[size_t(y) * width + x])
                    return "at " + std::to_string(x) + "," + std::to_string(y) + " of " +
                           std::to_string(width) + "x" + std::to_string(height);
        }
        return "";
    }

    // What the renderer shows, read back whole.
    std::string textureFault() {
        int width = 0, height = 0;
        if (SDL_GetRendererOutputSize(presenter.renderer(), &width, &height) != 0)
            return std::string("no output size: ") + SDL_GetError();
        std::vector<uint32_t> shown(size_t(width) * height);
        if (SDL_RenderReadPixels(presenter.renderer(), nullptr, SDL_PIXELFORMAT_ARGB8888,
                                 shown.data(), width * 4) != 0)
            return std::string("no read-back: ") + SDL_GetError();
        SDL_PixelFormat* format = SDL_AllocFormat(SDL_PIXELFORMAT_ARGB8888);
        const std::string fault = firstDifference(shown.data(), width * 4, width, height, format,
                                                  expected(width, height, true));
        SDL_FreeFormat(format);
        return fault;
    }

    // The window's own pixels.
    std::string windowFault() {
        SDL_Surface* surface = SDL_GetWindowSurface(window);
        if (surface == nullptr) return "no window pixels";
        return firstDifference(surface->pixels, surface->pitch, surface->w, surface->h,
                               surface->format, expected(surface->w, surface->h, false));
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
    Scaling scaling = Scaling::Standard;
    std::string overlay;
};

TEST_F(PresenterTest, TextureHoldsTheWholeFrameAfterChangedRectangles) {
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    // Once, by no whole factor, twice, and 1.6 times over as on a laptop.
    runThrough({{640, 480}, {700, 500}, {1300, 1000}, {1366, 768}, {640, 480}});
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

// Window sizes that switch between the window's own pixels (scaled by 2,
// by no whole factor, then 1, with black borders) and the shrunk staging
// copy, and back: each way takes up again with a frame it missed.
TEST_F(PresenterTest, WindowPixelsAndShrunkCopyHoldTheWholeFrame) {
    runThrough({{1300, 1000}, {1001, 737}, {640, 480}, {320, 240}, {1366, 768}, {400, 300},
                {1300, 1000}, {1001, 737}});
    ASSERT_EQ(presenter.renderer(), nullptr);
}

// The settings that take another size in the same windows: once over in a
// window that does not take it twice, by no whole factor in one that does.
TEST_F(PresenterTest, WholeFactorsAlwaysWhenAskedFor) {
    scaling = Scaling::Whole;
    runThrough({{1001, 737}, {1366, 768}, {1300, 1000}, {639, 480}});
}

TEST_F(PresenterTest, LargestSizeThatFitsWhenAskedFor) {
    scaling = Scaling::Fit;
    runThrough({{1300, 1000}, {1920, 1080}, {640, 480}, {1283, 965}});
}

// The status line and the controls screen's panel over the picture, at
// every scale, and a change of text shown at once.
TEST_F(PresenterTest, OverlayIsDrawnOverThePictureAtAnySize) {
    overlay = "0:42 x2 a line at the foot";
    runThrough({{1366, 768}, {1300, 1000}, {1001, 737}, {320, 240}, {640, 480}});
    const std::string panel = std::string("Controls\nPlayer 1 \x01Up\x01 W\nEsc back");
    ASSERT_EQ(plat::overlayBox(panel, W, H).top > 100, true) << "a panel in the middle";
    for (auto [width, height] : {std::pair{1001, 737}, {1300, 1000}}) {
        SDL_SetWindowSize(window, width, height);
        presenter.windowChanged();
        for (const std::string& text : {panel, std::string("short"), std::string()}) {
            overlay = text;
            presenter.setOverlay(overlay);
            EXPECT_EQ(fault(), "") << '"' << text << "\", window " << width << "x" << height;
        }
        overlay = "0:42 x2 a line at the foot";
        presenter.setOverlay(overlay);
    }
}

TEST_F(PresenterTest, OverlayIsDrawnOverTheTextureAtAnySize) {
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    overlay = "Controls\nPlayer 1 \x01Up\x01 W\nEsc back";
    runThrough({{1366, 768}, {1300, 1000}, {640, 480}});
    ASSERT_NE(presenter.renderer(), nullptr);
}

}  // namespace
