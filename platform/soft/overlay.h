// Text over the picture, in a small pixel font of the game's own, drawn by
// a backend into the pixels it shows: never into the game's frame, so the
// game's frames and hashes are the same with or without it. One line (a
// playback's time and speed, say) sits at the foot of the picture; several,
// separated by '\n', make a panel in its middle (the controls screen).
// Text between two OVERLAY_INVERSE marks is drawn in reverse, lit.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace plat {

// Starts and ends text drawn in reverse; takes no room.
constexpr char OVERLAY_INVERSE = '\x01';

// Frame coordinates, right and bottom edges exclusive; empty when left == right.
struct OverlayBox {
    uint32_t left = 0, top = 0, right = 0, bottom = 0;
    bool empty() const { return right <= left || bottom <= top; }
    bool operator==(const OverlayBox&) const = default;
};

// The pixels' own values of the three colours the line is drawn in.
struct OverlayColours {
    uint32_t box;
    uint32_t border;
    uint32_t ink;
};

// Where `text` goes over a width x height frame: one line in a box at the
// foot, several in a box in the middle, each centred and as large as the
// frame allows (the text is cut to fit). Empty for an empty text.
OverlayBox overlayBox(const std::string& text, uint32_t frameWidth, uint32_t frameHeight);
// The smallest box holding both.
OverlayBox overlayUnion(const OverlayBox& a, const OverlayBox& b);
// Paints the text into 32-bit pixels laid out as the frame, each frame
// pixel a scale x scale block from `frameOrigin`, `pitch` pixels a row.
// Letters the font lacks are drawn as a box.
void paintOverlay(const std::string& text, const OverlayBox& box, uint32_t* frameOrigin,
                  int32_t pitch, uint32_t scale, const OverlayColours& colours);

// Where a text of several goes.
enum class OverlayPlace : uint8_t {
    foot,    // one line at the foot, as overlayBox() puts it
    middle,  // a panel in the middle, as overlayBox() puts several lines
    at,      // its box centred on x, its top at y
};

// One text of what is drawn over the picture. `size` 2 draws every letter
// twice as large (a score under the banner).
struct OverlayText {
    std::string text;
    OverlayPlace place = OverlayPlace::foot;
    uint32_t x = 0, y = 0;
    uint32_t size = 1;
    bool operator==(const OverlayText&) const = default;
};

// Everything a backend draws over the picture: texts, each in its own box,
// later ones over earlier ones; `dim` shows the picture itself darker (a
// paused game under its menu).
struct Overlay {
    std::vector<OverlayText> texts;
    bool dim = false;
    bool empty() const { return texts.empty() && !dim; }
    bool operator==(const Overlay&) const = default;
    // Adds a text unless it is empty.
    void add(std::string text, OverlayPlace place, uint32_t x = 0, uint32_t y = 0,
             uint32_t size = 1);
};

// The box of one text over a width x height frame, kept inside the frame.
OverlayBox overlayBox(const OverlayText& text, uint32_t frameWidth, uint32_t frameHeight);
// Paints one text into its box (from overlayBox above), as paintOverlay.
void paintOverlayText(const OverlayText& text, const OverlayBox& box, uint32_t* frameOrigin,
                      int32_t pitch, uint32_t scale, const OverlayColours& colours);

}  // namespace plat
