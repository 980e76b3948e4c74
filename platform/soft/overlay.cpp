#include "platform/soft/overlay.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace plat {
namespace {

#include "platform/soft/overlay_font.inc"

static_assert(FONT_CELL_WIDTH == OVERLAY_CELL_WIDTH && FONT_CELL_HEIGHT == OVERLAY_CELL_HEIGHT);
static_assert(FONT_CELL_WIDTH <= 8, "a row of a glyph is one byte");

constexpr uint32_t ADVANCE = OVERLAY_CELL_WIDTH;
constexpr uint32_t GLYPH_HEIGHT = OVERLAY_CELL_HEIGHT;
constexpr uint32_t LINE_ADVANCE = OVERLAY_LINE_HEIGHT;
constexpr uint32_t PADDING = 3;  // between the border and the letters
// Above them one less: the cell's own top row is blank.
constexpr uint32_t TOP_PADDING = PADDING - 1;
constexpr uint32_t MARGIN = 4;  // between the box and the frame's foot

using Glyph = uint8_t[GLYPH_HEIGHT];  // a bit a pixel, the highest on the left

const Glyph& glyphOf(char ch) {
    const auto code = static_cast<unsigned char>(ch);
    if (code < FONT_FIRST || code > FONT_LAST) return FONT_UNKNOWN;
    return FONT_GLYPHS[code - FONT_FIRST];
}

constexpr bool lit(const Glyph& glyph, uint32_t column, uint32_t row) {
    return (glyph[row] & (0x80u >> (8 - ADVANCE + column))) != 0;
}

// The box around `lines` lines of text, without the text.
constexpr uint32_t boxHeight(uint32_t lines) {
    return lines * LINE_ADVANCE - (LINE_ADVANCE - GLYPH_HEIGHT) + TOP_PADDING + PADDING + 2;
}

void fill(uint32_t* origin, int32_t pitch, uint32_t scale, uint32_t left, uint32_t top,
          uint32_t width, uint32_t height, uint32_t colour) {
    for (uint32_t y = top * scale; y < (top + height) * scale; ++y) {
        uint32_t* row = origin + static_cast<intptr_t>(y) * pitch;
        std::fill(row + left * scale, row + (left + width) * scale, colour);
    }
}

// The text's lines, and how many letters the widest holds.
std::vector<std::string> linesOf(const std::string& text, uint32_t& widest) {
    std::vector<std::string> lines(1);
    widest = 0;
    uint32_t letters = 0;
    for (char ch : text) {
        if (ch == '\n') {
            lines.emplace_back();
            letters = 0;
            continue;
        }
        lines.back() += ch;
        if (ch != OVERLAY_INVERSE) widest = std::max(widest, ++letters);
    }
    return lines;
}

}  // namespace

OverlayBox overlayBox(const std::string& text, uint32_t frameWidth, uint32_t frameHeight) {
    if (text.empty() || frameHeight < boxHeight(1) + MARGIN || frameWidth < 2 * PADDING + 2 + ADVANCE)
        return {};
    uint32_t widest = 0;
    const size_t count = linesOf(text, widest).size();
    const uint32_t room = (frameWidth - 2 * PADDING - 2) / ADVANCE;
    const uint32_t letters = std::max<uint32_t>(std::min(widest, room), 1);
    const uint32_t lineRoom = (frameHeight - MARGIN - boxHeight(1)) / LINE_ADVANCE + 1;
    const uint32_t lines = std::min<uint32_t>(static_cast<uint32_t>(count), lineRoom);
    const uint32_t width = letters * ADVANCE - 1 + 2 * PADDING + 2;
    OverlayBox box;
    box.left = (frameWidth - width) / 2;
    box.right = box.left + width;
    if (count == 1) {
        box.bottom = frameHeight - MARGIN;
        box.top = box.bottom - boxHeight(1);
    } else {
        box.top = (frameHeight - boxHeight(lines)) / 2;
        box.bottom = box.top + boxHeight(lines);
    }
    return box;
}

