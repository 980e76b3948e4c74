#include "platform/sdl/present.h"

#include <algorithm>
#include <cstring>

#include "platform/soft/frame_copy.h"

namespace plat::sdl {
namespace {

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

SDL_Rect sdlRect(const FrameRect& rect) {
    return {static_cast<int>(rect.left), static_cast<int>(rect.top),
            static_cast<int>(rect.right - rect.left), static_cast<int>(rect.bottom - rect.top)};
}

SDL_Rect sdlRect(const Placement& place) {
    return {place.left, place.top, place.width, place.height};
}

}  // namespace

bool scalingNamed(const char* word, Scaling& scaling) {
    if (word == nullptr) return false;
    if (std::strcmp(word, "whole") == 0) scaling = Scaling::Whole;
    else if (std::strcmp(word, "fit") == 0) scaling = Scaling::Fit;
    else return false;
    return true;
}

Placement placePicture(uint32_t frameWidth, uint32_t frameHeight, int areaWidth, int areaHeight,
                       Scaling scaling) {
    if (frameWidth == 0 || frameHeight == 0 || areaWidth <= 0 || areaHeight <= 0) return {};
    const int64_t fw = frameWidth;
    const int64_t fh = frameHeight;
    const int64_t aw = areaWidth;
    const int64_t ah = areaHeight;
    const int64_t whole = std::min(aw / fw, ah / fh);
    int64_t width = 0;
    int64_t height = 0;
    if (scaling != Scaling::Fit && (whole >= 2 || (whole == 1 && scaling == Scaling::Whole))) {
        width = fw * whole;
        height = fh * whole;
    } else if (aw * fh <= ah * fw) {
        // As wide as the area, bands above and below.
        width = aw;
        height = aw * fh / fw;
    } else {
        height = ah;
        width = ah * fw / fh;
    }
    if (width == 0 || height == 0) return {};  // an area a pixel or so across
    // Far from overflowing an int: never larger than the area.
    return {static_cast<int>((aw - width) / 2), static_cast<int>((ah - height) / 2),
            static_cast<int>(width), static_cast<int>(height)};
}

bool Presenter::open(SDL_Window* window) {
    close();
    renderer_ = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED);
    // OpenGL drawn by the processor (a virtual display, no graphics driver)
    // costs several times what SDL's own pixel copy to the X server does; a
    // renderer the user asked for by name is kept.
    if (renderer_ != nullptr && SDL_GetHint(SDL_HINT_RENDER_DRIVER) == nullptr &&
        drawsOnProcessor(renderer_)) {
        SDL_DestroyRenderer(renderer_);
        renderer_ = nullptr;
    }
    // Then the frame goes straight into the window's own pixels, scaled
    // here, and only what changed is sent to the X server.
    if (renderer_ == nullptr) {
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        if (SDL_GetWindowSurface(window) == nullptr) return false;
    }
    window_ = window;
    windowStale_ = true;
    return true;
}

void Presenter::close() {
    if (texture_ != nullptr) SDL_DestroyTexture(texture_);
    if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
    abandon();
}

void Presenter::abandon() {
    if (staging_ != nullptr) SDL_FreeSurface(staging_);  // memory alone, no display in it
    texture_ = nullptr;
    renderer_ = nullptr;
    staging_ = nullptr;
    window_ = nullptr;
    modeSet_ = false;
    held_ = false;
    haveFrame_ = false;
    drawnSurface_ = {};
}

bool Presenter::setFrameSize(uint32_t width, uint32_t height) {
    if (window_ == nullptr || width == 0 || height == 0) return false;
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
        // Scaled by no whole factor, pixels stay sharp all the same.
        SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
    } else {
        staging_ = SDL_CreateRGBSurfaceWithFormat(0, static_cast<int>(width),
                                                  static_cast<int>(height), 32,
                                                  SDL_PIXELFORMAT_ARGB8888);
        if (staging_ == nullptr) return false;
    }
    modeSet_ = true;
    frameWidth_ = width;
    frameHeight_ = height;
    placeOverlay();
    mapped_ = {};
    pending_.assign(static_cast<size_t>(width) * height, 0);
    shown_.assign(static_cast<size_t>(width) * height, 0);
    held_ = false;
    haveFrame_ = false;
    textureStale_ = true;
    stagingStale_ = true;
    windowStale_ = true;
    return true;
}

