// The replay tool's script parser, slot lists and key names on arbitrary text.
#include <cstdint>
#include <string>
#include <vector>

#include "script/script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    script::EventList events;
    std::string error;
    if (script::parseScript(text, events, error)) {
        // What the replay driver relies on: slots never decrease.
        for (size_t i = 1; i < events.size(); ++i)
            if (events[i].slot < events[i - 1].slot) __builtin_trap();
    } else if (error.empty()) {
        __builtin_trap();  // a refusal always says why
    }
    std::vector<script::SlotRange> ranges;
    if (script::parseSlotList(text, ranges))
        for (const script::SlotRange& r : ranges)
            if (r.last < r.first) __builtin_trap();
    uint32_t key = 0;
    script::parseKey(text, key);
    return 0;
}
