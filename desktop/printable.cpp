#include "desktop/printable.h"

#include <cstdio>
#include <vector>

namespace desktop {
namespace {

// Characters that show as nothing, or as a plain space where the text has
// none: a byte order mark, zero-width and joining characters, the spaces
// that are not ASCII's, direction marks, variation selectors, tags.
bool invisible(uint32_t code) {
    static constexpr struct {
        uint32_t first, last;
    } RANGES[] = {
        {0x00A0, 0x00A0}, {0x00AD, 0x00AD}, {0x034F, 0x034F}, {0x061C, 0x061C},
        {0x115F, 0x1160}, {0x1680, 0x1680}, {0x17B4, 0x17B5}, {0x180B, 0x180F},
        {0x2000, 0x200F}, {0x2028, 0x202F}, {0x205F, 0x206F}, {0x3000, 0x3000},
        {0x3164, 0x3164}, {0xFE00, 0xFE0F}, {0xFEFF, 0xFEFF}, {0xFFA0, 0xFFA0},
        {0xFFF0, 0xFFFB}, {0xE0000, 0xE0FFF},
    };
    for (const auto& range : RANGES)
        if (code >= range.first && code <= range.last) return true;
    return false;
}

// How many bytes the UTF-8 character at `at` takes, or 0 when the bytes
// there are not one (a stray continuation byte, a cut or overlong form, a
// surrogate), or when it is a control character of the C1 range or one that
// cannot be seen.
size_t utf8Length(std::string_view text, size_t at) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    size_t length = 0;
    uint32_t code = 0;
    if (lead >= 0xC2 && lead <= 0xDF) length = 2, code = lead & 0x1F;
    else if (lead >= 0xE0 && lead <= 0xEF) length = 3, code = lead & 0x0F;
    else if (lead >= 0xF0 && lead <= 0xF4) length = 4, code = lead & 0x07;
    else return 0;
    if (at + length > text.size()) return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
        code = (code << 6) | (byte(at + i) & 0x3F);
    }
    const uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    if (code <= 0x9F || invisible(code)) return 0;
    return length;
}

// Appends how the character at `at` is shown; returns the bytes it took.
size_t showOne(std::string_view text, size_t at, std::string& out) {
    const unsigned char ch = static_cast<unsigned char>(text[at]);
    if (ch >= 0x20 && ch < 0x7F) {
        if (ch == '\\') out += '\\';
        out += static_cast<char>(ch);
        return 1;
    }
    if (const size_t length = ch >= 0x80 ? utf8Length(text, at) : 0) {
        out.append(text.substr(at, length));
        return length;
    }
    char hex[5];
    std::snprintf(hex, sizeof hex, "\\x%02x", ch);
    out += hex;
    return 1;
}

}  // namespace

std::string printable(std::string_view text, size_t limit) {
    std::string out;
    size_t shown = 0;
    for (size_t at = 0; at < text.size(); ++shown) {
        if (shown == limit) {
            out += "…";
            break;
        }
        at += showOne(text, at, out);
    }
    return out;
}

std::string printablePath(std::string_view path) { return printable(path, SIZE_MAX); }

std::string printableWithin(std::string_view text, size_t width) {
    std::vector<std::string> pieces;
    size_t total = 0;
    for (size_t at = 0; at < text.size();) {
        pieces.emplace_back();
        at += showOne(text, at, pieces.back());
        total += pieces.back().size();
    }
    std::string out;
    if (total <= width) {
        for (const std::string& piece : pieces) out += piece;
        return out;
    }
    constexpr std::string_view MARK = "...";
    if (width <= MARK.size()) return std::string(MARK.substr(0, width));
    // The start takes the odd byte: it is what a reader reads first.
    const size_t room = width - MARK.size();
    size_t endRoom = room / 2;
    size_t startRoom = room - endRoom;
    size_t first = 0;  // pieces of the start
    while (first < pieces.size() && pieces[first].size() <= startRoom)
        startRoom -= pieces[first++].size();
    // What one side cannot use (an escape too wide for it), the other may.
    endRoom += startRoom;
    size_t last = pieces.size();  // the end's first piece
    while (last > first && pieces[last - 1].size() <= endRoom) endRoom -= pieces[--last].size();
    while (first < last && pieces[first].size() <= endRoom) endRoom -= pieces[first++].size();
    for (size_t i = 0; i < first; ++i) out += pieces[i];
    out += MARK;
    for (size_t i = last; i < pieces.size(); ++i) out += pieces[i];
    return out;
}

}  // namespace desktop
