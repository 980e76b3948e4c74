// Showing the game's 8-bit frame in the SDL window, one of three ways:
//
// - with a renderer (a graphics card): the frame goes into a streaming
//   texture, which the renderer scales into its place, pixels kept sharp;
// - without one worth having: straight into the window's own pixels,
//   scaled here (each frame pixel a block of window pixels) and framed in
//   black;
// - window pixels smaller than the frame (or not 32-bit): into a 32-bit
//   staging copy, which SDL shrinks (or scales) into the window.
//
// Wherever it is drawn, the picture keeps the frame's shape and sits in
// the middle of the window (placePicture below).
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

// How the picture is scaled into the window or the screen.
enum class Scaling {
    // Whole factors when the area takes the frame twice over or more, else
    // the largest size that fits.
    Standard,
    // Whole factors always (once over when nothing more fits); shrunk to
    // fit only in an area smaller than the frame.
    Whole,
    // The largest size that fits, whole factor or not.
    Fit,
};

// The words GRINDLOR_SCALE takes: "whole" and "fit". False for anything else.
bool scalingNamed(const char* word, Scaling& scaling);

// Where the picture lies in an area, in the area's pixels.
struct Placement {
    int left = 0, top = 0, width = 0, height = 0;
    bool operator==(const Placement&) const = default;
};

// Where a frameWidth x frameHeight picture goes in an areaWidth x
// areaHeight window or screen: scaled as `scaling` says, its proportions
// kept (to the pixel rounded down), centred, the rest left black. Nothing
// for an empty frame, or an area with no room for a row of the picture.
Placement placePicture(uint32_t frameWidth, uint32_t frameHeight, int areaWidth, int areaHeight,
                       Scaling scaling);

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

    // What is drawn over the picture (platform/soft/overlay.h), empty for
    // nothing; shown at once when it changes, and over every frame after.
    void setOverlay(const Overlay& overlay);
    // One text: a line at the foot, several lines a panel in the middle.
    void setOverlay(const std::string& text);

    // How the picture is scaled; Standard until told. Takes effect at the
    // next windowChanged().
    void setScaling(Scaling scaling) { scaling_ = scaling; }

    // The window changed size, was uncovered or went to or from full
    // screen: the picture is fitted and drawn again.
    void windowChanged();
    // The renderer says its textures were lost: filled again, whole.
    void rendererReset();

    // The frame pixel under window point (x, y), as the picture is placed
    // in the window; false outside the picture.
    bool frameAt(int x, int y, uint32_t& frameX, uint32_t& frameY) const;

    // For tests: what is drawn into, when there is a renderer.
    SDL_Renderer* renderer() const { return renderer_; }
    SDL_Texture* texture() const { return texture_; }

private:
    void draw(const FrameRect* rects, size_t count);
    void drawTexture(const FrameRect* rects, size_t count);
    void drawWindowPixels(const FrameRect* rects, size_t count);
    void drawShrunk(SDL_Surface* surface, const Placement& place, const FrameRect* rects,
                    size_t count);
    // Paint the frame's changed rectangles (and the overlay) into the
    // window's pixels from `origin`, the picture's corner, and give the
    // window rectangles drawn in `sent`; their count.
    int paintScaled(SDL_Surface* surface, const Placement& place, int scale, uint32_t* origin,
                    int pitch, const FrameRect* rects, size_t count, SDL_Rect* sent);
    int paintMapped(SDL_Surface* surface, const Placement& place, uint32_t* origin, int pitch,
                    const FrameRect* rects, size_t count, SDL_Rect* sent);
    // The window columns and rows each frame column and row is drawn into,
    // for a picture of the placement's size.
    void mapTo(const Placement& place);
    // Paints the overlay's texts (or only text `only`) into pixels laid out
    // as the frame.
    void paintOverlayInto(uint32_t* frameOrigin, int32_t pitch, uint32_t scale,
                          const SDL_PixelFormat* format, size_t only = SIZE_MAX);
    // Where each of the overlay's texts is; an empty box for one that does
    // not fit.
    void placeOverlay();
    bool overlayShown() const;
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

    Scaling scaling_ = Scaling::Standard;

    // For a picture scaled by no whole factor: the frame column (row) each
    // window column (row) of the picture shows, and the first window column
    // (row) of each frame column (row), one more for the far edge.
    Placement mapped_ = {};
    std::vector<uint32_t> sourceColumn_, sourceRow_;
    std::vector<int> firstColumn_, firstRow_;
    std::vector<uint32_t> rowColours_;  // one frame row's colours, for scaling it
    // The overlay painted once over, frame-sized, in the window's pixels,
    // and scaled from there like the frame.
    std::vector<uint32_t> overlayLayer_;

    Overlay overlay_;
    std::vector<OverlayBox> overlayBoxes_;  // one a text
    static constexpr size_t MAX_OVERLAY_TEXTS = 16;

    uint32_t table_[256] = {};
    uint32_t tableFormat_ = SDL_PIXELFORMAT_UNKNOWN;  // UNKNOWN: to be made again
};

}  // namespace plat::sdl
