// Text over the picture, in a small pixel font of the game's own, drawn by
// a backend into the pixels it shows: never into the game's frame, so the
// game's frames and hashes are the same with or without it. One line (a
// playback's time and speed, say) sits at the foot of the picture; several,
// separated by '\n', make a panel in its middle (the controls screen).
// Text between two OVERLAY_INVERSE marks is drawn in reverse, lit.
#pragma once

#include <cstdint>
#include <string>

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

}  // namespace plat
