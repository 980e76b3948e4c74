// The settings file's reader on arbitrary text: whatever it is fed, the
// bindings it gives have no key (nor pad input of one player) bound twice,
// every message names a line, and the text written for them reads back as
// the same settings without a word. This machine's settings written into
// the text read back as themselves, beside the very bindings it had.
#include <cstdint>
#include <string>
#include <vector>

#include "controls/bindings.h"
#include "controls/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<controls::SettingsMessage> messages;
    const controls::Settings settings = controls::parseSettingsText(text, messages);
    const controls::Bindings& bindings = settings.bindings;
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
    if (!(controls::parseSettingsText(controls::settingsText(bindings, settings.machine), again) ==
          settings) ||
        !again.empty())
        __builtin_trap();
    // Another machine's settings, from the text's own length.
    const controls::MachineSettings other{static_cast<int>(size % 101),
                                          static_cast<controls::PictureScaling>(size % 3),
                                          size % 2 == 0};
    const controls::Settings rewritten =
        controls::parseSettingsText(controls::withMachineSettings(text, other), again);
    if (!(rewritten.machine == other) || !(rewritten.bindings == bindings)) __builtin_trap();
    return 0;
}