void Presenter::hold(const uint8_t* pixels, int32_t pitch, uint32_t width, uint32_t height,
                     const PALETTEENTRY* palette) {
    if (!modeSet_ || pixels == nullptr || width != frameWidth_ || height != frameHeight_) {
        return;
    }
    copyFrame(pixels, pitch, width, height, pending_);
    pendingHasPalette_ = palette != nullptr;
    if (palette != nullptr) std::memcpy(pendingPalette_, palette, sizeof pendingPalette_);
    held_ = true;
}

void Presenter::flush() {
    if (!held_ || !modeSet_) return;
    held_ = false;
    const bool samePalette =
        pendingHasPalette_ == shownHasPalette_ &&
        (!pendingHasPalette_ || std::memcmp(pendingPalette_, shownPalette_, sizeof shownPalette_) == 0);
    size_t count = 1;
    if (haveFrame_ && samePalette) {
        // A match with nobody moving shows the same picture tick after tick:
        // sending it to the screen again would only cost time.
        count = changedRects(shown_.data(), pending_.data(), frameWidth_, frameHeight_, changed_,
                             MAX_CHANGED_RECTS);
        if (count == 0) return;
    } else {
        // Another palette changes the colour of every pixel on the screen.
        changed_[0] = {0, 0, frameWidth_, frameHeight_};
        tableFormat_ = SDL_PIXELFORMAT_UNKNOWN;
    }
    shown_.swap(pending_);
    shownHasPalette_ = pendingHasPalette_;
    std::memcpy(shownPalette_, pendingPalette_, sizeof shownPalette_);
    haveFrame_ = true;
    draw(changed_, count);
}

void Presenter::setOverlay(const std::string& text) {
    Overlay overlay;
    overlay.add(text, text.find('\n') == std::string::npos ? OverlayPlace::foot : OverlayPlace::middle);
    setOverlay(overlay);
}

void Presenter::setOverlay(const Overlay& overlay) {
    if (overlay == overlay_) return;
    const std::vector<OverlayBox> before = overlayBoxes_;
    const bool dimmed = overlay.dim != overlay_.dim;
    overlay_ = overlay;
    if (overlay_.texts.size() > MAX_OVERLAY_TEXTS) overlay_.texts.resize(MAX_OVERLAY_TEXTS);
    placeOverlay();
    if (!modeSet_ || !haveFrame_) return;
    if (dimmed) {
        // Every pixel changes colour.
        tableFormat_ = SDL_PIXELFORMAT_UNKNOWN;
        const FrameRect whole{0, 0, frameWidth_, frameHeight_};
        draw(&whole, 1);
        return;
    }
    // The frame comes back where the old texts were; the new ones go over it.
    FrameRect rects[2 * MAX_OVERLAY_TEXTS];
    size_t count = 0;
    const std::vector<OverlayBox>* both[] = {&before, &overlayBoxes_};
    for (const std::vector<OverlayBox>* boxes : both)
        for (const OverlayBox& box : *boxes)
            if (!box.empty())
                rects[count++] = {box.left, box.top, std::min(box.right, frameWidth_),
                                  std::min(box.bottom, frameHeight_)};
    if (count > MAX_CHANGED_RECTS) {
        for (size_t i = 1; i < count; ++i)
            rects[0] = {std::min(rects[0].left, rects[i].left), std::min(rects[0].top, rects[i].top),
                        std::max(rects[0].right, rects[i].right),
                        std::max(rects[0].bottom, rects[i].bottom)};
        count = 1;
    }
    if (count > 0) draw(rects, count);
}

void Presenter::placeOverlay() {
    overlayBoxes_.clear();
    for (const OverlayText& text : overlay_.texts) {
        const OverlayBox box = overlayBox(text, frameWidth_, frameHeight_);
        overlayBoxes_.push_back(box.right <= frameWidth_ && box.bottom <= frameHeight_ ? box
                                                                                       : OverlayBox{});
    }
}