uint32_t overlayTextWidth(const std::string& text) {
    uint32_t widest = 0;
    linesOf(text, widest);
    return widest * ADVANCE;
}

OverlayBox overlayUnion(const OverlayBox& a, const OverlayBox& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

void paintOverlay(const std::string& text, const OverlayBox& box, uint32_t* frameOrigin,
                  int32_t pitch, uint32_t scale, const OverlayColours& colours) {
    if (box.empty()) return;
    const uint32_t width = box.right - box.left;
    const uint32_t height = box.bottom - box.top;
    fill(frameOrigin, pitch, scale, box.left, box.top, width, height, colours.border);
    fill(frameOrigin, pitch, scale, box.left + 1, box.top + 1, width - 2, height - 2, colours.box);
    const uint32_t letters = (width - 2 * PADDING - 2 + 1) / ADVANCE;
    const uint32_t lineRoom = (height - boxHeight(1)) / LINE_ADVANCE + 1;
    uint32_t widest = 0;
    const std::vector<std::string> lines = linesOf(text, widest);
    for (uint32_t n = 0; n < lines.size() && n < lineRoom; ++n) {
        const uint32_t top = box.top + 1 + TOP_PADDING + n * LINE_ADVANCE;
        bool inverse = false;
        uint32_t i = 0;
        for (char ch : lines[n]) {
            if (ch == OVERLAY_INVERSE) {
                inverse = !inverse;
                continue;
            }
            if (i == letters) break;
            const Glyph& glyph = glyphOf(ch);
            const uint32_t left = box.left + 1 + PADDING + i * ADVANCE;
            // A lit letter: its cell in ink (and the column before it, so
            // that the first letter has ink on both sides), the letter in
            // the box's colour.
            if (inverse) fill(frameOrigin, pitch, scale, left - 1, top, ADVANCE + 1, GLYPH_HEIGHT, colours.ink);
            const uint32_t letter = inverse ? colours.box : colours.ink;
            for (uint32_t row = 0; row < GLYPH_HEIGHT; ++row)
                for (uint32_t column = 0; column < ADVANCE; ++column)
                    if (lit(glyph, column, row))
                        fill(frameOrigin, pitch, scale, left + column, top + row, 1, 1, letter);
            ++i;
        }
    }
}

namespace {

// One byte of a pixel moved from `from` by `num` / 32 of the way to `to`
// (away from it when `num` is negative), each byte alike.
uint32_t shade(uint32_t from, uint32_t to, int32_t num) {
    uint32_t out = 0;
    for (uint32_t shift = 0; shift < 32; shift += 8) {
        const int32_t a = static_cast<int32_t>((from >> shift) & 0xFF);
        const int32_t b = static_cast<int32_t>((to >> shift) & 0xFF);
        const int32_t v = std::clamp(a + (b - a) * num / 32, 0, 255);
        out |= static_cast<uint32_t>(v) << shift;
    }
    return out;
}

// How much of a screen pixel a label drawn smaller must cover to light it:
// less than half, so that strokes thinner than a pixel of it still show.
constexpr uint64_t COVERED = 1, COVERED_OF = 3;

}  // namespace

void paintKeyCap(const std::string& label, const OverlayBox& cap, uint32_t* frameOrigin,
                 int32_t pitch, uint32_t scale, uint32_t capColour, uint32_t labelColour) {
    const uint32_t width = cap.right - cap.left, height = cap.bottom - cap.top;
    if (cap.empty() || width < 3 || height < 3 || scale == 0) return;
    // The title's shades: its lit edge, its shaded edges and the row above
    // the foot, from the grey ramp's steps about the face and the label.
    const uint32_t litEdge = shade(capColour, labelColour, 14);
    const uint32_t shadedEdge = shade(capColour, labelColour, -9);
    const uint32_t foot = shade(capColour, labelColour, -3);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const bool top = y == 0, bottom = y == height - 1;
            const bool left = x == 0, right = x == width - 1;
            if ((top || bottom) && (left || right)) continue;  // the rounded corners
            const uint32_t colour = top || left        ? litEdge
                                    : bottom || right  ? shadedEdge
                                    : y == height - 2  ? foot
                                                       : capColour;
            fill(frameOrigin, pitch, scale, cap.left + x, cap.top + y, 1, 1, colour);
        }
    }

    // The label's ink, where it lies in its cells.
    const uint32_t cells = static_cast<uint32_t>(label.size());
    uint32_t inkLeft = UINT32_MAX, inkTop = UINT32_MAX, inkRight = 0, inkBottom = 0;
    for (uint32_t i = 0; i < cells; ++i) {
        const Glyph& glyph = glyphOf(label[i]);
        for (uint32_t row = 0; row < GLYPH_HEIGHT; ++row)
            for (uint32_t column = 0; column < ADVANCE; ++column)
                if (lit(glyph, column, row)) {
                    inkLeft = std::min(inkLeft, i * ADVANCE + column);
                    inkRight = std::max(inkRight, i * ADVANCE + column + 1);
                    inkTop = std::min(inkTop, row);
                    inkBottom = std::max(inkBottom, row + 1);
                }
    }
    if (inkRight == 0) return;
    const uint32_t inkWidth = inkRight - inkLeft, inkHeight = inkBottom - inkTop;
    // The face within the edges, a pixel of it left clear each side; the
    // label centred on it, in screen pixels from here on.
    const uint64_t roomWidth = uint64_t{width > 4 ? width - 4 : 1} * scale;
    const uint64_t roomHeight = uint64_t{height - 2} * scale;
    uint64_t drawnWidth = uint64_t{inkWidth} * scale, drawnHeight = uint64_t{inkHeight} * scale;
    if (drawnWidth > roomWidth || drawnHeight > roomHeight) {
        // As large as fits, the label's shape kept.
        if (roomWidth * inkHeight <= roomHeight * inkWidth) {
            drawnWidth = roomWidth;
            drawnHeight = std::max<uint64_t>(1, inkHeight * roomWidth / inkWidth);
        } else {
            drawnHeight = roomHeight;
            drawnWidth = std::max<uint64_t>(1, inkWidth * roomHeight / inkHeight);
        }
    }
    const uint64_t left = uint64_t{cap.left} * scale + (uint64_t{width} * scale - drawnWidth + 1) / 2;
    const uint64_t top = uint64_t{cap.top + 1} * scale + (roomHeight - drawnHeight) / 2;
    for (uint64_t y = 0; y < drawnHeight; ++y) {
        // Each screen pixel lit when the label's ink covers at least
        // COVERED of it: its strokes drawn smaller stay apart. Spans are
        // in the label's pixels times the drawn size, so all is whole.
        const uint64_t yFrom = y * inkHeight, yTo = (y + 1) * inkHeight;
        uint32_t* line = frameOrigin + static_cast<intptr_t>(top + y) * pitch;
        for (uint64_t x = 0; x < drawnWidth; ++x) {
            const uint64_t xFrom = x * inkWidth, xTo = (x + 1) * inkWidth;
            uint64_t covered = 0;
            for (uint64_t row = yFrom / drawnHeight; row * drawnHeight < yTo; ++row) {
                const uint64_t down = std::min((row + 1) * drawnHeight, yTo) - std::max(row * drawnHeight, yFrom);
                for (uint64_t column = xFrom / drawnWidth; column * drawnWidth < xTo; ++column) {
                    const uint64_t across =
                        std::min((column + 1) * drawnWidth, xTo) - std::max(column * drawnWidth, xFrom);
                    const uint64_t at = inkLeft + column;
                    if (lit(glyphOf(label[at / ADVANCE]), static_cast<uint32_t>(at % ADVANCE),
                            static_cast<uint32_t>(inkTop + row)))
                        covered += down * across;
                }
            }
            const bool ink = covered * COVERED_OF >= inkWidth * inkHeight * COVERED;
            if (ink) line[left + x] = labelColour;
        }
    }
}

}  // namespace plat

