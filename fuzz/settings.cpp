// The settings file's reader on arbitrary text: whatever it is fed, the
// bindings it gives have no key (nor pad input of one player) bound twice,
// every message names a line, and the text written for them reads back as
// the same bindings without a word.
#include <cstdint>
#include <string>
#include <vector>

#include "controls/bindings.h"
#include "controls/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<controls::SettingsMessage> messages;
    const controls::Bindings bindings = controls::parseSettings(text, messages);
    for (const controls::SettingsMessage& m : messages)
        if (m.line == 0 || m.text.empty()) __builtin_trap();
    for (int p = 0; p < controls::PLAYER_COUNT; ++p) {
        for (int a = 0; a < controls::ACTION_COUNT; ++a) {
            for (int key : bindings.players[p].keys[a])
                if (controls::keyHolder(bindings, key, {p, a}).found()) __builtin_trap();
            for (int input : bindings.players[p].padInputs[a])
                if (controls::padInputHolder(bindings, p, input, {p, a}).found()) __builtin_trap();
        }
    }
    std::vector<controls::SettingsMessage> again;
    if (!(controls::parseSettings(controls::settingsText(bindings), again) == bindings) || !again.empty())
        __builtin_trap();
    return 0;
}
