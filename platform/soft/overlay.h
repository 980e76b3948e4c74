// A line of text over the picture (a playback's time and speed, say), in a
// small pixel font of the game's own, drawn by a backend into the pixels it
// shows: never into the game's frame, so the game's frames and hashes
// are the same with or without it.
#pragma once

#include <cstdint>
#include <string>

namespace plat {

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

// Where `text` goes over a width x height frame: a box at the foot,
// centred, as long as the frame allows (the text is cut to fit). Empty for
// an empty text.
OverlayBox overlayBox(const std::string& text, uint32_t frameWidth, uint32_t frameHeight);
// The smallest box holding both.
OverlayBox overlayUnion(const OverlayBox& a, const OverlayBox& b);
// Paints the line into 32-bit pixels laid out as the frame, each frame
// pixel a scale x scale block from `frameOrigin`, `pitch` pixels a row.
// Letters the font lacks are drawn as a box; capitals as small letters.
void paintOverlay(const std::string& text, const OverlayBox& box, uint32_t* frameOrigin,
                  int32_t pitch, uint32_t scale, const OverlayColours& colours);

}  // namespace plat
