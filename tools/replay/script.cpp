/*
 * Turns the replay tool's text input into values: a script into a list of timed events, and a
 * comma-separated list into slot ranges. Each line or item is split into words or bounds, and
 * numbers in both go through one strict decimal reader, so signs, spaces and overflow are refused
 * alike. Results are appended to the caller's vector as parsing goes, so entries read before a
 * failure stay in it.
 */
#include "tools/replay/script.h"

#include <cctype>
#include <cstdlib>
#include <sstream>

namespace replay {
namespace {

struct NamedKey {
    const char* name;
    uint32_t code;
};

constexpr NamedKey KEY_NAMES[] = {
    {"G", 0x47},     {"C", 0x43},      {"D", 0x44},     {"R", 0x52},    {"A", 0x41},
    {"RIGHT", 0x27}, {"DOWN", 0x28},   {"LEFT", 0x25},  {"UP", 0x26},   {"RETURN", 0x0D},
    {"F1", 0x70},    {"F2", 0x71},     {"F3", 0x72},    {"ESCAPE", 0x1B}, {"SPACE", 0x20},
};

bool parseUnsigned(const std::string& text, uint64_t limit, uint64_t& value) {
    // UINT64_MAX has 20 digits, so longer text is refused, even if it is only padded with zeros.
    if (text.empty() || text.size() > 20) return false;
    uint64_t v = 0;
    for (char ch : text) {
        if (!std::isdigit(static_cast<unsigned char>(ch))) return false;
        uint64_t digit = static_cast<uint64_t>(ch - '0');
        // Tests v * 10 + digit against limit without computing it, since the product could wrap.
        // With limit UINT64_MAX and v 1844674407370955161, a digit of 5 passes and 6 is refused.
        if (v > (limit - digit) / 10) return false;
        v = v * 10 + digit;
    }
    value = v;
    return true;
}

}  // namespace

bool parseKey(const std::string& name, uint32_t& key) {
    for (const NamedKey& k : KEY_NAMES) {
        if (name == k.name) {
            key = k.code;
            return true;
        }
    }
    // Other keys need exactly two hex digits: 0x41 gives 0x41, while 0x5 and 0x041 are refused.
    if (name.size() == 4 && name[0] == '0' && (name[1] == 'x' || name[1] == 'X') &&
        std::isxdigit(static_cast<unsigned char>(name[2])) &&
        std::isxdigit(static_cast<unsigned char>(name[3]))) {
        key = static_cast<uint32_t>(std::strtoul(name.c_str() + 2, nullptr, 16));
        return true;
    }
    return false;
}

bool parseScript(const std::string& text, std::vector<Event>& events, std::string& error) {
    std::istringstream lines(text);
    std::string line;
    uint64_t lineNumber = 0;
    uint64_t lastSlot = 0;
    while (std::getline(lines, line)) {
        ++lineNumber;
        // The line is already counted, so comment and blank lines keep error numbers in step with
        // the text.
        if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        std::istringstream words(line);
        std::vector<std::string> parts;
        for (std::string word; words >> word;) parts.push_back(word);
        if (parts.empty()) continue;
        auto fail = [&](const std::string& why) {
            error = "line " + std::to_string(lineNumber) + ": " + why;
            return false;
        };
        Event event{};
        if (!parseUnsigned(parts[0], UINT64_MAX, event.slot)) return fail("bad slot '" + parts[0] + "'");
        // Equal slots are allowed, and their events keep script order.
        if (event.slot < lastSlot) return fail("slots must not decrease");
        lastSlot = event.slot;
        if (parts.size() < 2) return fail("missing event");
        const std::string& what = parts[1];
        size_t wanted = 2;
        if (what == "down" || what == "up") {
            event.kind = what == "down" ? EventKind::KeyDown : EventKind::KeyUp;
            if (parts.size() < 3) return fail("missing key");
            if (!parseKey(parts[2], event.key)) return fail("unknown key '" + parts[2] + "'");
            wanted = 3;
        } else if (what == "activate") {
            event.kind = EventKind::Activate;
        } else if (what == "deactivate") {
            event.kind = EventKind::Deactivate;
        } else if (what == "close") {
            event.kind = EventKind::Close;
        } else if (what == "lose-surfaces") {
            event.kind = EventKind::LoseSurfaces;
        } else {
            return fail("unknown event '" + what + "'");
        }
        // Each branch has ensured at least `wanted` words, so a mismatch means extra ones and
        // parts[wanted] is the first of them.
        if (parts.size() != wanted) return fail("unexpected '" + parts[wanted] + "'");
        events.push_back(event);
    }
    return true;
}

bool parseSlotList(const std::string& text, std::vector<SlotRange>& ranges) {
    std::istringstream items(text);
    std::string item;
    bool any = false;
    while (std::getline(items, item, ',')) {
        SlotRange range{};
        auto dash = item.find('-');
        // A lone "7" becomes 7 to 7. Only the first dash splits, so "1-2-3" fails on "2-3".
        if (dash == std::string::npos) {
            if (!parseUnsigned(item, UINT64_MAX, range.first)) return false;
            range.last = range.first;
        } else if (!parseUnsigned(item.substr(0, dash), UINT64_MAX, range.first) ||
                   !parseUnsigned(item.substr(dash + 1), UINT64_MAX, range.last) ||
                   range.last < range.first) {
            return false;
        }
        ranges.push_back(range);
        any = true;
    }
    // Empty text yields no items and so counts as a failure.
    return any;
}

}  // namespace replay