bool Presenter::overlayShown() const {
    for (const OverlayBox& box : overlayBoxes_)
        if (!box.empty()) return true;
    return false;
}

void Presenter::paintOverlayInto(uint32_t* frameOrigin, int32_t pitch, uint32_t scale,
                                 const SDL_PixelFormat* format, size_t only) {
    // Near-black under a gold rim, light gold letters: the title's colours.
    const auto colour = [format](uint8_t r, uint8_t g, uint8_t b) -> uint32_t {
        if (format != nullptr) return SDL_MapRGB(format, r, g, b);
        return 0xFF000000u | (uint32_t{r} << 16) | (uint32_t{g} << 8) | b;
    };
    const OverlayColours colours{colour(12, 10, 8), colour(176, 132, 40), colour(255, 226, 140),
                                 colour(KEY_CAP_RGB[0], KEY_CAP_RGB[1], KEY_CAP_RGB[2]),
                                 colour(KEY_CAP_LABEL_RGB[0], KEY_CAP_LABEL_RGB[1], KEY_CAP_LABEL_RGB[2])};
    for (size_t i = 0; i < overlayBoxes_.size(); ++i)
        if ((only == SIZE_MAX || only == i) && !overlayBoxes_[i].empty())
            paintOverlayText(overlay_.texts[i], overlayBoxes_[i], frameOrigin, pitch, scale, colours);
}

bool Presenter::frameAt(int x, int y, uint32_t& frameX, uint32_t& frameY) const {
    if (window_ == nullptr) return false;
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(window_, &width, &height);
    const Placement place = placePicture(frameWidth_, frameHeight_, width, height, scaling_);
    if (place.width <= 0 || place.height <= 0 || x < place.left || y < place.top ||
        x >= place.left + place.width || y >= place.top + place.height)
        return false;
    frameX = static_cast<uint32_t>(static_cast<int64_t>(x - place.left) * frameWidth_ / place.width);
    frameY = static_cast<uint32_t>(static_cast<int64_t>(y - place.top) * frameHeight_ / place.height);
    return true;
}

void Presenter::windowChanged() {
    windowStale_ = true;
    draw(nullptr, 0);
}

void Presenter::rendererReset() {
    textureStale_ = true;
    draw(nullptr, 0);
}

// rects: what changed in the shown frame since the one before it; none when
// the same frame is only shown again.
void Presenter::draw(const FrameRect* rects, size_t count) {
    if (renderer_ != nullptr) drawTexture(rects, count);
    else if (window_ != nullptr) drawWindowPixels(rects, count);
}

void Presenter::drawTexture(const FrameRect* rects, size_t count) {
    // The texture is independent of the window: the renderer scales and
    // places the whole of it at every present, whatever the window did.
    if (haveFrame_ && (count > 0 || textureStale_)) {
        const FrameRect whole{0, 0, frameWidth_, frameHeight_};
        if (textureStale_) {
            rects = &whole;
            count = 1;
        }
        const uint32_t* table = colourTable(nullptr);
        for (size_t i = 0; i < count; ++i) {
            const FrameRect& rect = rects[i];
            const SDL_Rect area = sdlRect(rect);
            void* target = nullptr;
            int pitch = 0;
            // Locked by the rectangle, only that much goes to the graphics card.
            if (SDL_LockTexture(texture_, &area, &target, &pitch) != 0) {
                textureStale_ = true;  // partly drawn: whole next time, nothing shown now
                return;
            }
            convertFrame(shown_.data() + static_cast<size_t>(rect.top) * frameWidth_ + rect.left,
                         static_cast<int32_t>(frameWidth_), static_cast<uint32_t*>(target),
                         pitch / 4, rect.right - rect.left, rect.bottom - rect.top, 1, table);
            SDL_UnlockTexture(texture_);
        }
        textureStale_ = false;
    }
    for (size_t i = 0; haveFrame_ && i < overlayBoxes_.size(); ++i) {
        // Drawn again every time, over whatever the frame's rectangles took.
        const OverlayBox& box = overlayBoxes_[i];
        if (box.empty()) continue;
        const SDL_Rect area{static_cast<int>(box.left), static_cast<int>(box.top),
                            static_cast<int>(box.right - box.left),
                            static_cast<int>(box.bottom - box.top)};
        void* target = nullptr;
        int pitch = 0;
        if (SDL_LockTexture(texture_, &area, &target, &pitch) == 0) {
            // The locked pixels start at the box's corner.
            auto* origin = static_cast<uint32_t*>(target) -
                           static_cast<intptr_t>(box.top) * (pitch / 4) - box.left;
            paintOverlayInto(origin, pitch / 4, 1, nullptr, i);
            SDL_UnlockTexture(texture_);
        }
    }
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    int outputWidth = 0;
    int outputHeight = 0;
    if (haveFrame_ && SDL_GetRendererOutputSize(renderer_, &outputWidth, &outputHeight) == 0) {
        const SDL_Rect place = sdlRect(
            placePicture(frameWidth_, frameHeight_, outputWidth, outputHeight, scaling_));
        SDL_RenderCopy(renderer_, texture_, nullptr, &place);
    }
    SDL_RenderPresent(renderer_);
}

