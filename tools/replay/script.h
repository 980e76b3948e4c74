// The replay tool's input: one event a line, "SLOT EVENT [KEY]".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace replay {

enum class EventKind { KeyDown, KeyUp, Activate, Deactivate, Close, LoseSurfaces };

struct Event {
    uint64_t slot;
    EventKind kind;
    uint32_t key;  // virtual-key code, for KeyDown and KeyUp
};

// Parses a whole script. On a bad line returns false and says which in error.
bool parseScript(const std::string& text, std::vector<Event>& events, std::string& error);

// A key name of the script (G, RETURN, 0x41, ...) as its virtual-key code.
bool parseKey(const std::string& name, uint32_t& key);

// "5,10,20-30" as a sorted list of slot ranges.
struct SlotRange {
    uint64_t first, last;
};
bool parseSlotList(const std::string& text, std::vector<SlotRange>& ranges);

}  // namespace replay
