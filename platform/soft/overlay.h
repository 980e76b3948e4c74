// Text over the picture, in the game's pixel font (cells of 6 x 12, with
// descenders; made by the art generator), drawn by a backend into the
// pixels it shows: never into the game's frame, so the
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

// Every letter takes a cell this wide (the font is monospaced, so columns
// of text line up), and lines of text are this far apart, in frame pixels.
// A cell is OVERLAY_CELL_HEIGHT high: its top row is blank, descenders go
// down to its last.
constexpr uint32_t OVERLAY_CELL_WIDTH = 6;
constexpr uint32_t OVERLAY_CELL_HEIGHT = 12;
constexpr uint32_t OVERLAY_LINE_HEIGHT = 13;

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
    // A key cap's face and label (OverlayPlace::cap).
    uint32_t cap = 0;
    uint32_t capLabel = 0;
};

// The title picture's key caps: their face and their label.
constexpr uint8_t KEY_CAP_RGB[3] = {97, 97, 103};
constexpr uint8_t KEY_CAP_LABEL_RGB[3] = {250, 250, 250};

// Where `text` goes over a width x height frame: one line in a box at the
// foot, several in a box in the middle, each centred and as large as the
// frame allows (the text is cut to fit). Empty for an empty text.
OverlayBox overlayBox(const std::string& text, uint32_t frameWidth, uint32_t frameHeight);
// The width of the text's widest line in frame pixels: its letters' cells,
// the OVERLAY_INVERSE marks not counted.
uint32_t overlayTextWidth(const std::string& text);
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
    cap,     // a key cap over the box from (x, y), width x height (paintKeyCap)
};

// One text of what is drawn over the picture. `size` 2 draws every letter
// twice as large (a score under the banner).
struct OverlayText {
    std::string text;
    OverlayPlace place = OverlayPlace::foot;
    uint32_t x = 0, y = 0;
    uint32_t size = 1;
    uint32_t width = 0, height = 0;  // a cap's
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
    // A key cap labelled `label` over the box.
    void addCap(std::string label, uint32_t left, uint32_t top, uint32_t width, uint32_t height);
};

// The box of one text over a width x height frame, kept inside the frame.
OverlayBox overlayBox(const OverlayText& text, uint32_t frameWidth, uint32_t frameHeight);
// The line of `text` (from 0) drawn at frame row `y` of its box, or -1
// where no line is (its border, or outside the box).
int overlayLineAt(const OverlayText& text, const OverlayBox& box, uint32_t y);
// Paints one text into its box (from overlayBox above), as paintOverlay.
void paintOverlayText(const OverlayText& text, const OverlayBox& box, uint32_t* frameOrigin,
                      int32_t pitch, uint32_t scale, const OverlayColours& colours);

// Paints a key cap as the title picture draws them over `cap` (frame
// pixels, laid out and scaled as for paintOverlay): rounded corners, the
// top and left edges lit, the bottom and right in shade, the face in
// `capColour`, and `label` centred on it in `labelColour`, drawn smaller to
// fit when it is wider or taller than the face (at a scale above 1 in the
// screen's own finer pixels). The edges' shades are the cap's colour moved
// toward the label's and away from it, each byte of the pixel alike, so
// any pixel layout of 8-bit channels works. What lies under the corners is
// left as it is.
void paintKeyCap(const std::string& label, const OverlayBox& cap, uint32_t* frameOrigin,
                 int32_t pitch, uint32_t scale, uint32_t capColour, uint32_t labelColour);

}  // namespace plat