void Presenter::drawWindowPixels(const FrameRect* rects, size_t count) {
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (surface == nullptr) return;
    const int frameWidth = static_cast<int>(frameWidth_);
    const int frameHeight = static_cast<int>(frameHeight_);
    const Placement place = placePicture(frameWidth_, frameHeight_, surface->w, surface->h, scaling_);
    if (place.width < frameWidth || surface->format->BytesPerPixel != 4) {
        drawShrunk(surface, place, rects, count);
        return;
    }
    const int scale = place.width / frameWidth;
    const bool wholeFactor = place.width == frameWidth * scale && place.height == frameHeight * scale;
    if (!wholeFactor) mapTo(place);
    const DrawnSurface drawing{surface, surface->pixels, surface->w, surface->h, surface->pitch};
    const bool everything = windowStale_ || !haveFrame_ || drawing != drawnSurface_;
    const FrameRect whole{0, 0, frameWidth_, frameHeight_};
    if (everything) {
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
        rects = &whole;
        count = 1;
    }
    SDL_Rect sent[MAX_CHANGED_RECTS + MAX_OVERLAY_TEXTS];  // the overlay's boxes besides
    int sentCount = 0;
    if (haveFrame_) {
        if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
        auto* origin = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(surface->pixels) +
                                                   static_cast<intptr_t>(place.top) * surface->pitch) +
                       place.left;
        const int pitch = surface->pitch / 4;
        sentCount = wholeFactor ? paintScaled(surface, place, scale, origin, pitch, rects, count, sent)
                                : paintMapped(surface, place, origin, pitch, rects, count, sent);
        if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
        stagingStale_ = true;  // the staging copy missed this frame
    }
    // Unless everything is drawn again, only what was drawn just above goes
    // to the screen.
    if (everything) SDL_UpdateWindowSurface(window_);
    else SDL_UpdateWindowSurfaceRects(window_, sent, sentCount);
    windowStale_ = false;
    drawnSurface_ = drawing;
}

// A picture a whole number of times the frame: each frame pixel a square of
// `scale` window pixels.
int Presenter::paintScaled(SDL_Surface* surface, const Placement& place, int scale, uint32_t* origin,
                           int pitch, const FrameRect* rects, size_t count, SDL_Rect* sent) {
    const uint32_t* table = colourTable(surface->format);
    const int left = place.left;
    const int top = place.top;
    int sentCount = 0;
    for (size_t i = 0; i < count; ++i) {
        const FrameRect& rect = rects[i];
        convertFrame(shown_.data() + static_cast<size_t>(rect.top) * frameWidth_ + rect.left,
                     static_cast<int>(frameWidth_),
                     origin + static_cast<intptr_t>(rect.top) * scale * pitch +
                         static_cast<intptr_t>(rect.left) * scale,
                     pitch, rect.right - rect.left, rect.bottom - rect.top,
                     static_cast<uint32_t>(scale), table);
        sent[sentCount++] = {left + static_cast<int>(rect.left) * scale,
                             top + static_cast<int>(rect.top) * scale,
                             static_cast<int>(rect.right - rect.left) * scale,
                             static_cast<int>(rect.bottom - rect.top) * scale};
    }
    paintOverlayInto(origin, pitch, static_cast<uint32_t>(scale), surface->format);
    for (const OverlayBox& box : overlayBoxes_)
        if (!box.empty() && sentCount < static_cast<int>(MAX_CHANGED_RECTS + MAX_OVERLAY_TEXTS))
            sent[sentCount++] = {left + static_cast<int>(box.left) * scale,
                                 top + static_cast<int>(box.top) * scale,
                                 static_cast<int>(box.right - box.left) * scale,
                                 static_cast<int>(box.bottom - box.top) * scale};
    return sentCount;
}

