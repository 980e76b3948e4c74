// Where the title picture's key caps lie and what each stands for, so that
// a key rebound can be drawn over its cap in the same look. Written by
// tools/gen_art/gen_art.py from the picture's own layout; do not edit.
#pragma once

#include <cstdint>

namespace frontend {

struct TitleCap {
    int player;  // 1 or 2
    int action;  // as controls/bindings.h numbers the actions
    uint32_t left, top, width, height;  // frame pixels
};

struct CapColour {
    uint8_t red, green, blue;
};

constexpr TitleCap TITLE_CAPS[] = {
    {1, 0, 44, 178, 11, 11},
    {1, 1, 44, 196, 11, 11},
    {1, 2, 44, 214, 11, 11},
    {1, 3, 44, 232, 11, 11},
    {1, 4, 44, 250, 12, 11},
    {2, 0, 248, 178, 11, 11},
    {2, 1, 248, 196, 11, 11},
    {2, 2, 248, 214, 12, 11},
    {2, 3, 248, 232, 12, 11},
    {2, 4, 233, 250, 42, 11},
};

// The cap's face and its label.
constexpr CapColour TITLE_CAP_COLOUR = {97, 97, 103};
constexpr CapColour TITLE_CAP_LABEL_COLOUR = {250, 250, 250};

}  // namespace frontend
