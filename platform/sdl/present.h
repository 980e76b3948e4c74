// Showing the game's 8-bit frame in the SDL window, one of three ways:
//
// - with a renderer (a graphics card): the frame goes into a streaming
//   texture, which the renderer scales by whole factors and letterboxes;
// - without one worth having: straight into the window's own pixels,
//   scaled here by whole factors and framed in black;
// - window pixels smaller than the frame (or not 32-bit): into a 32-bit
//   staging copy, which SDL shrinks into the window.
//
// Every way converts and sends only the rectangles that changed since the
// last shown frame: a match changes a few bands a tick. A new palette
// changes every pixel; a texture, staging copy or window pixels that missed
// a frame or were made anew are drawn whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <SDL.h>

#include "platform/sdl/frame.h"
#include "platform/soft/overlay.h"
#include "platform/types.h"

namespace plat::sdl {

class Presenter {
public:
    Presenter() = default;
    Presenter(const Presenter&) = delete;
    Presenter& operator=(const Presenter&) = delete;
    ~Presenter() { close(); }

    // Picks how to draw into the window (which stays its owner's). False
    // when there is no way at all.
    bool open(SDL_Window* window);
    // Frees the renderer and whatever was drawn; the frame size stays.
    void close();
    // Lets go of the window without a call into SDL: it or its display went
    // away, and their renderer and textures go with the process.
    void abandon();

    // A new frame size: a texture or staging copy to match, nothing shown
    // until the next frame comes. The caller has checked the size.
    bool setFrameSize(uint32_t width, uint32_t height);
    uint32_t frameWidth() const { return frameWidth_; }
    uint32_t frameHeight() const { return frameHeight_; }

    // Keeps the frame the game handed over until the next flush(), so a
    // palette change and the flip after it make one picture. Frames of
    // another size than the one set are dropped.
    void hold(const uint8_t* pixels, int32_t pitch, uint32_t width, uint32_t height,
              const PALETTEENTRY* palette);
    // Shows the held frame, if it differs from the one shown.
    void flush();

    // A line over the picture (platform/soft/overlay.h), empty for none;
    // shown at once when it changes, and over every frame after.
    void setOverlay(const std::string& text);

    // The window changed size, was uncovered or went to or from full
    // screen: the picture is fitted and drawn again.
    void windowChanged();
    // The renderer says its textures were lost: filled again, whole.
    void rendererReset();

    // For tests: what is drawn into, when there is a renderer.
    SDL_Renderer* renderer() const { return renderer_; }
    SDL_Texture* texture() const { return texture_; }

private:
    void draw(const FrameRect* rects, size_t count);
    void drawTexture(const FrameRect* rects, size_t count);
    void drawWindowPixels(const FrameRect* rects, size_t count);
    void drawShrunk(SDL_Surface* surface, const FrameRect* rects, size_t count);
    void updateScaling();
    // Paints the overlay into pixels laid out as the frame.
    void paintOverlayInto(uint32_t* frameOrigin, int32_t pitch, uint32_t scale,
                          const SDL_PixelFormat* format);
    // The shown frame's colours as pixels of the window's format, or
    // ARGB8888 (the texture's and the staging copy's) for none; made again
    // only when the palette or the format changes.
    const uint32_t* colourTable(const SDL_PixelFormat* format);

    SDL_Window* window_ = nullptr;

    // The way of drawing. Without a renderer, the window's own pixels.
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    SDL_Surface* staging_ = nullptr;  // for shrinking, when the window is too small
    bool modeSet_ = false;            // the frame size is known and there is somewhere to draw

    // What the game last handed over, waiting for the next flush().
    uint32_t frameWidth_ = 640;
    uint32_t frameHeight_ = 480;
    std::vector<uint8_t> pending_;
    PALETTEENTRY pendingPalette_[256] = {};
    bool pendingHasPalette_ = false;
    bool held_ = false;

    // The frame on screen, and where it differs from the one before it.
    std::vector<uint8_t> shown_;
    PALETTEENTRY shownPalette_[256] = {};
    bool shownHasPalette_ = false;
    bool haveFrame_ = false;  // shown_ holds a frame the game handed over
    static constexpr size_t MAX_CHANGED_RECTS = 16;
    FrameRect changed_[MAX_CHANGED_RECTS] = {};

    // Whether each place drawn into still holds the frame before the one
    // now shown; one that does not is drawn whole next time.
    bool textureStale_ = true;
    bool stagingStale_ = true;
    bool windowStale_ = true;
    // The window pixels last drawn into: SDL makes them anew when the
    // window changes size, and then everything is drawn again.
    struct DrawnSurface {
        const SDL_Surface* surface;
        const void* pixels;
        int width, height, pitch;
        bool operator==(const DrawnSurface&) const = default;
    };
    DrawnSurface drawnSurface_ = {};

    std::string overlay_;
    OverlayBox overlayBox_;

    uint32_t table_[256] = {};
    uint32_t tableFormat_ = SDL_PIXELFORMAT_UNKNOWN;  // UNKNOWN: to be made again
};

}  // namespace plat::sdl