// A screen smaller than the frame, or pixels of another size: SDL converts
// and scales (shrinks, mostly) into the picture's place. Only the changed rectangles
// go into the staging copy, but the shrinking takes the whole of it: a part
// shrunk on its own would land on other pixels than in the whole.
void Presenter::drawShrunk(SDL_Surface* surface, const Placement& place,
                           const FrameRect* rects, size_t count) {
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    if (haveFrame_ && staging_ != nullptr) {
        const FrameRect whole{0, 0, frameWidth_, frameHeight_};
        if (stagingStale_) {
            rects = &whole;
            count = 1;
        }
        const uint32_t* table = colourTable(nullptr);
        auto* pixels = static_cast<uint32_t*>(staging_->pixels);
        const int pitch = staging_->pitch / 4;
        for (size_t i = 0; i < count; ++i) {
            const FrameRect& rect = rects[i];
            convertFrame(shown_.data() + static_cast<size_t>(rect.top) * frameWidth_ + rect.left,
                         static_cast<int32_t>(frameWidth_),
                         pixels + static_cast<intptr_t>(rect.top) * pitch + rect.left, pitch,
                         rect.right - rect.left, rect.bottom - rect.top, 1, table);
        }
        // The line goes into the staging copy, and out again with the next
        // frame's rectangles: the copy is whole only without it.
        paintOverlayInto(pixels, pitch, 1, nullptr);
        stagingStale_ = overlayShown();
        SDL_Rect fit = sdlRect(place);
        if (fit.w > 0 && fit.h > 0) SDL_BlitScaled(staging_, nullptr, surface, &fit);
    }
    SDL_UpdateWindowSurface(window_);
    // The window holds a shrunk picture: drawn at full size, it starts over.
    windowStale_ = true;
}

void Presenter::mapTo(const Placement& place) {
    if (place.width == mapped_.width && place.height == mapped_.height &&
        firstColumn_.size() == frameWidth_ + 1 && firstRow_.size() == frameHeight_ + 1)
        return;
    // Each window pixel shows the frame pixel under its centre.
    const auto map = [](uint32_t frameSide, int side, std::vector<uint32_t>& source,
                        std::vector<int>& first) {
        source.resize(static_cast<size_t>(side));
        first.assign(frameSide + 1, side);
        for (int i = side - 1; i >= 0; --i) {
            const auto from = static_cast<uint32_t>((2 * static_cast<uint64_t>(i) + 1) * frameSide /
                                                    (2 * static_cast<uint64_t>(side)));
            source[static_cast<size_t>(i)] = from;
            first[from] = i;
        }
    };
    map(frameWidth_, place.width, sourceColumn_, firstColumn_);
    map(frameHeight_, place.height, sourceRow_, firstRow_);
    mapped_ = place;
}

