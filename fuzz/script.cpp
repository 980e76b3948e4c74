// The replay tool's script parser, slot lists and key names on arbitrary text.
#include <cstdint>
#include <string>
#include <vector>

#include "script/demo.h"
#include "script/script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    script::EventList events;
    script::DemoHeader header;
    std::string error;
    if (script::parseScript(text, events, error, &header)) {
        // What the replay driver relies on: slots never decrease, and no
        // run read from a file goes past 24 hours (nor a demo's events past
        // its ticks).
        const uint64_t end = header.present ? header.ticks : script::DEMO_TICKS_LIMIT;
        if (end > script::DEMO_TICKS_LIMIT) __builtin_trap();
        for (size_t i = 0; i < events.size(); ++i) {
            if (events.slot(i) >= end || events[i].slot != events.slot(i)) __builtin_trap();
            if (i > 0 && events.slot(i) < events.slot(i - 1)) __builtin_trap();
            if (events.firstAt(events.slot(i)) > i) __builtin_trap();
        }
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