namespace plat {

void Overlay::add(std::string text, OverlayPlace place, uint32_t x, uint32_t y, uint32_t size) {
    if (text.empty()) return;
    texts.push_back({std::move(text), place, x, y, size == 0 ? 1 : size});
}

void Overlay::addCap(std::string label, uint32_t left, uint32_t top, uint32_t width, uint32_t height) {
    OverlayText cap{std::move(label), OverlayPlace::cap, left, top};
    cap.width = width;
    cap.height = height;
    texts.push_back(std::move(cap));
}

OverlayBox overlayBox(const OverlayText& text, uint32_t frameWidth, uint32_t frameHeight) {
    if (text.place == OverlayPlace::cap) {
        if (text.width == 0 || text.height == 0 || text.x >= frameWidth || text.y >= frameHeight) return {};
        return {text.x, text.y, std::min(text.x + text.width, frameWidth), std::min(text.y + text.height, frameHeight)};
    }
    const uint32_t size = std::max<uint32_t>(text.size, 1);
    // Laid out in units of `size` frame pixels, as a frame that much smaller.
    const uint32_t unitsWide = frameWidth / size;
    const uint32_t unitsHigh = frameHeight / size;
    const OverlayBox units = overlayBox(text.text, unitsWide, unitsHigh);
    if (units.empty()) return {};
    const uint32_t width = units.right - units.left;
    const uint32_t height = units.bottom - units.top;
    OverlayBox box;
    switch (text.place) {
        case OverlayPlace::foot:
            box = {units.left, unitsHigh - MARGIN - height, units.right, unitsHigh - MARGIN};
            break;
        case OverlayPlace::middle:
            box = {units.left, (unitsHigh - height) / 2, units.right, (unitsHigh - height) / 2 + height};
            break;
        case OverlayPlace::cap: break;  // above
        case OverlayPlace::at: {
            const uint32_t centre = text.x / size;
            const uint32_t left =
                std::min(centre > width / 2 ? centre - width / 2 : 0, unitsWide - width);
            const uint32_t top = std::min(text.y / size, unitsHigh - height);
            box = {left, top, left + width, top + height};
            break;
        }
    }
    return {box.left * size, box.top * size, box.right * size, box.bottom * size};
}

int overlayLineAt(const OverlayText& text, const OverlayBox& box, uint32_t y) {
    if (box.empty() || text.place == OverlayPlace::cap || y < box.top || y >= box.bottom) return -1;
    const uint32_t size = std::max<uint32_t>(text.size, 1);
    const uint32_t first = box.top + (1 + TOP_PADDING) * size;
    if (y < first) return -1;
    const uint32_t line = (y - first) / (LINE_ADVANCE * size);
    uint32_t widest = 0;
    return line < linesOf(text.text, widest).size() ? static_cast<int>(line) : -1;
}

void paintOverlayText(const OverlayText& text, const OverlayBox& box, uint32_t* frameOrigin,
                      int32_t pitch, uint32_t scale, const OverlayColours& colours) {
    if (box.empty()) return;
    if (text.place == OverlayPlace::cap) {
        paintKeyCap(text.text, box, frameOrigin, pitch, scale, colours.cap, colours.capLabel);
        return;
    }
    const uint32_t size = std::max<uint32_t>(text.size, 1);
    // Each unit of the layout is size x size frame pixels: painted as a
    // frame drawn `size` times larger.
    paintOverlay(text.text, {box.left / size, box.top / size, box.right / size, box.bottom / size},
                 frameOrigin, pitch, scale * size, colours);
}

}  // namespace plat