// A picture larger than the frame by no whole factor: each frame pixel is
// a block one or two window pixels wider or taller than its neighbours,
// and only the blocks of the changed rectangles are drawn and sent.
int Presenter::paintMapped(SDL_Surface* surface, const Placement& place, uint32_t* origin, int pitch,
                           const FrameRect* rects, size_t count, SDL_Rect* sent) {
    int sentCount = 0;
    // Draws the blocks of one frame rectangle, frameRow(frame row, rect)
    // giving the colours of that row (at least the rectangle's part of
    // it) by frame column; a window row showing the same frame row as
    // the one above it is a copy of it.
    const auto scaleRect = [&](const FrameRect& rect, const auto& frameRow) {
        const int x0 = firstColumn_[rect.left];
        const int x1 = firstColumn_[rect.right];
        const int y0 = firstRow_[rect.top];
        const int y1 = firstRow_[rect.bottom];
        for (int y = y0; y < y1; ++y) {
            uint32_t* row = origin + static_cast<intptr_t>(y) * pitch;
            if (y > y0 && sourceRow_[y] == sourceRow_[y - 1]) {
                std::memcpy(row + x0, row - pitch + x0, static_cast<size_t>(x1 - x0) * 4);
                continue;
            }
            const uint32_t* from = frameRow(sourceRow_[y], rect);
            const uint32_t* column = sourceColumn_.data();
            for (int x = x0; x < x1; ++x) row[x] = from[column[x]];
        }
        if (sentCount < static_cast<int>(MAX_CHANGED_RECTS + MAX_OVERLAY_TEXTS))
            sent[sentCount++] = {place.left + x0, place.top + y0, x1 - x0, y1 - y0};
    };
    const uint32_t* table = colourTable(surface->format);
    const uint8_t* frame = shown_.data();
    const uint32_t frameWidth = frameWidth_;
    rowColours_.resize(frameWidth);
    uint32_t* colours = rowColours_.data();
    for (size_t i = 0; i < count; ++i) {
        scaleRect(rects[i], [table, frame, frameWidth, colours](uint32_t y,
                                                                const FrameRect& rect) {
            const uint8_t* from = frame + static_cast<size_t>(y) * frameWidth;
            for (uint32_t x = rect.left; x < rect.right; ++x) colours[x] = table[from[x]];
            return colours;
        });
    }
    for (size_t i = 0; i < overlayBoxes_.size(); ++i) {
        const OverlayBox& box = overlayBoxes_[i];
        if (box.empty()) continue;
        // The text's box in a frame-sized layer: the frame's colours first,
        // the text over them, then scaled from there like the frame.
        overlayLayer_.resize(static_cast<size_t>(frameWidth_) * frameHeight_);
        uint32_t* layer = overlayLayer_.data();
        for (uint32_t y = box.top; y < box.bottom; ++y) {
            const uint8_t* from = frame + static_cast<size_t>(y) * frameWidth;
            uint32_t* to = layer + static_cast<size_t>(y) * frameWidth;
            for (uint32_t x = box.left; x < box.right; ++x) to[x] = table[from[x]];
        }
        paintOverlayInto(layer, static_cast<int32_t>(frameWidth_), 1, surface->format, i);
        scaleRect({box.left, box.top, box.right, box.bottom},
                  [layer, frameWidth](uint32_t y, const FrameRect&) {
                      return layer + static_cast<size_t>(y) * frameWidth;
                  });
    }
    return sentCount;
}

const uint32_t* Presenter::colourTable(const SDL_PixelFormat* format) {
    const uint32_t wanted =
        format != nullptr ? format->format : static_cast<uint32_t>(SDL_PIXELFORMAT_ARGB8888);
    if (wanted == tableFormat_) return table_;
    const PALETTEENTRY* palette = shownHasPalette_ ? shownPalette_ : nullptr;
    // Dimmed, every colour at a third of its light.
    const auto dim = [this](uint8_t channel) -> uint8_t {
        return overlay_.dim ? static_cast<uint8_t>(channel / 3) : channel;
    };
    if (format == nullptr) {
        buildColorTable(palette, table_);
        if (overlay_.dim)
            for (uint32_t& c : table_)
                c = 0xFF000000u | (uint32_t{dim(static_cast<uint8_t>(c >> 16))} << 16) |
                    (uint32_t{dim(static_cast<uint8_t>(c >> 8))} << 8) | dim(static_cast<uint8_t>(c));
    } else {
        for (int i = 0; i < 256; ++i) {
            table_[i] = palette != nullptr
                            ? SDL_MapRGB(format, dim(palette[i].peRed), dim(palette[i].peGreen),
                                         dim(palette[i].peBlue))
                            : SDL_MapRGB(format, 0, 0, 0);
        }
    }
    tableFormat_ = wanted;
    return table_;
}

}  // namespace plat::sdl
